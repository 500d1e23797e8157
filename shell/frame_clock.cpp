// shell/frame_clock.cpp: retrace counting, the tick wait and the position poll.
#include "shell/frame_clock.h"

#include "platform/retrace.h"

std::atomic<std::uint32_t> retrace_ticks{0};
int play_handle = 0;
PlayStatus play_status{};
std::int32_t cur_position = 0;
std::int32_t cur_row = 0;

void on_pre_retrace() {
    // The callback is the counter's only writer, so relaxed order is enough:
    // nothing else is handed over through it. The wake costs a system call
    // only while the main loop sleeps in wait_next_tick.
    retrace_ticks.fetch_add(1, std::memory_order_relaxed);
    retrace_ticks.notify_all();
}

void wait_next_tick() {
    const std::uint32_t first = retrace_ticks.load(std::memory_order_relaxed);
    // Sleeps until the counter differs from the first read (on DOS this was a
    // busy spin: nothing else ran). A tick that came between the poll and the
    // first read is not waited for, and only inequality is tested, so the
    // counter's wrap changes nothing.
    platform::wait_tick(retrace_ticks, first);
}

void poll_play_status() {
    // A failed read leaves the record untouched: the previous position repeats.
    player_get_status(play_handle, &play_status);
    cur_position = play_status.position;
    cur_row = play_status.row;
}
