// tools/datafile/grabber_format.h: writes Allegro grabber datafiles, unpacked, byte by byte.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datafile {

using bytes = std::vector<unsigned char>;

// A property chunk: a four-character id ("NAME", "HNAM" ...) and its text.
struct property {
    std::string id;
    std::string value;
};

// One object: its four-character type ("BMP ", "PAL ", "FONT", "info"), the
// properties written in front of it and its data as the loader reads them.
struct object {
    std::string type;
    std::vector<property> properties;
    bytes data;
};

// One glyph of a proportional font: width, height and one byte per pixel.
struct glyph {
    int w = 0;
    int h = 0;
    std::vector<unsigned char> pixels;  // w * h, row-major
};

// The text of an object's NAME property; empty when it has none.
std::string name_of(const object& obj);

// Object data in the loader's layouts (all numbers big-endian).
// Bitmap: bits per pixel 8, width, height (16-bit each), then the pixels.
bytes bitmap_data(int w, int h, const std::vector<unsigned char>& pixels);
// Palette: 256 entries of r, g, b on 0..63 and a zero filler byte.
bytes palette_data(const std::array<unsigned char, 768>& rgb);
// Proportional font: a height field of -1, then per glyph its width, height
// and 8-bit pixels. The loader reads exactly 224 glyphs, codes 32 to 255.
bytes proportional_font_data(const std::vector<glyph>& glyphs);

// The datafile as the loader reads it: "ALL.", the object count, then every
// object with its property chunks, type, both sizes (equal: unpacked) and data.
bytes datafile_body(const std::vector<object>& objects);

// The datafile as a file of its own: the unpacked-file magic "slh." in front
// of the body, so that load_datafile() on the file name and `dat` read it.
bytes plain_file(const std::vector<object>& objects);

}  // namespace datafile
