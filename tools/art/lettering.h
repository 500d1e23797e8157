// lettering.h: text set in real typefaces with FreeType, clean or as if lettered by hand.
#pragma once

#include <string>

#include "tools/art/raster.h"

namespace art {

// Typefaces the artwork uses (Debian packages fonts-dejavu-core and fonts-comic-neue).
extern const char* const typewriter_font;  // DejaVu Sans Mono
extern const char* const sans_bold_font;   // DejaVu Sans Bold
extern const char* const serif_font;       // DejaVu Serif
extern const char* const hand_font;        // Comic Neue Bold
extern const char* const hand_light_font;  // Comic Neue Regular

struct text_style {
    const char* font_file = typewriter_font;
    float size_px = 16.0f;     // em size in pixels
    float tracking_px = 0.0f;  // extra advance after each glyph
    float wobble = 0.0f;       // 0: clean type; about 1: a steady hand; 2: a hurried one
    float slant = 0.0f;        // shear, x per y (0.2 leans right)
    float rise = 0.0f;         // slope of the baseline, y per x (negative climbs to the right)
    uint32_t seed = 1;         // fixes the hand's wobble
};

// Advance width of the text in pixels.
float text_width(const text_style& style, const std::string& text);

// Sets text with its baseline at y, starting at x; coverage is max-blended into dst.
void draw_text(plane& dst, const text_style& style, float x, float baseline, const std::string& text);

// The same, centred on cx.
void draw_text_centred(plane& dst, const text_style& style, float cx, float baseline, const std::string& text);

}  // namespace art
