// platform/internal.h: what the pieces of platform/ share among themselves
// (the retrace cycle, the picture hand-over, the way out of a stuck thread);
// the display backend has display_backend.h. Nothing outside platform/
// includes this.
#pragma once
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace platform {

constexpr int screen_w = 320;
constexpr int screen_h = 200;

// --- the retrace cycle (retrace.cpp) ---

// One retrace: the pre-retrace callback, the count, then the waiters wake.
// Runs on the platform thread, or in simulated time on whichever thread moves
// the clock across the retrace.
void cycle_run_retrace();

// One thread (clock_use_single_thread): runs, on the caller, every retrace
// of the cycle that has fallen due by now, and gives the time of the next
// one; -1 when the cycle is off (neither timer nor graphics mode). After a
// stall of more than half a second (a hidden page) the cycle rejoins the
// grid, as its thread does.
microseconds cycle_run_due(microseconds now);

// The first retrace strictly after t on the current rate's grid; retrace k
// falls at ceil(k * 1e9 / rate_mhz) microseconds.
microseconds cycle_next_retrace_after(microseconds t);

// The graphics mode keeps the cycle alive as the player's timer does: the VGA
// retraces whether or not anyone counts.
void cycle_graphics_on();
void cycle_graphics_off();

// The cycle's period in microseconds: the timer's rate, the VGA's before any.
microseconds cycle_period();

// --- the picture hand-over (picture_handover.cpp) ---

// The newest handed-over picture: palette indices and the 6-bit palette.
struct picture {
    std::uint8_t pixels[screen_w * screen_h];
    std::uint8_t palette[256][3];
    std::uint64_t serial;    // grows with every hand-over
    microseconds handed_at;  // clock_now() at the hand-over
};

// The window's thread, and a recorder's watcher at each retrace: copies the
// newest picture into out when it is newer than out.serial. Returns whether
// it copied.
bool picture_take_newest(picture& out);

// Main thread (allegro_vga.cpp): the screen memory and the palette in force.
const std::uint8_t* vga_screen_pixels();  // nullptr when no graphics mode is set
const std::uint8_t (*vga_palette())[3];

// --- the console (console.cpp) ---

// A thread that can go no further and is not the one that would release
// everything (the display's connection broke under it): the terminal's modes
// back, the line on standard output, and the process ends with status.
[[noreturn]] void leave_at_once(const std::string& line, int status);

}  // namespace platform
