// tests/platform/fades_test.cpp: Allegro's own fades and palette loads, run
// through our GFX_VGA driver on the simulated clock, wait the retraces the
// show's timing is built on.
#include <allegro.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/retrace.h"

namespace {

class Fades : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::clock_use_simulated();
        ASSERT_EQ(platform::start_allegro(), 0);
        ASSERT_EQ(set_gfx_mode(GFX_VGA, 320, 200, 0, 0), 0) << allegro_error;
    }
    static void TearDownTestSuite() { allegro_exit(); }
};

void grey_ramp(PALETTE p) {
    for (int i = 0; i < PAL_SIZE; ++i) p[i].r = p[i].g = p[i].b = i / 4;
}

enum class call { fade_in, fade_from, fade_out, set_palette };

struct fade_case {
    const char* name;
    call what;
    int speed;
    int retraces;
};

TEST_F(Fades, EachFadeWaitsItsRetraces) {
    const fade_case cases[] = {
        {"fade_in 1", call::fade_in, 1, 129},     {"fade_from 5", call::fade_from, 5, 27},
        {"fade_in 10", call::fade_in, 10, 15},    {"fade_out 30", call::fade_out, 30, 7},
        {"set_palette", call::set_palette, 0, 1},
    };
    PALETTE p;
    grey_ramp(p);
    PALETTE dark;
    for (auto& c : dark) c.r = c.g = c.b = 0;
    for (const auto& c : cases) {
        set_palette(p);
        if (c.what == call::fade_in) set_palette(dark);
        const std::uint32_t before = platform::retrace_count();
        const platform::microseconds t0 = platform::clock_now();
        switch (c.what) {
            case call::fade_in: fade_in(p, c.speed); break;
            case call::fade_from: fade_from(dark, p, c.speed); break;
            case call::fade_out: fade_out(c.speed); break;
            case call::set_palette: set_palette(p); break;
        }
        EXPECT_EQ(platform::retrace_count() - before, std::uint32_t(c.retraces)) << c.name;
        // 70 Hz by the fallback: time moved with the retraces and no further.
        const platform::microseconds spent = platform::clock_now() - t0;
        EXPECT_GT(spent, (c.retraces - 1) * 1'000'000LL / 70) << c.name;
        EXPECT_LE(spent, c.retraces * 1'000'000LL / 70 + 1) << c.name;
        // Every fade ends on its target.
        PALETTE now;
        get_palette(now);
        const RGB* target = c.what == call::fade_out ? dark : p;
        for (int i = 0; i < PAL_SIZE; ++i) ASSERT_EQ(now[i].g, target[i].g) << c.name << " entry " << i;
    }
}

// Retraces fall on the grid of the timer's rate (retrace k at ceil(k * 1e6 /
// 60) us at 60 Hz), the callback runs once for each, delay moves time by
// exactly its length, and no callback runs after retrace_stop.
TEST_F(Fades, RetracesFollowTheTimersRateAndDelayMovesTime) {
    static std::atomic<int> ticks{0};
    platform::retrace_start(60000, [] { ticks.fetch_add(1); });
    const platform::microseconds t0 = platform::clock_now();
    platform::delay(1000);
    EXPECT_EQ(platform::clock_now() - t0, 1'000'000);
    EXPECT_EQ(ticks.load(), 60);
    const int before = ticks.load();
    vsync();
    EXPECT_EQ(ticks.load(), before + 1);
    const platform::microseconds t = platform::clock_now();
    const std::int64_t k = (t * 60) / 1'000'000;
    EXPECT_EQ(t, (k * 1'000'000 + 59) / 60);
    platform::retrace_stop();
    const int after_stop = ticks.load();
    platform::delay(100);
    EXPECT_EQ(ticks.load(), after_stop);
}

}  // namespace
