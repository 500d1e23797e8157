// assets/datafile_check.cpp: walks a datafile the way Allegro's loader reads it.
#include "assets/datafile_check.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "data.h"  // the index constants the show reads the objects by

namespace catalogue {

namespace {

constexpr std::size_t most_objects = 4096;
constexpr int font_glyphs = 224;  // the loader's glyph count for the -1 layout

// A read position inside [data, data + size) that never reads past the end.
struct cursor {
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;

    std::size_t left() const { return size - at; }
    bool take(std::size_t n) {
        if (n > left()) return false;
        at += n;
        return true;
    }
    // Reads four bytes high byte first; on a short read it returns false and leaves both v and the
    // position unchanged, as u16 and take do too.
    bool u32(std::uint32_t& v) {
        if (left() < 4) return false;
        v = std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 | std::uint32_t(data[at + 2]) << 8 |
            std::uint32_t(data[at + 3]);
        at += 4;
        return true;
    }
    bool u16(std::uint32_t& v) {
        if (left() < 2) return false;
        v = std::uint32_t(data[at]) << 8 | data[at + 1];
        at += 2;
        return true;
    }
};

// Packs a four-character tag the way u32 reads it, so id("BMP ") equals a stored type field; being
// constexpr, it can serve as a case label.
constexpr std::uint32_t id(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// bits per pixel 8, width, height, then exactly width * height pixels
bool bitmap_is_whole(cursor c) {
    std::uint32_t bits, w, h;
    if (!c.u16(bits) || !c.u16(w) || !c.u16(h)) return false;
    // The cursor is a copy, so the caller's position does not move; for example, w = 320 and h =
    // 200 need exactly 64000 bytes left after the six header bytes.
    return bits == 8 && w > 0 && h > 0 && c.left() == std::size_t(w) * h;
}

// height -1, then 224 glyphs of width, height and width * height pixels
bool font_is_whole(cursor c) {
    std::uint32_t height;
    // 0xffff is the 16-bit form of the -1 height; any other height is refused.
    if (!c.u16(height) || height != 0xffff) return false;
    for (int i = 0; i < font_glyphs; ++i) {
        std::uint32_t w, h;
        // take refuses a glyph whose pixels run past the object's data, so a bad size field stops
        // the walk rather than reading beyond it.
        if (!c.u16(w) || !c.u16(h) || w == 0 || h == 0 || !c.take(std::size_t(w) * h)) return false;
    }
    return c.left() == 0;
}

bool object_data_is_whole(std::uint32_t type, cursor data) {
    switch (type) {
        case id("BMP "): return bitmap_is_whole(data);
        case id("FONT"): return font_is_whole(data);
        // A palette has no inner fields here; only its stored length is checked.
        case id("PAL "): return data.size == 1024;
        // kinds the loader keeps as plain bytes
        case id("info"):
        case id("DATA"): return true;
        default: return false;  // other kinds have loaders this check does not follow
    }
}

// Opening at the end lets tellg give the length; a file that cannot be opened or read comes back
// empty, which every later size check refuses.
std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<unsigned char> data(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) return {};
    return data;
}

}  // namespace

bool datafile_body_is_whole(const unsigned char* data, std::size_t size) {
    cursor c{data, size};
    std::uint32_t magic, count;
    // A count of zero or above most_objects is refused before any object is walked.
    if (!c.u32(magic) || magic != id("ALL.") || !c.u32(count) || count == 0 || count > most_objects) return false;
    for (std::uint32_t objects = 0; objects < count;) {
        std::uint32_t type;
        if (!c.u32(type)) return false;
        // Properties are skipped by their own size and do not count toward the objects, so the
        // loop runs until count real objects have been read.
        if (type == id("prop")) {
            std::uint32_t prop_id, prop_size;
            if (!c.u32(prop_id) || !c.u32(prop_size) || !c.take(prop_size)) return false;
            continue;
        }
        std::uint32_t stored, unpacked;
        // equal sizes: the object is not packed
        if (!c.u32(stored) || !c.u32(unpacked) || stored != unpacked || stored > c.left()) return false;
        // The object gets a cursor bounded to its stored bytes, so the kind checks' left() tests
        // mean the fields exactly fill the object.
        if (!object_data_is_whole(type, cursor{data + c.at, stored})) return false;
        c.at += stored;
        ++objects;
    }
    // Bytes after the last object counted mean the count is not the file's.
    return c.left() == 0;
}

bool appended_block_is_whole(const unsigned char* file, std::size_t size) {
    cursor tail{file, size};
    std::uint32_t magic, block;
    // The trailer is the last 8 bytes. For example, a 100000-byte file with block 5000 puts the
    // head at 95000; stored must then be 4984 (the 8-byte head plus the 8-byte trailer taken off),
    // and the body starts at 95008.
    if (size < 16 || !tail.take(size - 8) || !tail.u32(magic) || magic != id("slh+") || !tail.u32(block) ||
        block < 16 || block > size)
        return false;
    cursor head{file + (size - block), block};
    std::uint32_t unpacked, stored;
    if (!head.u32(unpacked) || !head.u32(stored) || stored != block - 16 || unpacked != stored) return false;
    return datafile_body_is_whole(file + (size - block) + 8, stored);
}

DATAFILE* load_whole_datafile(const char* name) {
    std::vector<unsigned char> file;
    bool whole = false;
    if (std::strcmp(name, "#") == 0) {
        char program[1024];
        get_executable_name(program, sizeof program);
        file = read_file(program);
        whole = appended_block_is_whole(file.data(), file.size());
    } else {
        // a datafile of its own starts with the unpacked-file magic "slh."
        file = read_file(name);
        whole = file.size() >= 4 && std::memcmp(file.data(), "slh.", 4) == 0 &&
                datafile_body_is_whole(file.data() + 4, file.size() - 4);
    }
    // load_datafile reads the file again, from name, once the bytes have passed.
    return whole ? load_datafile(name) : nullptr;
}

namespace {

constexpr int pictures[] = {CIMG1, CIMG2, CIMG3, IIMG1, IIMG2, IIMG3, IIMG4, IMG1, IMG2, IMG3, IMG4, IMG5, IMG6};
constexpr int palettes[] = {CPAL1, CPAL2, CPAL3, FIRE, IPAL1, IPAL2, IPAL3, IPAL4, PAL1, PAL3, PAL4, PAL5};
constexpr int catalogue_size = GrabberInfo + 1;
// Each index is a picture, a palette, the font or the info object, so each object is checked by
// exactly one of the kind checks below.
static_assert(std::size(pictures) + std::size(palettes) + 2 == catalogue_size, "every object has its kind");

bool picture_fits(const DATAFILE& o) {
    const auto* b = static_cast<const BITMAP*>(o.dat);
    // bitmap_color_depth takes a non-const BITMAP, hence the const_cast.
    return o.type == DAT_BITMAP && b != nullptr && b->w == 320 && b->h == 200 &&
           bitmap_color_depth(const_cast<BITMAP*>(b)) == 8;
}

bool palette_fits(const DATAFILE& o) { return o.type == DAT_PALETTE && o.dat != nullptr && o.size == 1024; }

bool font_fits(const DATAFILE& o) {
    auto* f = static_cast<FONT*>(o.dat);
    // A single range from 32 to 255 holds 224 codes, the glyph count font_is_whole requires.
    return o.type == DAT_FONT && f != nullptr && get_font_ranges(f) == 1 && get_font_range_begin(f, 0) == 32 &&
           get_font_range_end(f, 0) == 255;
}

}  // namespace

bool datafile_fits_show(const DATAFILE* d) {
    if (d == nullptr) return false;
    // The loader ends the array with a DAT_END entry: an earlier one means too few objects, and a
    // missing one at catalogue_size means too many.
    for (int i = 0; i < catalogue_size; ++i)
        if (d[i].type == DAT_END) return false;
    if (d[catalogue_size].type != DAT_END) return false;
    for (int i : pictures)
        if (!picture_fits(d[i])) return false;
    for (int i : palettes)
        if (!palette_fits(d[i])) return false;
    return font_fits(d[FONTTI]) && d[GrabberInfo].type == DAT_ID('i', 'n', 'f', 'o');
}

DATAFILE* load_show_datafile(const char* name) {
    DATAFILE* d = load_whole_datafile(name);
    // A whole but unfitting datafile is unloaded here, so the caller never holds one it cannot
    // use.
    if (d != nullptr && !datafile_fits_show(d)) {
        unload_datafile(d);
        return nullptr;
    }
    return d;
}

}  // namespace catalogue
