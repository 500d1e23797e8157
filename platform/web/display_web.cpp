// platform/web/display_web.cpp: the window is the page's canvas. It shows
// the console's text screen until the mode switch, then the show's pictures;
// each wait draws what changed, the newest handed-over picture or the text
// screen with its blinking cursor (the page scales either, crisp, to any
// size). The console's bytes reach the text screen from the page: the
// program's standard output goes to the page, which hands every byte back
// (dzd_console_byte). A line ended is drawn at once: the closing line is the
// last thing the program writes before it ends.
#include <emscripten.h>

#include <cstdint>

#include "platform/console_mirror.h"
#include "platform/display_backend.h"
#include "platform/internal.h"
#include "platform/picture_convert.h"
#include "platform/retrace.h"
#include "platform/text_screen.h"
#include "platform/web/page.h"

namespace platform {
namespace {

bool shown = false;  // the show's picture, not the text screen
picture drawn{};
std::uint32_t rgb[256];
std::uint32_t xrgb[text_width * text_height];  // the larger of the two

text_screen text = [] {
    text_screen s{};
    text_clear(s);
    return s;
}();
bool text_changed = true;
bool text_lit = false;

void draw_text() {
    const bool lit = text_cursor_lit(clock_now());
    if (!text_changed && lit == text_lit) return;
    text_changed = false;
    text_lit = lit;
    text_draw(text, lit, xrgb);
    dzd_page_show(xrgb, text_width, text_height);
}

}  // namespace

void page_text_clear() {
    text_clear(text);
    text_changed = true;
    if (!shown) draw_text();
}

// The console on the text screen (console_mirror.h), as a page has it: the
// bytes come from the page rather than through a stream of our own, which
// musl's constant stdout would not take.
bool console_mirror_start() { return true; }
bool console_mirror_on() { return true; }
std::FILE* console_plain_output() { return stdout; }
void console_screen_clear() { page_text_clear(); }
bool console_output_failed() { return false; }

// A page always has a screen to show the VGA's frames on.
int display_refresh_mhz() { return vga_refresh_mhz; }

bool backend_open(std::string&) {
    shown = true;
    drawn.serial = 0;
    dzd_page_picture_mode(1);
    return true;
}

void backend_close() {
    if (!shown) return;
    shown = false;
    dzd_page_picture_mode(0);
    text_changed = true;
    draw_text();
}

void page_draw() {
    if (!shown) {
        draw_text();
        return;
    }
    if (!picture_take_newest(drawn)) return;
    widen_palette(drawn.palette, rgb);
    picture_to_xrgb(drawn.pixels, rgb, xrgb, screen_w * 4);
    dzd_page_show(xrgb, screen_w, screen_h);
}

microseconds page_next_draw(microseconds now) { return shown ? -1 : now + text_cursor_next_change(now); }

// Drawn at the next wait, which follows at once.
void backend_picture_ready() {}
void backend_text_changed() {}

// Seen from outside (the X server's pixels against the sound server's
// monitor), a canvas drawn now shows with the sound the audio context says
// is heard now, give or take a few milliseconds: the browser's own output
// latency, which that counts, covers its way to the screen as well.
std::int64_t backend_present_wait_us() { return 0; }

void backend_wait_for_setup() {}
bool backend_has_window() { return shown; }
bool backend_display_lost(std::string*) { return false; }
int backend_lost_fd() { return -1; }
bool backend_key_waiting() { return dzd_page_key_waiting() != 0; }
int backend_take_key() { return dzd_page_take_key(); }

}  // namespace platform

// Each byte the program writes to standard output, from the page.
extern "C" EMSCRIPTEN_KEEPALIVE void dzd_console_byte(int byte) {
    const char c = static_cast<char>(byte);
    platform::text_write(platform::text, &c, 1);
    platform::text_changed = true;
    if (c == '\n' && !platform::shown) platform::draw_text();
}
