// tests/music/playback_sim_test.cpp: what the player reports while a module
// plays, on the simulated clock, where the heard frame is exact.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "music/player.h"
#include "music/player_errors.h"
#include "platform/clock.h"
#include "tests/music/xm_fixture.h"
#include "tests/support/work_dir.h"

namespace {

using namespace music;

constexpr int rate_hz = 48000;  // the player's mixing rate on the simulated clock

// Three patterns played in the order 2, 0, 1, restart at position 1.
// Position 1 breaks after its row 1 to row 1 of the next position (D01);
// position 2 row 1 slows the tempo from 150 to 120 BPM (F78). Speed 2.
xm_fixture::song order_song() {
    xm_fixture::song s;
    s.speed = 2;
    s.bpm = 150;
    s.restart = 1;
    s.orders = {2, 0, 1};
    s.patterns = {xm_fixture::empty_pattern(4, 2), xm_fixture::empty_pattern(3, 2), xm_fixture::empty_pattern(3, 2)};
    s.patterns[0].at(1, 1) = {0, 0, 0, 0x0D, 0x01};
    s.patterns[1].at(1, 1) = {0, 0, 0, 0x0F, 120};
    for (auto& p : s.patterns) p.at(0, 0) = {49, 1, 0, 0, 0};
    s.instruments = {xm_fixture::square_instrument()};
    return s;
}

struct heard_row {
    int position, pattern, row, loop_count;
    std::int64_t start_frame;  // from the start of the song
    bool operator==(const heard_row&) const = default;
};

void PrintTo(const heard_row& r, std::ostream* os) {
    *os << "(position " << r.position << ", pattern " << r.pattern << ", row " << r.row << ", loop " << r.loop_count
        << ", from frame " << r.start_frame << ")";
}

// A row lasts 2 ticks of rate * 2.5 / bpm frames: 1600 at 150 BPM, 2000 at 120.
const std::vector<heard_row> expected_rows = {
    {0, 2, 0, 0, 0},     {0, 2, 1, 0, 1600},  {0, 2, 2, 0, 3200},  // position 0: all three rows
    {1, 0, 0, 0, 4800},  {1, 0, 1, 0, 6400},                       // break after row 1
    {2, 1, 1, 0, 8000},  {2, 1, 2, 0, 10000},                      // from row 1, now at 120 BPM
    {1, 0, 0, 1, 12000}, {1, 0, 1, 1, 14000},                      // back at the restart position
    {2, 1, 1, 1, 16000}, {2, 1, 2, 1, 18000}, {1, 0, 0, 2, 20000},
};

std::string write_song(const test_support::work_dir& dir, const xm_fixture::song& s, const char* name = "song.xm") {
    xm_fixture::write_file(dir.file(name), xm_fixture::bytes(s));
    return dir.file(name);
}

std::int64_t frame_at(platform::microseconds t, platform::microseconds opened) {
    return (t - opened) * rate_hz / 1'000'000;
}

class PlayerPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        platform::clock_use_simulated();
        player_startup();
        opened_at = platform::clock_now();
        ASSERT_EQ(player_init(), 1);
    }
    void TearDown() override { player_close(); }

    // Reads the status every step until `until`, keeping each new row with
    // the frame (from the song's start) at which it was first reported.
    std::vector<heard_row> rows_heard(int handle, std::int64_t song_start, std::int64_t until_frame,
                                      platform::microseconds step = 1000) {
        std::vector<heard_row> rows;
        for (;;) {
            const std::int64_t frame = frame_at(platform::clock_now(), opened_at) - song_start;
            if (frame > until_frame) return rows;
            PlayStatus st{};
            EXPECT_EQ(player_get_status(handle, &st), 1);
            EXPECT_EQ(st.sync, -1);
            heard_row r{st.position, st.pattern, st.row, st.loop_count, frame};
            if (rows.empty() || std::tie(r.position, r.row, r.loop_count) !=
                                    std::tie(rows.back().position, rows.back().row, rows.back().loop_count))
                rows.push_back(r);
            platform::clock_advance(step);
        }
    }

    platform::microseconds opened_at = 0;
    test_support::work_dir dir;
};

// The first 1 ms step at which a row starting at `frame` of the song is heard.
std::int64_t first_step_reaching(std::int64_t frame, std::int64_t song_start) {
    const std::int64_t frames_per_step = rate_hz / 1000;
    const std::int64_t absolute = song_start + frame;
    return (absolute + frames_per_step - 1) / frames_per_step * frames_per_step - song_start;
}

TEST_F(PlayerPlayback, ReportsEachRowInPlayOrderFromTheMomentItIsHeard) {
    player_module* song = player_load_module(write_song(dir, order_song()).c_str());
    ASSERT_NE(song, nullptr);
    // Play starts between two steps of the 1 ms grid, and is heard from the
    // next frame on: 336, a step of the grid, so that the rows at 4800 and
    // 12000 fall exactly on a step.
    platform::clock_advance(6'980);
    const std::int64_t song_start = frame_at(platform::clock_now(), opened_at) + 1;
    ASSERT_EQ(song_start % (rate_hz / 1000), 0);
    const int handle = player_play_module(song, 1);
    ASSERT_GE(handle, 1);
    ASSERT_LE(handle, 16);
    platform::clock_advance(20);  // back onto the grid

    std::vector<heard_row> expected;
    for (heard_row r : expected_rows) {
        r.start_frame = first_step_reaching(r.start_frame, song_start);
        expected.push_back(r);
    }
    expected.front().start_frame = frame_at(platform::clock_now(), opened_at) - song_start;
    EXPECT_EQ(rows_heard(handle, song_start, 20100), expected);
    EXPECT_EQ(player_stop_module(handle), 1);
    EXPECT_EQ(player_free_module(song), 1);
}

TEST_F(PlayerPlayback, WithoutLoopingStaysOnTheLastRow) {
    player_module* song = player_load_module(write_song(dir, order_song()).c_str());
    ASSERT_NE(song, nullptr);
    const std::int64_t song_start = frame_at(platform::clock_now(), opened_at);
    const int handle = player_play_module(song, 0);
    ASSERT_NE(handle, 0);
    const std::vector<heard_row> rows = rows_heard(handle, song_start, 40000, 5000);
    ASSERT_FALSE(rows.empty());
    const heard_row& last = rows.back();
    EXPECT_EQ(std::tie(last.position, last.row, last.loop_count),
              std::tie(expected_rows[6].position, expected_rows[6].row, expected_rows[6].loop_count));
}

TEST_F(PlayerPlayback, StatusIsThatOfTheStartUntilTheFirstRowIsHeard) {
    player_module* song = player_load_module(write_song(dir, order_song()).c_str());
    ASSERT_NE(song, nullptr);
    const int handle = player_play_module(song, 1);
    PlayStatus st{9, 9, 9, 9, 9};
    ASSERT_EQ(player_get_status(handle, &st), 1);
    EXPECT_EQ(st.position, 0);
    EXPECT_EQ(st.pattern, 2);
    EXPECT_EQ(st.row, 0);
    EXPECT_EQ(st.sync, -1);
    EXPECT_EQ(st.loop_count, 0);
}

TEST_F(PlayerPlayback, StopAndPlayAgainStartsFromTheTop) {
    player_module* song = player_load_module(write_song(dir, order_song()).c_str());
    ASSERT_NE(song, nullptr);
    int handle = player_play_module(song, 1);
    platform::clock_advance(200'000);
    PlayStatus st{};
    ASSERT_EQ(player_get_status(handle, &st), 1);
    EXPECT_GT(st.position, 0);
    ASSERT_EQ(player_stop_module(handle), 1);
    EXPECT_EQ(player_get_status(handle, &st), 0);
    EXPECT_EQ(player_last_error(), error_bad_handle);

    handle = player_play_module(song, 1);
    ASSERT_NE(handle, 0);
    platform::clock_advance(10'000);
    ASSERT_EQ(player_get_status(handle, &st), 1);
    EXPECT_EQ(std::tie(st.position, st.row, st.loop_count), std::make_tuple(0, 0, 0));
}

TEST_F(PlayerPlayback, ModulesPlayingTogetherKeepTheirOwnPositions) {
    const std::string path = write_song(dir, order_song());
    player_module* first = player_load_module(path.c_str());
    player_module* second = player_load_module(path.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int a = player_play_module(first, 1);
    platform::clock_advance(100'000);  // 4800 frames: position 1
    const int b = player_play_module(second, 1);
    ASSERT_NE(a, b);
    platform::clock_advance(1'000);
    PlayStatus sa{}, sb{};
    ASSERT_EQ(player_get_status(a, &sa), 1);
    ASSERT_EQ(player_get_status(b, &sb), 1);
    EXPECT_EQ(std::tie(sa.position, sa.row), std::make_tuple(1, 0));
    EXPECT_EQ(std::tie(sb.position, sb.row), std::make_tuple(0, 0));
    EXPECT_EQ(player_free_module(first), 1);  // freeing a playing module stops it
    EXPECT_EQ(player_get_status(a, &sa), 0);
    EXPECT_EQ(player_get_status(b, &sb), 1);
}

TEST_F(PlayerPlayback, RefusesToPlayWhatItCannot) {
    const std::string path = write_song(dir, order_song());
    std::vector<player_module*> modules;
    for (int i = 0; i < 17; ++i) modules.push_back(player_load_module(path.c_str()));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(player_play_module(modules[i], 1), i + 1);

    EXPECT_EQ(player_play_module(modules[16], 1), 0);
    EXPECT_EQ(player_last_error(), error_no_free_handle);
    EXPECT_EQ(player_play_module(modules[3], 1), 0);
    EXPECT_EQ(player_last_error(), error_already_playing);
    EXPECT_EQ(player_play_module(nullptr, 1), 0);
    EXPECT_EQ(player_last_error(), error_bad_module);
    player_module* freed = modules[16];
    ASSERT_EQ(player_free_module(freed), 1);
    EXPECT_EQ(player_play_module(freed, 1), 0);
    EXPECT_EQ(player_last_error(), error_bad_module);

    player_close();  // stops and releases all sixteen
    EXPECT_EQ(player_play_module(modules[0], 1), 0);
    EXPECT_EQ(player_last_error(), error_not_initialized);
}

}  // namespace
