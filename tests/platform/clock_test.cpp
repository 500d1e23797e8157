// tests/platform/clock_test.cpp: the simulated clock. Time moves only when a
// test moves it or the main thread waits; the retraces it passes run on the
// moving thread, on the rate's grid, and a spinning main thread sees them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/retrace.h"

namespace {

std::atomic<std::uint32_t> ticks{0};
void count_tick() { ticks.fetch_add(1); }

class SimulatedClock : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::clock_use_simulated(); }
    void TearDown() override { platform::retrace_stop(); }
};

TEST_F(SimulatedClock, StandsStillUntilMoved) {
    const platform::microseconds t0 = platform::clock_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(platform::clock_now(), t0);
    platform::clock_advance(1234);
    EXPECT_EQ(platform::clock_now(), t0 + 1234);
    platform::clock_sleep_until(t0 + 5000);
    EXPECT_EQ(platform::clock_now(), t0 + 5000);
    platform::clock_sleep_until(t0);  // a time already passed: no wait, no move
    EXPECT_EQ(platform::clock_now(), t0 + 5000);
}

// The show's frame clock: the main thread spins on a counter that only the
// pre-retrace callback moves, while another thread steps time by hand.
TEST_F(SimulatedClock, SpinningMainThreadSeesEveryRetraceSteppedByAnotherThread) {
    platform::retrace_start(70000, count_tick);
    const std::uint32_t start_ticks = ticks.load();
    const std::uint32_t start_count = platform::retrace_count();
    const platform::microseconds t0 = platform::clock_now();
    std::thread stepper([] {
        for (int i = 0; i < 1000; ++i) platform::clock_advance(1000);  // one second, 1 ms at a time
    });
    std::uint32_t passes = 0;
    std::uint32_t seen = start_ticks;
    while (passes < 70) {
        const std::uint32_t now = ticks.load();
        if (now != seen) {
            passes += now - seen;
            seen = now;
        }
    }
    stepper.join();
    EXPECT_EQ(platform::clock_now() - t0, 1'000'000);
    EXPECT_EQ(ticks.load() - start_ticks, 70u);
    EXPECT_EQ(platform::retrace_count() - start_count, 70u);
}

TEST_F(SimulatedClock, WaitRetraceJumpsToTheNextRetraceOnly) {
    platform::retrace_start(50000, count_tick);                             // 20 ms period
    platform::clock_advance(20000 - platform::clock_now() % 20000 + 5000);  // 5 ms past a retrace
    const platform::microseconds t0 = platform::clock_now();
    const std::uint32_t before = ticks.load();
    platform::wait_retrace();
    EXPECT_EQ(platform::clock_now(), t0 + 15000);
    EXPECT_EQ(ticks.load(), before + 1);
    platform::wait_retrace();  // exactly on a retrace: waits for the next one
    EXPECT_EQ(platform::clock_now(), t0 + 35000);
    EXPECT_EQ(ticks.load(), before + 2);
}

TEST_F(SimulatedClock, NoCallbackAfterStopEvenWithTimeMovingOnAnotherThread) {
    platform::retrace_start(70000, count_tick);
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        while (!done.load()) platform::clock_advance(500);
    });
    const std::uint32_t start = ticks.load();
    while (ticks.load() < start + 10) {
    }
    platform::retrace_stop();
    const std::uint32_t at_stop = ticks.load();
    const platform::microseconds t = platform::clock_now();
    while (platform::clock_now() < t + 100'000) {
    }
    done.store(true);
    stepper.join();
    EXPECT_EQ(ticks.load(), at_stop);
}

}  // namespace
