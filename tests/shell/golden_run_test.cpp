// The whole show on the simulated clock with the real module and the real
// datafile: every trigger of the script is reached and run, none is skipped,
// the ones that block for longer than their row run once, the poem lines are
// redrawn while their row lasts, and (22, 36) ends the program with status 0.
// Runs in a few seconds, faster than real time, and the same way every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/retrace.h"
#include "shell/flow.h"
#include "shell/frame_clock.h"
#include "show/timeline.h"

namespace {

using pair = std::pair<int, int>;

// The script's cues, listed here from the show's script on their own.
const pair cues[40] = {
    {0, 0},   {1, 0},  {2, 0},   {2, 8},  {3, 0},  {3, 8},  {4, 0},  {4, 8},  {5, 0},  {5, 8},
    {6, 0},   {7, 0},  {8, 0},   {8, 8},  {8, 16}, {8, 24}, {8, 32}, {8, 40}, {8, 48}, {8, 56},
    {9, 0},   {9, 8},  {9, 16},  {9, 24}, {9, 32}, {9, 40}, {9, 48}, {9, 56}, {10, 0}, {12, 4},
    {12, 36}, {13, 4}, {13, 36}, {14, 4}, {15, 4}, {16, 0}, {18, 0}, {20, 0}, {22, 0}, {22, 36},
};
const pair poem[] = {{12, 4}, {12, 36}, {13, 4}, {13, 36}, {14, 4}, {15, 4}};

bool is_cue(pair p) {
    for (const pair& c : cues)
        if (c == p) return true;
    return false;
}

// The program from the show's start on, with the tick wait played by the
// simulated clock (a retrace wait moves time to the next retrace, running the
// timer's callback), logging every pass that dispatches a cue.
[[noreturn]] void play_the_show(const char* log_path) {
    platform::clock_use_simulated();
    player_startup();
    start_player_and_graphics();
    if (load_show(DZD_DATAFILE, DZD_MODULE).failure != load_failure::none) std::_Exit(3);
    refresh_rate = 70000;
    start_show();
    std::FILE* log = std::fopen(log_path, "w");
    for (int pass = 0; pass < 70 * 400; ++pass) {
        poll_play_status();
        platform::wait_retrace();
        if (is_cue({cur_position, cur_row})) {
            std::fprintf(log, "%d %d %lld\n", cur_position, cur_row, static_cast<long long>(platform::clock_now()));
            std::fflush(log);
        }
        if (!run_timeline(cur_position, cur_row)) std::exit(end_show());
    }
    std::_Exit(4);  // the show never ended
}

TEST(GoldenRun, EveryCueRunsInOrderAndTheLastOneEndsTheShow) {
    char path[] = "/tmp/dzd-golden-XXXXXX";
    close(mkstemp(path));
    EXPECT_EXIT(play_the_show(path), ::testing::ExitedWithCode(0), "");

    std::map<pair, int> runs;
    std::map<pair, double> first_at_s;
    std::vector<pair> order;
    std::ifstream in(path);
    int position = 0, row = 0;
    long long at_us = 0;
    while (in >> position >> row >> at_us) {
        const pair p{position, row};
        if (runs[p]++ == 0) {
            first_at_s[p] = at_us / 1e6;
            order.push_back(p);
        }
    }
    std::remove(path);

    ASSERT_EQ(order.size(), 40u) << "a cue was skipped";
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(order[i], cues[i]) << "cue " << i;
    for (const pair& c : cues) {
        const bool is_poem = std::find(std::begin(poem), std::end(poem), c) != std::end(poem);
        if (is_poem)
            EXPECT_GE(runs[c], 2) << c.first << "," << c.second << " is redrawn while its row lasts";
        else
            EXPECT_EQ(runs[c], 1) << c.first << "," << c.second << " blocks past its row";
        std::printf("(%2d, %2d) first at %7.3f s, run %d time%s\n", c.first, c.second, first_at_s[c], runs[c],
                    runs[c] == 1 ? "" : "s");
    }
    const pair last{22, 36};
    EXPECT_EQ(runs[last], 1);
    EXPECT_GT(first_at_s[last], 160.0);
    EXPECT_LT(first_at_s[last], 200.0);
}

}  // namespace
