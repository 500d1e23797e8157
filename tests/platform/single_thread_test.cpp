// tests/platform/single_thread_test.cpp: the clock and the retrace cycle on
// one thread, as in a browser's page (clock_use_single_thread): a stand-in
// host whose time moves only when the program yields to it. The retraces
// come on the VGA's grid, run by whoever waits, with the host asked to wake
// the program at each; the tick wait returns at the next tick; a host that
// wakes the program very late (a hidden page) does not get a burst of owed
// retraces; with no timer and no mode nothing runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/retrace.h"

namespace {

using platform::microseconds;

microseconds host_time = 0;
microseconds host_late = 0;  // how long after the asked time the host gives control back
std::vector<microseconds> asked;

microseconds host_now() { return host_time; }
void host_yield_until(microseconds t) {
    asked.push_back(t);
    host_time = t + host_late;
}

std::atomic<std::uint32_t> ticks{0};
std::vector<microseconds> tick_times;
void count_tick() {
    ++ticks;
    tick_times.push_back(host_time);
}

// Retrace k of the VGA's grid, in microseconds (as retrace.cpp puts it).
microseconds grid(std::int64_t k) {
    return (k * 1'000'000'000 + platform::vga_refresh_mhz - 1) / platform::vga_refresh_mhz;
}

class single_thread : public testing::Test {
protected:
    static void SetUpTestSuite() { platform::clock_use_single_thread(host_now, host_yield_until); }
    void SetUp() override {
        host_late = 0;
        asked.clear();
        tick_times.clear();
    }
    void TearDown() override { platform::retrace_stop(); }
};

TEST_F(single_thread, RetracesComeOnTheGridWhileTheProgramWaits) {
    host_time = 1'000'000;
    platform::retrace_start(platform::vga_refresh_mhz, count_tick);
    platform::clock_sleep_until(host_time + 1'000'000);
    // Every retrace of the second after the start, each when it fell due,
    // and the host was asked to wake the program for each.
    ASSERT_EQ(tick_times.size(), 70u);
    const std::int64_t first = (1'000'000LL * platform::vga_refresh_mhz) / 1'000'000'000 + 1;
    for (std::size_t i = 0; i < tick_times.size(); ++i) EXPECT_EQ(tick_times[i], grid(first + std::int64_t(i)));
    EXPECT_GE(asked.size(), tick_times.size());
    EXPECT_EQ(platform::clock_now(), 2'000'000);
}

TEST_F(single_thread, TheTickWaitReturnsAtTheNextTick) {
    host_time = 3'000'000;
    platform::retrace_start(platform::vga_refresh_mhz, count_tick);
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t seen = ticks.load();
        const microseconds before = platform::clock_now();
        platform::wait_tick(ticks, seen);
        EXPECT_EQ(ticks.load(), seen + 1);
        // Back at that very retrace, at most one period after the wait began.
        EXPECT_EQ(tick_times.back(), platform::clock_now());
        EXPECT_LE(platform::clock_now() - before, grid(1) + 1);
    }
    EXPECT_EQ(tick_times.size(), 3u);
}

TEST_F(single_thread, AHostThatWakesTheProgramLateGetsNoBurstOfRetraces) {
    host_time = 5'000'000;
    platform::retrace_start(platform::vga_refresh_mhz, count_tick);
    platform::clock_sleep_until(host_time + 100'000);  // on the grid
    const std::size_t before = tick_times.size();
    host_late = 2'000'000;  // a hidden page's timer
    platform::clock_sleep_until(platform::clock_now() + 1'000);
    // Two seconds owe 140 retraces; the cycle runs one and rejoins the grid.
    EXPECT_LE(tick_times.size() - before, 2u);
}

TEST_F(single_thread, WithNeitherTimerNorModeNothingRuns) {
    host_time = 9'000'000;
    platform::clock_sleep_until(host_time + 500'000);
    EXPECT_TRUE(tick_times.empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], 9'500'000);
}

}  // namespace
