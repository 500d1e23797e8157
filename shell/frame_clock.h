// shell/frame_clock.h: the show's clock is the display refresh. The player's
// timer counts refreshes in on_pre_retrace; the main loop polls the music's
// position, then waits for the count to move.
#pragma once
#include <atomic>
#include <cstdint>

#include "music/player.h"

// Refreshes counted since the tick callback was installed; wraps. The only
// datum shared with the player's timer thread.
extern std::atomic<std::uint32_t> retrace_ticks;

extern int play_handle;            // the playing module: set at show start, 0 before
extern PlayStatus play_status;     // the player's last reported status
extern std::int32_t cur_position;  // order-list position at the last poll
extern std::int32_t cur_row;       // row within the pattern at the last poll

// The pre-retrace callback: one increment and the wake of a sleeping
// wait_next_tick, nothing else. Runs on the timer.
void on_pre_retrace();

// Sleeps until retrace_ticks differs from its value on entry.
void wait_next_tick();

// Copies the player's current position and row of play_handle into
// cur_position, cur_row. A failed read leaves them as they were.
void poll_play_status();
