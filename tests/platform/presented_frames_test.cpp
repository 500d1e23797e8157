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

// XWayland's count of the window's frames: a present shows at the second
// count that comes after it was handed over (the first lets XWayland commit
// it, the second is the repaint that shows it); from XWayland 23.1 on, at the
// first.
TEST(PresentedFrames, UnderACountEachPresentShowsAtTheFirstOrSecondCountAfterIt) {
    struct event {
        enum { handed, came } kind;
        std::uint32_t id;    // handed: the present
        std::int64_t count;  // came
        std::int64_t at;     // handed or came at, microseconds
        int room;            // came: how many may be taken
    };
    struct counts_case {
        const char* what;
        std::vector<event> events;
        std::vector<std::uint32_t> want_shown;  // in order, over every count that came
        int want_held;
        int counts_to_show = 2;  // XWayland before 23.1; 1 from then on
    };
    const int kept = platform::counted_presents::kept;
    std::vector<event> overflow;
    for (int i = 1; i <= kept + 1; ++i) overflow.push_back({event::handed, std::uint32_t(i), 0, 100 + i, 0});
    overflow.push_back({event::came, 0, 6, 200, kept + 1});
    overflow.push_back({event::came, 0, 7, 300, kept + 1});
    std::vector<std::uint32_t> all_but_first;
    for (int i = 2; i <= kept + 1; ++i) all_but_first.push_back(std::uint32_t(i));
    const counts_case cases[] = {
        {"the first count after it commits it, the second shows it",
         {{event::handed, 1, 0, 100, 0}, {event::came, 0, 5, 110, 8}, {event::came, 0, 6, 120, 8}},
         {1},
         0},
        {"a count from before it was handed is not one of its two",
         {{event::handed, 1, 0, 100, 0},
          {event::came, 0, 5, 90, 8},
          {event::came, 0, 6, 110, 8},
          {event::came, 0, 7, 120, 8}},
         {1},
         0},
        {"an answer at the count already seen is no news",
         {{event::handed, 1, 0, 100, 0},
          {event::came, 0, 5, 110, 8},
          {event::came, 0, 5, 110, 8},
          {event::came, 0, 4, 105, 8}},
         {},
         1},
        {"presents handed between the same counts show together",
         {{event::handed, 1, 0, 100, 0},
          {event::handed, 2, 0, 104, 0},
          {event::came, 0, 5, 110, 8},
          {event::came, 0, 6, 120, 8}},
         {1, 2},
         0},
        {"handed one count apart, each shows one count later",
         {{event::handed, 1, 0, 100, 0},
          {event::came, 0, 5, 110, 8},
          {event::handed, 2, 0, 112, 0},
          {event::came, 0, 6, 120, 8},
          {event::came, 0, 7, 130, 8}},
         {1, 2},
         0},
        {"with too little room the rest go at the next call",
         {{event::handed, 1, 0, 100, 0},
          {event::handed, 2, 0, 101, 0},
          {event::handed, 3, 0, 102, 0},
          {event::came, 0, 5, 110, 8},
          {event::came, 0, 6, 120, 2},
          {event::came, 0, 6, 120, 8}},
         {1, 2, 3},
         0},
        {"with every place taken the oldest is given up", overflow, all_but_first, 0},
        {"where content goes on at once, the first count after it shows it",
         {{event::handed, 1, 0, 100, 0}, {event::came, 0, 5, 110, 8}, {event::came, 0, 6, 120, 8}},
         {1},
         0,
         1},
        {"where content goes on at once, a count from before it is still not its",
         {{event::handed, 1, 0, 100, 0},
          {event::came, 0, 5, 90, 8},
          {event::handed, 2, 0, 115, 0},
          {event::came, 0, 6, 110, 8},
          {event::came, 0, 7, 120, 8}},
         {1, 2},
         0,
         1},
    };
    for (const auto& c : cases) {
        platform::counted_presents counted;
        counted.counts_to_show = c.counts_to_show;
        std::vector<std::uint32_t> shown;
        for (const event& e : c.events) {
            if (e.kind == event::handed) {
                platform::counts_hold(counted, e.id, e.at);
            } else {
                std::vector<std::uint32_t> ids(std::size_t(e.room) + 1);
                const int n = platform::counts_came(counted, e.count, e.at, ids.data(), e.room);
                shown.insert(shown.end(), ids.begin(), ids.begin() + n);
            }
        }
        EXPECT_EQ(shown, c.want_shown) << c.what;
        EXPECT_EQ(counted.held_count, c.want_held) << c.what;
    }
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
