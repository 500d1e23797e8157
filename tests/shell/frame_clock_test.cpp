// The main loop's pacing on the simulated clock: one pass per retrace, no
// catch-up after a long dispatch, a retrace before the wait is not waited for,
// the counter's wrap changes nothing, and the tick wait sleeps until another
// thread's retrace wakes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/retrace.h"
#include "shell/frame_clock.h"

// A stand-in for the player's status, which the loop reads.
namespace {
std::atomic<int> polls{0};
std::atomic<bool> advance_during_first_poll{false};
}  // namespace

int player_get_status(int, PlayStatus* status) {
    const int n = ++polls;
    if (n == 1 && advance_during_first_poll) platform::clock_advance(20'000);  // a retrace lands after the poll
    status->position = 3;
    status->row = n;
    return 1;
}

namespace {

// 50 Hz: a whole number of microseconds per retrace, so each advance by one
// period crosses exactly one retrace.
constexpr int rate_mhz = 50000;
constexpr platform::microseconds period = 1'000'000'000LL / rate_mhz;
static_assert(period == 20'000);

struct LoopRun {
    std::atomic<int> dispatches{0};
    std::atomic<bool> stop{false};
    int block_first_ms = 0;
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            while (!stop) {
                poll_play_status();
                wait_next_tick();
                if (stop) break;
                const int n = ++dispatches;
                if (n == 1 && block_first_ms > 0) platform::delay(block_first_ms);  // a long blocking action
            }
        });
    }
    void finish() {
        stop = true;
        platform::clock_advance(period);  // release the spin
        thread.join();
    }
};

// Waits (in real time) until the loop has dispatched n times, then gives it a
// moment to prove it does not go further on its own.
void expect_dispatches_settle_at(const LoopRun& run, int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (run.dispatches < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(run.dispatches, n);
}

// Waits until the loop has polled n times and has had a moment to enter its
// tick wait, so that the next retrace is the one it waits for.
void wait_until_polled(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (polls < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(polls, n);
}

class FrameClock : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::clock_use_simulated(); }
    void SetUp() override {
        polls = 0;
        advance_during_first_poll = false;
        platform::retrace_start(rate_mhz, on_pre_retrace);
    }
    void TearDown() override { platform::retrace_stop(); }
};

TEST_F(FrameClock, EmptyDispatchMakesOnePassPerRetrace) {
    LoopRun run;
    run.start();
    wait_until_polled(1);
    expect_dispatches_settle_at(run, 0);
    for (int k = 1; k <= 5; ++k) {
        platform::clock_advance(period);
        expect_dispatches_settle_at(run, k);
    }
    run.finish();
}

TEST_F(FrameClock, LongDispatchIsFollowedByOnePassNotACatchUp) {
    LoopRun run;
    run.block_first_ms = 1000;  // about 50 retraces go by inside the dispatch
    run.start();
    wait_until_polled(1);
    platform::clock_advance(period);
    expect_dispatches_settle_at(run, 1);
    platform::clock_advance(period);
    expect_dispatches_settle_at(run, 2);
    run.finish();
}

TEST_F(FrameClock, RetraceBetweenPollAndWaitIsNotWaitedFor) {
    advance_during_first_poll = true;
    LoopRun run;
    run.start();
    wait_until_polled(1);
    expect_dispatches_settle_at(run, 0);
    platform::clock_advance(period);
    expect_dispatches_settle_at(run, 1);
    run.finish();
}

TEST_F(FrameClock, CounterWrapChangesNothing) {
    retrace_ticks = 0xFFFFFFFFu;
    LoopRun run;
    run.start();
    wait_until_polled(1);
    platform::clock_advance(period);
    expect_dispatches_settle_at(run, 1);
    EXPECT_EQ(retrace_ticks.load(), 0u);
    platform::clock_advance(period);
    expect_dispatches_settle_at(run, 2);
    run.finish();
}

// The scheduler's state of one of this process's threads: 'S' asleep, 'R'
// running or ready to run. '?' when it cannot be read.
char thread_state(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// The waiting thread gives its processor away: it is asleep in the kernel,
// not spinning, until a retrace run on another thread wakes it.
TEST_F(FrameClock, TickWaitSleepsUntilARetraceOnAnotherThreadWakesIt) {
    std::atomic<pid_t> waiter_tid{0};
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        waiter_tid = gettid();
        wait_next_tick();
        woke = true;
    });
    while (waiter_tid == 0) std::this_thread::yield();

    // Asleep, and still asleep a while later: a spin would show 'R' throughout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread_state(waiter_tid) != 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(thread_state(waiter_tid), 'S');
    EXPECT_FALSE(woke);

    // The retrace runs on a thread of its own, as the timer's would.
    std::thread timer([] { platform::clock_advance(period); });
    timer.join();
    const auto wake_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!woke && std::chrono::steady_clock::now() < wake_deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(woke) << "the retrace did not wake the tick wait";
    if (!woke) platform::clock_advance(period);  // let the thread end either way
    waiter.join();
}

TEST_F(FrameClock, PollCopiesPositionAndRow) {
    poll_play_status();
    EXPECT_EQ(cur_position, 3);
    EXPECT_EQ(cur_row, 1);
    poll_play_status();
    EXPECT_EQ(cur_row, 2);
}

}  // namespace
