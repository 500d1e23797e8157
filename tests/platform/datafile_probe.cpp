// tests/platform/datafile_probe.cpp: opens the datafile appended to this very
// program ("#") and lists its objects: "name size first-bytes", then "end";
// "none" when the program carries no datafile.
#include <allegro.h>

#include <cstdio>

#include "platform/allegro_vga.h"

int main() {
    platform::start_allegro();
    DATAFILE* data = load_datafile("#");
    if (!data) {
        std::puts("none");
        return 0;
    }
    for (int i = 0; data[i].type != DAT_END; ++i) {
        const auto* bytes = static_cast<const unsigned char*>(data[i].dat);
        std::printf("%s %ld", get_datafile_property(&data[i], DAT_ID('N', 'A', 'M', 'E')), data[i].size);
        for (long k = 0; k < data[i].size && k < 4; ++k) std::printf(" %02x", bytes[k]);
        std::printf("\n");
    }
    unload_datafile(data);
    unload_datafile(nullptr);  // releasing an absent datafile is harmless
    std::puts("end");
    return 0;
}
