// tools/datafile/grabber_format.cpp: the byte layout of Allegro's datafiles.
#include "tools/datafile/grabber_format.h"

#include <stdexcept>

namespace datafile {

namespace {

// Writes the most significant byte first, so the count 27 comes out as 00 00 00 1B; every number
// in the datafile goes through this order.
void put_u32(bytes& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// Big-endian like put_u32: a width of 320 becomes 01 40.
void put_u16(bytes& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// Ids are four characters, written in their reading order (Allegro's DAT_ID).
void put_id(bytes& out, const std::string& id) {
    // Every chunk header field is exactly four bytes, so a three-letter type must carry its
    // trailing space, as "BMP " does.
    if (id.size() != 4) throw std::invalid_argument("datafile id is not four characters: \"" + id + "\"");
    out.insert(out.end(), id.begin(), id.end());
}

void put_bytes(bytes& out, const bytes& data) { out.insert(out.end(), data.begin(), data.end()); }

// The cap is 0x7fff, not 0xffff, so the stored value also reads as a non-negative signed 16-bit
// number.
std::uint16_t checked_u16(int v, const char* what) {
    if (v < 0 || v > 0x7fff) throw std::invalid_argument(std::string(what) + " out of range");
    return static_cast<std::uint16_t>(v);
}

}  // namespace

// Takes the first NAME property when there are several.
std::string name_of(const object& obj) {
    for (const property& p : obj.properties)
        if (p.id == "NAME") return p.value;
    return {};
}

// A 320x200 picture gives 6 + 64000 bytes: 00 08, 01 40, 00 C8, then the pixels row by row.
bytes bitmap_data(int w, int h, const std::vector<unsigned char>& pixels) {
    if (pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        throw std::invalid_argument("bitmap pixel count does not match its size");
    bytes out;
    out.reserve(6 + pixels.size());
    put_u16(out, 8);
    put_u16(out, checked_u16(w, "bitmap width"));
    put_u16(out, checked_u16(h, "bitmap height"));
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Always 1024 bytes: four per entry.
bytes palette_data(const std::array<unsigned char, 768>& rgb) {
    bytes out;
    out.reserve(1024);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            // Components are checked one by one, so a bad entry throws after part of the output is
            // built, and nothing is returned.
            if (rgb[i * 3 + c] > 63) throw std::invalid_argument("palette component above 63");
            out.push_back(rgb[i * 3 + c]);
        }
        out.push_back(0);  // the RGB struct's filler
    }
    return out;
}

// The output is 2 bytes, then 4 + w * h bytes per glyph in code order, so the glyph at index i is
// code 32 + i.
bytes proportional_font_data(const std::vector<glyph>& glyphs) {
    if (glyphs.size() != 224) throw std::invalid_argument("a proportional datafile font has 224 glyphs");
    bytes out;
    put_u16(out, 0xffff);  // height -1: the proportional layout
    for (const glyph& g : glyphs) {
        if (g.pixels.size() != static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h))
            throw std::invalid_argument("glyph pixel count does not match its size");
        put_u16(out, checked_u16(g.w, "glyph width"));
        put_u16(out, checked_u16(g.h, "glyph height"));
        out.insert(out.end(), g.pixels.begin(), g.pixels.end());
    }
    return out;
}

// Properties come before the type id they belong to; each adds 12 bytes plus its text, and each
// object adds 12 bytes plus its data.
bytes datafile_body(const std::vector<object>& objects) {
    bytes out;
    put_id(out, "ALL.");
    put_u32(out, static_cast<std::uint32_t>(objects.size()));
    for (const object& obj : objects) {
        for (const property& p : obj.properties) {
            put_id(out, "prop");
            put_id(out, p.id);
            put_u32(out, static_cast<std::uint32_t>(p.value.size()));
            out.insert(out.end(), p.value.begin(), p.value.end());
        }
        put_id(out, obj.type);
        // stored size, then unpacked size; equal because nothing is packed
        put_u32(out, static_cast<std::uint32_t>(obj.data.size()));
        put_u32(out, static_cast<std::uint32_t>(obj.data.size()));
        put_bytes(out, obj.data);
    }
    return out;
}

// The body itself begins with "ALL.", so the file opens with "slh." directly followed by "ALL.".
bytes plain_file(const std::vector<object>& objects) {
    bytes out;
    put_id(out, "slh.");
    put_bytes(out, datafile_body(objects));
    return out;
}

}  // namespace datafile
