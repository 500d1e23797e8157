// shell/frame_clock.cpp: retrace counting, the tick wait and the position poll.
#include "shell/frame_clock.h"

#include "shell/flow.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define spin_pause() _mm_pause()
#else
#define spin_pause() ((void)0)
#endif

std::atomic<std::uint32_t> retrace_ticks{0};
PlayStatus play_status{};
std::int32_t cur_position = 0;
std::int32_t cur_row = 0;

void on_pre_retrace()
{
    // The callback is the counter's only writer, so relaxed order is enough:
    // nothing else is handed over through it.
    retrace_ticks.fetch_add(1, std::memory_order_relaxed);
}

void wait_next_tick()
{
    const std::uint32_t first = retrace_ticks.load(std::memory_order_relaxed);
    // Only inequality is tested, so the counter's wrap changes nothing.
    while (retrace_ticks.load(std::memory_order_relaxed) == first)
        spin_pause();
}

void poll_play_status()
{
    // A failed read leaves the record untouched: the previous position repeats.
    player_get_status(play_handle, &play_status);
    cur_position = play_status.position;
    cur_row = play_status.row;
}
