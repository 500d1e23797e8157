// compose_main.cpp: writes the demo's soundtrack, vaeaerae.xm, to the path given.
#include <cstdio>
#include <exception>
#include <fstream>
#include <vector>

#include "tools/compose/arrangement.h"
#include "tools/compose/xm_file.h"

// Exits with 2 on bad arguments, 1 if composing or encoding throws or the file cannot be written,
// and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.xm\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<std::uint8_t> bytes = compose::encode_xm(compose::compose_song());
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checking after close catches a failed open, write or final flush in one test.
        if (!out) {
            std::fprintf(stderr, "compose: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compose: %s\n", error.what());
        return 1;
    }
    return 0;
}
