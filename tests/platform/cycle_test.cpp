// tests/platform/cycle_test.cpp: the retrace cycle on the real clock, as the
// program meets it: the VGA retraces with or without the player's timer, the
// timer outlives the graphics mode, and retrace_stop is final.
#include <allegro.h>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/retrace.h"

namespace {

std::atomic<int> ticks{0};
void count_tick() { ticks.fetch_add(1); }

// Lets real time pass until ticks moves past `from`, for at most 10 s.
bool ticks_move_past(int from) {
    for (int waited = 0; waited < 10000; waited += 10) {
        if (ticks.load() > from) return true;
        platform::delay(10);
    }
    return false;
}

TEST(RetraceCycle, RetracesWithAndWithoutTimerUntilStopped) {
    ASSERT_FALSE(platform::clock_is_simulated());
    ASSERT_EQ(platform::start_allegro(), 0);

    // No mode and no timer yet: a retrace wait still ends.
    platform::wait_retrace();

    // A mode without a timer: vsync and the palette loads of a fade end, and
    // the retraces are counted.
    ASSERT_EQ(set_gfx_mode(GFX_VGA, 320, 200, 0, 0), 0) << allegro_error;
    const std::uint32_t before = platform::retrace_count();
    vsync();
    fade_out(32);  // 2 levels, each loaded twice, then the target: 5 retraces
    EXPECT_GE(platform::retrace_count() - before, 6u);

    // The timer, then the mode goes (allegro_exit): the callback goes on.
    platform::retrace_start(70000, count_tick);
    ASSERT_TRUE(ticks_move_past(0));
    allegro_exit();
    const int after_exit = ticks.load();
    EXPECT_TRUE(ticks_move_past(after_exit)) << "the timer stopped with the graphics mode";

    // retrace_stop is final: no callback after it returns.
    platform::retrace_stop();
    const int at_stop = ticks.load();
    platform::delay(200);
    EXPECT_EQ(ticks.load(), at_stop);
    platform::retrace_stop();  // twice is harmless
    platform::wait_retrace();  // and the VGA still retraces for whoever waits
}

// The program's way out stops the timer: the stop does not wait for the next
// retrace to come round. At a timer of one tick in four seconds, a stop
// 100 ms after the start would otherwise take some four seconds.
TEST(RetraceCycle, AStopDoesNotWaitOutTheRetrace) {
    ASSERT_FALSE(platform::clock_is_simulated());
    platform::retrace_start(250, count_tick);  // 0.25 Hz
    platform::delay(100);
    const platform::microseconds asked = platform::clock_now();
    platform::retrace_stop();
    const double took_ms = (platform::clock_now() - asked) / 1000.0;
    EXPECT_LT(took_ms, 2000.0) << "the stop waited for the retrace";
}

}  // namespace
