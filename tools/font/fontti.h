// tools/font/fontti.h: the caption and poem font FONTTI, drawn from a real typeface.
#pragma once
#include <string>
#include <vector>

#include "tools/datafile/grabber_format.h"

namespace fontti {

constexpr int first_code = 32;
constexpr int last_code = 255;
constexpr int glyph_count = last_code - first_code + 1;  // 224
constexpr int cell_height = 29;
constexpr int first_ink_row = 4;  // ink stays inside rows 4..27 of a cell
constexpr int last_ink_row = 27;

// The cell width of a character code (32..255): the fixed table for the
// printable ASCII codes, 8 for 127..255. The captions are laid out on these.
int cell_width(int code);

// The typeface the build draws the glyphs from.
std::string default_typeface();

// Renders the 224 glyphs, codes 32..255, from the TrueType file at
// typeface_path: pixels 0 (paper) and 1 (ink), ink only for codes 33..126,
// every glyph fitted into its cell on one common baseline. Throws
// std::runtime_error when the typeface cannot be read or a glyph does not fit.
std::vector<datafile::glyph> render(const std::string& typeface_path);

}  // namespace fontti
