// tools/datafile/build_datafile.cpp: writes the show's datafile and its index header.
// Usage: build_datafile DATAFILE HEADER [TYPEFACE]
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/art/artwork.h"
#include "tools/datafile/show_datafile.h"
#include "tools/font/fontti.h"

namespace {

// Writes next to the target and renames, so that an interrupted build never
// leaves a half-written datafile that looks finished.
void write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s DATAFILE HEADER [TYPEFACE]\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path datafile_path = argv[1];
        const std::filesystem::path header_path = argv[2];
        const std::string typeface = argc == 4 ? argv[3] : fontti::default_typeface();

        const auto objects = datafile::show_objects(make_artwork(), fontti::render(typeface));
        const datafile::bytes file = datafile::plain_file(objects);
        const std::string header = datafile::index_header(objects, datafile_path.filename().string());
        write_file(datafile_path, file.data(), file.size());
        write_file(header_path, header.data(), header.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "build_datafile: %s\n", e.what());
        return 1;
    }
    return 0;
}
