// tools/textfont/textfont.cpp: the text mode's 8x16 font for the program,
// taken from a VGA console font in PSF (version 1, with its Unicode table, as
// console-setup ships them) and laid out in the VGA's own code page 437.
// Each character comes from the first font given that has it. A console
// font's table may map a character it lacks to a look-alike (the double-line
// box characters to the single lines): give the fonts that have more first. Writes a
// C++ source that defines platform::text_font.
//   textfont OUTPUT.cpp FONT.psf.gz...
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437: the Unicode character each of its 256 codes shows.
constexpr std::uint16_t cp437[256] = {
    0x0000, 0x263a, 0x263b, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25d8, 0x25cb, 0x25d9, 0x2642, 0x2640, 0x266a,
    0x266b, 0x263c, 0x25ba, 0x25c4, 0x2195, 0x203c, 0x00b6, 0x00a7, 0x25ac, 0x21a8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221f, 0x2194, 0x25b2, 0x25bc, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002a, 0x002b, 0x002c, 0x002d, 0x002e, 0x002f, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003a, 0x003b, 0x003c, 0x003d, 0x003e, 0x003f, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004a, 0x004b, 0x004c, 0x004d, 0x004e, 0x004f, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005a, 0x005b, 0x005c, 0x005d, 0x005e, 0x005f, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006a, 0x006b, 0x006c, 0x006d, 0x006e, 0x006f,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007a, 0x007b, 0x007c, 0x007d,
    0x007e, 0x2302, 0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef,
    0x00ee, 0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6,
    0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba,
    0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514, 0x2534, 0x252c, 0x251c,
    0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6,
    0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a,
    0x207f, 0x00b2, 0x25a0, 0x00a0,
};

bool read_gzip(const char* path, std::vector<std::uint8_t>& out) {
    gzFile f = gzopen(path, "rb");
    if (!f) return false;
    std::uint8_t buffer[65536];
    int n = 0;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

struct psf_font {
    std::vector<std::uint8_t> data;
    int glyph_count = 0;
    const std::uint8_t* glyphs = nullptr;   // 16 bytes each
    std::map<std::uint16_t, int> glyph_of;  // Unicode character -> glyph
};

// PSF1: magic 36 04, mode (bit 0: 512 glyphs, bit 1: a Unicode table
// follows), bytes a glyph; then the glyphs, then for each glyph its
// characters as 16-bit words up to FFFF (sequences after FFFE are skipped).
bool parse_psf1(const std::vector<std::uint8_t>& data, psf_font& font, std::string& error) {
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) return error = "not a PSF1 font", false;
    if (data[3] != 16) return error = "not 16 lines a glyph", false;
    if (!(data[2] & 2)) return error = "no Unicode table", false;
    font.glyph_count = (data[2] & 1) ? 512 : 256;
    std::size_t at = 4 + std::size_t(font.glyph_count) * 16;
    if (data.size() < at) return error = "cut short", false;
    font.glyphs = data.data() + 4;
    for (int g = 0; g < font.glyph_count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > data.size()) return error = "Unicode table cut short", false;
            const std::uint16_t u = std::uint16_t(data[at] | data[at + 1] << 8);
            at += 2;
            if (u == 0xffff) break;
            if (u == 0xfffe) in_sequence = true;
            if (!in_sequence) font.glyph_of.emplace(u, g);
        }
    }
    return true;
}

// The first of the fonts' glyphs for Unicode character u; nullptr if none has it.
const std::uint8_t* glyph_for(const std::vector<psf_font>& fonts, std::uint16_t u) {
    for (const psf_font& f : fonts) {
        const auto found = f.glyph_of.find(u);
        if (found != f.glyph_of.end()) return f.glyphs + found->second * 16;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: textfont OUTPUT.cpp FONT.psf.gz...\n");
        return 2;
    }
    std::vector<psf_font> fonts(argc - 2);
    for (int i = 2; i < argc; ++i) {
        psf_font& font = fonts[i - 2];
        std::string error;
        if (!read_gzip(argv[i], font.data)) error = "cannot be read";
        if (error.empty()) parse_psf1(font.data, font, error);
        if (!error.empty()) {
            std::fprintf(stderr, "textfont: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
    }
    std::ofstream out(argv[1]);
    out << "// Generated by tools/textfont from VGA console fonts: do not edit.\n"
           "#include \"platform/text_screen.h\"\n\n"
           "namespace platform {\n\n"
           "const std::uint8_t text_font[256][16] = {\n";
    for (int code = 0; code < 256; ++code) {
        // Code 0 is a blank on the VGA, as is a character no font has.
        const std::uint8_t* glyph = code != 0 ? glyph_for(fonts, cp437[code]) : nullptr;
        if (code != 0 && !glyph) {
            std::fprintf(stderr, "textfont: no glyph for code %02X (U+%04X): left blank\n", code, cp437[code]);
            if (code >= 0x20 && code < 0x7f) return 1;  // the program's own text must be there
        }
        out << "    {";
        for (int line = 0; line < 16; ++line) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", glyph ? glyph[line] : 0);
            out << hex << (line < 15 ? ", " : "");
        }
        out << "},\n";
    }
    out << "};\n\n}  // namespace platform\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "textfont: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
