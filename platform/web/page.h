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
double dzd_page_frame_us();

int dzd_sound_rate();
int dzd_sound_running();
void dzd_sound_queue(const std::int16_t* frames, int count, double first_frame);
double dzd_sound_heard();
void dzd_sound_fade(int frames);
void dzd_sound_reset();
}

namespace platform {

// What the wait does each time before it gives control to the browser: the
// sound is topped up (audio_web.cpp) and the newest picture drawn
// (display_web.cpp).
void page_feed_sound();
void page_draw_picture();

}  // namespace platform
