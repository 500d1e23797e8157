// cards.h: the lettered cards of the show, each made for the palette it is shown with.
#pragma once

#include <vector>

#include "tools/art/palette.h"

namespace art {

using pixels = std::vector<unsigned char>;  // 320 x 200 indices, row-major

// Grey-ramp cards.
pixels opening_card_img1();      // two typed lines, white on black
pixels opening_card_img2();      // one typed word, white on black
pixels fire_words_img5();        // grey hand-lettered words in rows 2..107, six colours in 0..49
pixels closing_card_img6();      // a lettered line and a smiling face, black on white
pixels greetings_card_cimg1();   // scattered hand-lettered greetings, light on black
pixels small_logo_card_cimg3();  // one grey hand-drawn word in the middle of black

// Cards that bring their own palette.
struct card {
    pixels picture;
    palette_rgb palette;
};
card logo_card_img3();      // eye emblem and logo under the captions; indices 0..72
card credits_card_cimg2();  // credits, eye emblem and logo on black

}  // namespace art
