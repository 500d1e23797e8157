// platform/web/page.h: the page the program runs in (page_library.js), and
// what the browser's platform files share among themselves. Only
// platform/web/ includes it.
#pragma once
#include <cstdint>

#include "platform/clock.h"

extern "C" {
double dzd_page_now_us();
void dzd_page_wait(int ms);
int dzd_page_hidden();
int dzd_page_key_waiting();
int dzd_page_take_key();  // -1 when none
void dzd_page_show(const void* xrgb, int w, int h);
void dzd_page_picture_mode(int on);
void dzd_page_text_clear();

int dzd_sound_rate();
int dzd_sound_running();
void dzd_sound_queue(const std::int16_t* frames, int count, double first_frame);
double dzd_sound_heard();
void dzd_sound_fade(int frames);
void dzd_sound_reset();
}

namespace platform {

// What the wait does each time before it gives control to the browser: the
// sound is topped up (audio_web.cpp) and the newest picture, or the text
// screen, drawn (display_web.cpp).
void page_feed_sound();
void page_draw();
// textmode(C80): the text screen blank, the cursor at the top left.
void page_text_clear();
// When the canvas has to be drawn again with nothing new handed over (the
// text screen's cursor blinks); -1: not before something changes.
microseconds page_next_draw(microseconds now);

}  // namespace platform
