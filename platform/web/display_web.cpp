// platform/web/display_web.cpp: the window is the page's canvas. The mode
// switch turns it from the text screen to the picture; each wait draws the
// newest handed-over picture (the page scales it, crisp, to any size).
#include <cstdint>

#include "platform/display_backend.h"
#include "platform/internal.h"
#include "platform/picture_convert.h"
#include "platform/retrace.h"
#include "platform/web/page.h"

namespace platform {
namespace {

bool shown = false;
picture drawn{};
std::uint32_t rgb[256];
std::uint32_t xrgb[screen_w * screen_h];

}  // namespace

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
    page_draw_picture();  // the last picture stays until the text screen is written
    shown = false;
    dzd_page_picture_mode(0);
}

void page_draw_picture() {
    if (!shown || !picture_take_newest(drawn)) return;
    widen_palette(drawn.palette, rgb);
    picture_to_xrgb(drawn.pixels, rgb, xrgb, screen_w * 4);
    dzd_page_show(xrgb, screen_w, screen_h);
}

// Drawn at the next wait, which follows at once.
void backend_picture_ready() {}

// A canvas drawn now reaches the monitor with the browser's next frame or
// the one after: one and a half of the display's frames on average.
std::int64_t backend_present_wait_us() { return static_cast<std::int64_t>(dzd_page_frame_us() * 1.5); }

void backend_wait_for_setup() {}
bool backend_has_window() { return shown; }
bool backend_display_lost(std::string*) { return false; }
int backend_lost_fd() { return -1; }
bool backend_key_waiting() { return dzd_page_key_waiting() != 0; }
int backend_take_key() { return dzd_page_take_key(); }

}  // namespace platform
