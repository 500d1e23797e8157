// platform/retrace.h: the VGA card's retrace and the player's retrace timer.
// One platform thread runs the retrace cycle on the steady clock at the VGA's
// rate: pre-retrace callback, count, wake-ups. The window shows its frames on
// a thread of its own (picture_handover.h).
#pragma once
#include <atomic>
#include <cstdint>

namespace platform {

// The VGA's vertical retrace in its 320x200 mode: 25.175 MHz dot clock, 800
// dots a line, 449 lines a frame. The same on every machine of its time, and
// so here whatever monitor shows the picture.
constexpr int vga_refresh_mhz = 70086;

// The refresh rate of the program's display in milli-hertz: the VGA's, when
// there is a desktop to show it on; 0 when there is no display at all. Called
// by the player at start-up; it also starts making the window ready, hidden,
// so that the mode switch at show start only has to show it.
int display_refresh_mhz();

// The player's timer. Starts the retrace cycle at rate_mhz (never 0) on the
// steady clock. pre runs once per retrace, just before the retrace is counted,
// on the platform thread. Called by music/.
using retrace_callback = void (*)();
void retrace_start(int rate_mhz, retrace_callback pre);

// After this returns, the callback is never called again. Safe to call twice.
void retrace_stop();

// Retraces counted since the cycle first started; wraps.
std::uint32_t retrace_count();

// The main thread's wait for the timer's next tick: returns once `ticks`,
// which the pre-retrace callback counts (and wakes with notify_all), differs
// from `seen`. On one thread (a browser) the wait runs the retraces itself,
// giving control back to the browser between them.
void wait_tick(const std::atomic<std::uint32_t>& ticks, std::uint32_t seen);

// Hands the finished picture (screen and palette) to the window and blocks
// until the next retrace begins. Allegro's vsync() and the palette loads with
// the retrace flag come here.
void wait_retrace();

}  // namespace platform
