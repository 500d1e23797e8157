// platform/display.h: the VGA card and the player's retrace timer. One platform
// thread runs the retrace cycle: pre-retrace callback, count, present.
#pragma once
#include <cstdint>

namespace platform {

// Refresh rate of the desktop display in milli-hertz; 0 when the desktop
// reports none or there is no display. Called by the player at start-up.
int display_refresh_mhz();

// The player's timer. Starts the retrace cycle at rate_mhz (never 0); with
// display_sync and a display that reports a rate, the cycle follows the
// display's own refresh. pre runs once per retrace, just before the retrace
// is counted, on the platform thread. Called by music/.
using retrace_callback = void (*)();
void retrace_start(int rate_mhz, bool display_sync, retrace_callback pre);

// After this returns, the callback is never called again. Safe to call twice.
void retrace_stop();

// Retraces counted since the cycle first started; wraps.
std::uint32_t retrace_count();

// Hands the finished picture (screen and palette) to the platform thread and
// blocks until the next retrace begins. Allegro's vsync() and the palette
// loads with the retrace flag come here.
void wait_retrace();

// Hands the finished picture over without waiting. Called wherever the main
// thread lets time pass (delay, kbhit), so that what it drew reaches the
// window whole at the next retrace.
void hand_over_picture();

}  // namespace platform
