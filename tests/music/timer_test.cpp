// tests/music/timer_test.cpp: the player's retrace timer on the simulated
// clock: the callbacks run once per retrace, and never after removal.
#include <gtest/gtest.h>

#include <atomic>

#include "music/player.h"
#include "music/player_errors.h"
#include "platform/clock.h"
#include "platform/retrace.h"

namespace {

std::atomic<int> pre_calls{0};
std::atomic<int> at_calls{0};
std::atomic<int> in_calls{0};
std::atomic<int> order_errors{0};  // pre must run before at, at before in

void on_pre() {
    if (pre_calls != at_calls || pre_calls != in_calls) ++order_errors;
    ++pre_calls;
}
void on_at() {
    if (at_calls + 1 != pre_calls) ++order_errors;
    ++at_calls;
}
void on_in() { ++in_calls; }

constexpr platform::microseconds one_second = 1'000'000;

class PlayerTimer : public ::testing::Test {
protected:
    void SetUp() override {
        platform::clock_use_simulated();
        pre_calls = at_calls = in_calls = order_errors = 0;
        player_startup();
    }
    void TearDown() override { player_close(); }

    // Retraces counted while simulated time moves on by dt.
    static int retraces_during(platform::microseconds dt) {
        const std::uint32_t before = platform::retrace_count();
        platform::clock_advance(dt);
        return static_cast<int>(platform::retrace_count() - before);
    }
};

TEST_F(PlayerTimer, PreRetraceRunsOncePerRetraceUntilRemoved) {
    ASSERT_EQ(player_init(), 1);
    ASSERT_EQ(player_set_timer_callbacks(70000, 1, on_pre, nullptr, nullptr), 1);
    const int retraces = retraces_during(one_second);
    EXPECT_GE(retraces, 69);  // 70 Hz with no display to follow
    EXPECT_LE(retraces, 71);
    EXPECT_EQ(pre_calls, retraces);

    ASSERT_EQ(player_remove_timer_callbacks(), 1);
    retraces_during(one_second);
    EXPECT_EQ(pre_calls, retraces);
    EXPECT_EQ(player_remove_timer_callbacks(), 1);  // twice: harmless
}

TEST_F(PlayerTimer, AllThreeCallbacksRunInOrderAtTheGivenRate) {
    ASSERT_EQ(player_init(), 1);
    ASSERT_EQ(player_set_timer_callbacks(50000, 0, on_pre, on_at, on_in), 1);
    const int retraces = retraces_during(one_second);
    EXPECT_GE(retraces, 49);
    EXPECT_LE(retraces, 51);
    EXPECT_EQ(pre_calls, retraces);
    EXPECT_EQ(at_calls, retraces);
    EXPECT_EQ(in_calls, retraces);
    EXPECT_EQ(order_errors, 0);
}

TEST_F(PlayerTimer, CloseStopsTheCallbacks) {
    ASSERT_EQ(player_init(), 1);
    ASSERT_EQ(player_set_timer_callbacks(70000, 1, on_pre, nullptr, nullptr), 1);
    retraces_during(one_second / 2);
    ASSERT_EQ(player_close(), 1);
    const int calls = pre_calls;
    EXPECT_GT(calls, 0);
    retraces_during(one_second);
    EXPECT_EQ(pre_calls, calls);
}

// Without a working sound output (init never succeeded) the timer still runs
// and the rest refuses cleanly.
TEST_F(PlayerTimer, RunsWithoutSoundOutput) {
    ASSERT_EQ(player_set_timer_callbacks(70000, 1, on_pre, nullptr, nullptr), 1);
    const int retraces = retraces_during(one_second);
    EXPECT_GT(retraces, 0);
    EXPECT_EQ(pre_calls, retraces);
    PlayStatus status{};
    EXPECT_EQ(player_get_status(1, &status), 0);
    EXPECT_EQ(player_stop_module(1), 0);
}

TEST_F(PlayerTimer, RefusesARateOfZero) {
    EXPECT_EQ(player_set_timer_callbacks(0, 1, on_pre, nullptr, nullptr), 0);
    EXPECT_EQ(player_last_error(), music::error_bad_timer_rate);
    retraces_during(one_second);
    EXPECT_EQ(pre_calls, 0);
}

}  // namespace
