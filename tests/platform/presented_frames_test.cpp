// tests/platform/presented_frames_test.cpp: the display's reports of when
// the window's frames reached the screen, as a compositor sends them: in
// order, some dropped unseen, some never answered, on a clock of its own.
#include <gtest/gtest.h>

#include <vector>

#include "platform/presented_frames.h"

namespace {

using platform::microseconds;

// One step of a fake display: a present asked for (its picture handed over
// at `at`), or the report of the n-th present asked (0-based) at `at`, or
// its drop.
struct step {
    enum { ask, presented, discarded } kind;
    int n;
    microseconds at;
};

struct frames_case {
    const char* what;
    std::vector<step> steps;
    std::vector<microseconds> want_ways;  // every way the reports gave, in order
    int want_reports;
    int want_waiting;
};

TEST(PresentedFrames, EachReportGivesItsPicturesWayFromHandOverToScreen) {
    const frames_case cases[] = {
        {"one present shown at the compositor's repaint",
         {{step::ask, 0, 1000}, {step::presented, 0, 17'500}},
         {16'500},
         1,
         0},
        {"reports in order, each for its own picture",
         {{step::ask, 0, 0}, {step::ask, 1, 14'000}, {step::presented, 0, 16'000}, {step::presented, 1, 33'000}},
         {16'000, 19'000},
         2,
         0},
        {"a present dropped for a newer one: its picture waited until the newer one showed",
         {{step::ask, 0, 0}, {step::ask, 1, 5'000}, {step::discarded, 0, 0}, {step::presented, 1, 20'000}},
         {20'000, 15'000},
         1,
         0},
        {"a compositor that repaints every 31 ms, presents every 14: each repaint shows the last one",
         {{step::ask, 0, 0},
          {step::ask, 1, 14'000},
          {step::discarded, 0, 0},
          {step::ask, 2, 28'000},
          {step::discarded, 1, 0},
          {step::presented, 2, 31'000},
          {step::ask, 3, 42'000},
          {step::ask, 4, 56'000},
          {step::discarded, 3, 0},
          {step::presented, 4, 62'000}},
         {31'000, 17'000, 3'000, 20'000, 6'000},
         2,
         0},
        {"a drop told after its frame was settled counts for nothing",
         {{step::ask, 0, 0}, {step::ask, 1, 5'000}, {step::presented, 1, 20'000}, {step::discarded, 0, 0}},
         {15'000},
         1,
         0},
        {"a report settles the presents asked before it",
         {{step::ask, 0, 0}, {step::ask, 1, 5'000}, {step::ask, 2, 9'000}, {step::presented, 1, 20'000}},
         {15'000},
         1,
         1},
        {"a report that comes twice counts once",
         {{step::ask, 0, 0}, {step::presented, 0, 16'000}, {step::presented, 0, 32'000}},
         {16'000},
         1,
         0},
        {"a time before the hand-over (clocks read apart) is no time at all",
         {{step::ask, 0, 10'000}, {step::presented, 0, 9'990}},
         {0},
         1,
         0},
    };
    for (const auto& c : cases) {
        platform::presented_frames f;
        std::vector<std::uint64_t> ids;
        std::vector<microseconds> ways;
        for (const step& s : c.steps) {
            if (s.kind == step::ask) ids.push_back(platform::frames_ask(f, s.at));
            if (s.kind == step::presented) {
                microseconds got[platform::presented_frames::kept];
                const int n = platform::frames_presented(f, ids.at(s.n), s.at, got);
                ways.insert(ways.end(), got, got + n);
            }
            if (s.kind == step::discarded) platform::frames_discarded(f, ids.at(s.n));
        }
        EXPECT_EQ(ways, c.want_ways) << c.what;
        EXPECT_EQ(f.reports, c.want_reports) << c.what;
        EXPECT_EQ(f.count, c.want_waiting) << c.what;
    }
}

// A compositor that answers nothing (a hidden window) must not make the
// window keep every present it asked about: the oldest are given up, and a
// late answer to one of those counts for nothing.
TEST(PresentedFrames, ADisplayThatNeverAnswersLeavesOnlyTheNewestWaiting) {
    platform::presented_frames f;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 3 * platform::presented_frames::kept; ++i) ids.push_back(platform::frames_ask(f, i * 1000));
    EXPECT_EQ(f.count, platform::presented_frames::kept);
    microseconds ways[platform::presented_frames::kept];
    EXPECT_EQ(platform::frames_presented(f, ids.front(), 100'000, ways), 0);
    ASSERT_EQ(platform::frames_presented(f, ids.back(), 100'000, ways), 1);
    EXPECT_EQ(ways[0], 100'000 - microseconds(ids.size() - 1) * 1000);
    EXPECT_EQ(f.count, 0);
}

// The compositor's clock (CLOCK_MONOTONIC, or another it names) on ours,
// from one reading of both: a time some way before now is that far before
// our now, to the nearest microsecond.
TEST(PresentedFrames, TheDisplaysClockOnOurs) {
    struct clock_case {
        const char* what;
        std::int64_t display_ns, display_now_ns;
        microseconds clock_now_us, want;
    };
    const clock_case cases[] = {
        {"16.7 ms ago", 1'000'000'000'000, 1'000'016'700'000, 50'000, 33'300},
        {"rounded to the nearest microsecond", 2'000'000'000, 2'000'001'499, 10'000, 9'999},
        {"a time just ahead of now (a predicted flip)", 5'000'002'000'000, 5'000'000'000'000, 7'000, 9'000},
        {"rounded either way of now", 3'000'000'600, 3'000'000'000, 100, 101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::display_time_on_clock(c.display_ns, c.display_now_ns, c.clock_now_us), c.want) << c.what;
}

}  // namespace
