// tools/font/fontti.cpp: renders FONTTI's glyphs with FreeType into fixed-width cells.
#include "tools/font/fontti.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

namespace fontti {

namespace {

// Cell widths of codes 32..126, sixteen to a row.
constexpr std::array<unsigned char, 95> printable_widths = {
    6,  8,  10, 13, 12, 19, 18, 8,  8,  8,  12, 12, 7,  15, 6,  8,   // 32..47
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 6,  7,  13, 13, 13, 11,  // 48..63
    22, 17, 16, 16, 17, 15, 14, 18, 19, 8,  11, 17, 14, 22, 18, 18,  // 64..79
    15, 18, 16, 13, 16, 18, 17, 23, 18, 16, 15, 8,  7,  8,  11, 13,  // 80..95
    7,  11, 12, 11, 12, 11, 7,  12, 13, 6,  6,  12, 6,  20, 13, 12,  // 96..111
    12, 12, 8,  10, 7,  13, 11, 17, 13, 11, 10, 10, 6,  10, 13,      // 112..126
};

constexpr int ink_rows = last_ink_row - first_ink_row + 1;  // 24

struct face_deleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
struct library_deleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
using face_ptr = std::unique_ptr<std::remove_pointer_t<FT_Face>, face_deleter>;
using library_ptr = std::unique_ptr<std::remove_pointer_t<FT_Library>, library_deleter>;

bool has_ink(int code) { return code >= 33 && code <= 126; }

// Rows a glyph's ink takes when rendered at the face's current size:
// how far it reaches above the baseline and how far below it.
struct extent {
    int above = 0;
    int below = 0;
};

extent rendered_extent(FT_Face face, int code) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        throw std::runtime_error("typeface has no glyph for code " + std::to_string(code));
    const FT_GlyphSlot slot = face->glyph;
    return {slot->bitmap_top, static_cast<int>(slot->bitmap.rows) - slot->bitmap_top};
}

// The largest em size (26.6 pixels, in quarter-pixel steps) at which every
// glyph of 33..126, all on one baseline, fits the 24 ink rows. Returns the
// size and the ascent: the baseline sits that many rows below the first ink row.
std::pair<FT_F26Dot6, int> fit_em_size(FT_Face face) {
    for (FT_F26Dot6 em = 30 * 64; em >= 8 * 64; em -= 16) {
        FT_Set_Char_Size(face, em, em, 72, 72);
        int above = 0, below = 0;
        for (int code = 33; code <= 126; ++code) {
            const extent e = rendered_extent(face, code);
            above = std::max(above, e.above);
            below = std::max(below, e.below);
        }
        if (above + below <= ink_rows) return {em, above};
    }
    throw std::runtime_error("typeface does not fit the cells at any size");
}

// Renders one glyph into its cell. A glyph wider than its cell allows is
// narrowed (a condensed rendering of the same face), never cropped; none is
// widened, since hinting then thickens its stems and the text looks uneven.
// The ink is centred in the cell and leaves at least one paper column.
datafile::glyph render_glyph(FT_Face face, FT_F26Dot6 em, int baseline_row, int code) {
    const int w = cell_width(code);
    datafile::glyph g{w, cell_height, std::vector<unsigned char>(static_cast<std::size_t>(w) * cell_height, 0)};
    if (!has_ink(code)) return g;

    const int room = std::max(1, w - (w >= 8 ? 2 : 1));
    FT_F26Dot6 em_x = em;
    for (;;) {
        FT_Set_Char_Size(face, em_x, em, 72, 72);
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
            throw std::runtime_error("cannot render code " + std::to_string(code));
        if (static_cast<int>(face->glyph->bitmap.width) <= room || em_x <= em / 4) break;
        em_x -= 8;  // an eighth of a pixel narrower until it fits
    }

    const FT_Bitmap& bmp = face->glyph->bitmap;
    const int bw = static_cast<int>(bmp.width);
    const int bh = static_cast<int>(bmp.rows);
    if (bw > w) throw std::runtime_error("glyph wider than its cell: code " + std::to_string(code));
    const int left = (w - bw) / 2;
    const int top = baseline_row - face->glyph->bitmap_top;
    for (int y = 0; y < bh; ++y) {
        const unsigned char* row = bmp.buffer + static_cast<std::ptrdiff_t>(y) * bmp.pitch;
        for (int x = 0; x < bw; ++x) {
            if (!(row[x >> 3] & (0x80 >> (x & 7)))) continue;
            const int cy = top + y;
            if (cy < first_ink_row || cy > last_ink_row)
                throw std::runtime_error("glyph ink outside rows 4..27: code " + std::to_string(code));
            g.pixels[static_cast<std::size_t>(cy) * w + left + x] = 1;
        }
    }
    return g;
}

}  // namespace

int cell_width(int code) {
    if (code < first_code || code > last_code) throw std::out_of_range("FONTTI has no code " + std::to_string(code));
    return code <= 126 ? printable_widths[code - first_code] : 8;
}

std::string default_typeface() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

std::vector<datafile::glyph> render(const std::string& typeface_path) {
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library)) throw std::runtime_error("FreeType does not start");
    library_ptr library(raw_library);
    FT_Face raw_face = nullptr;
    if (FT_New_Face(library.get(), typeface_path.c_str(), 0, &raw_face))
        throw std::runtime_error("cannot read the typeface " + typeface_path);
    face_ptr face(raw_face);

    const auto [em, ascent] = fit_em_size(face.get());
    const int baseline_row = first_ink_row + ascent;

    std::vector<datafile::glyph> glyphs;
    glyphs.reserve(glyph_count);
    for (int code = first_code; code <= last_code; ++code)
        glyphs.push_back(render_glyph(face.get(), em, baseline_row, code));
    return glyphs;
}

}  // namespace fontti
