// platform/common/picture_handover.cpp: the hand-over of finished pictures from the
// main thread to the window's thread, and the look-ahead that their way to the
// monitor asks of the sound.
//
// The main thread copies the VGA's memory and palette into one shared
// picture wherever time passes for the viewer; the window's thread (and a
// recorder's watcher, at each retrace) copies out the newest. picture_mutex
// guards only those copies and is taken with no other lock of ours held: the
// window is told after it is released (see the lock order in retrace.cpp).
#include "platform/picture_handover.h"

#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/display_backend.h"
#include "platform/internal.h"
#include "platform/picture_convert.h"

namespace platform {
namespace {

std::mutex picture_mutex;
picture shared_picture{};  // under picture_mutex

}  // namespace

void hand_over_picture() {
    const std::uint8_t* pixels = vga_screen_pixels();
    if (!pixels) return;
    {
        std::lock_guard lock(picture_mutex);
        // The same picture handed over again is no new picture: the window need
        // not be drawn again (a fade loads each level twice).
        if (shared_picture.serial != 0 &&
            same_picture(shared_picture.pixels, shared_picture.palette, pixels, vga_palette())) {
            return;
        }
        std::memcpy(shared_picture.pixels, pixels, sizeof shared_picture.pixels);
        std::memcpy(shared_picture.palette, vga_palette(), sizeof shared_picture.palette);
        ++shared_picture.serial;
        shared_picture.handed_at = clock_now();
    }
    backend_picture_ready();
}

bool picture_take_newest(picture& out) {
    std::lock_guard lock(picture_mutex);
    if (shared_picture.serial == out.serial) return false;
    out = shared_picture;
    return true;
}

std::int64_t picture_lookahead_us() {
    if (clock_is_simulated() || !backend_has_window()) return 0;
    // The main loop polls just after a tick and draws after the next one; a
    // picture becomes visible with the palette load at the retrace after
    // that, and is handed over to the window then. The first poll that sees a
    // row comes anywhere within a period after the row began: half a period
    // more centres the flashes on it.
    const microseconds now = clock_now();
    const microseconds handed = cycle_next_retrace_after(now) + cycle_period();
    return handed - now + cycle_period() / 2 + backend_present_wait_us();
}

// Time passes for the viewer here, as in a retrace wait: the finished
// picture goes to the screen first.
void delay(int ms) {
    hand_over_picture();
    if (ms <= 0) return;
    clock_sleep_until(clock_now() + microseconds(ms) * 1000);
}

}  // namespace platform
