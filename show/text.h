// show/text.h: every caption and poem line of the show, centred on x 160 in
// FONTTI, ink colour 255 on colour 0.
#pragma once

namespace show {

// Draws one line: textout_centre(screen, FONTTI, text, 160, y, 255) in the
// default opaque text mode, so the whole band of cells from y to y + 28 is
// painted, ink 255 on paper 0.
void draw_caption(const char* text, int y);

// Removes a line by drawing 48 spaces (288 pixels: x 16 ... 303) at y.
void erase_row(int y);

}  // namespace show
