// show/text.cpp: caption and poem lines, drawn and erased with opaque cells.
#include "show/text.h"

#include <allegro.h>

#include "assets/assets.h"
#include "data.h"

namespace show {

namespace {

// 48 spaces of FONTTI are 288 pixels, wider than any line of the show.
constexpr char blank_line[] = "                                                ";
static_assert(sizeof blank_line - 1 == 48);

constexpr int caption_centre_x = 160;
constexpr int ink_colour = 255;

}  // namespace

void draw_caption(const char* text, int y) {
    // The state-based textout of Allegro 3 draws with the global text mode,
    // whose default (opaque, paper colour 0) is what the captions stand on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    textout_centre(screen, static_cast<FONT*>(assets[FONTTI].dat), text, caption_centre_x, y, ink_colour);
#pragma GCC diagnostic pop
}

void erase_row(int y) { draw_caption(blank_line, y); }

}  // namespace show
