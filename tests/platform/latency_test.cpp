// tests/platform/latency_test.cpp: the window's hand-over-to-screen time, as
// the heard position's look-ahead uses it: the median of the recent pictures.
#include <gtest/gtest.h>

#include <vector>

#include "platform/present_latency.h"

namespace {

// Feeds the samples in order to a fresh present_latency and passes -1 as the guess, so an empty
// list comes back as -1.
platform::microseconds median_after(const std::vector<platform::microseconds>& samples) {
    platform::present_latency l;
    for (platform::microseconds s : samples) platform::latency_add(l, s);
    return platform::latency_median(l, -1);
}

TEST(PresentLatency, TheMedianOfTheRecentPicturesWithoutTheOddSlowOne) {
    struct latency_case {
        const char* what;
        std::vector<platform::microseconds> samples;
        platform::microseconds want;
    };
    // Worked even case: 1000, 4000, 2000, 3000 sorts to 1000..4000, whose middle two give (2000 +
    // 3000) / 2 = 2500.
    const latency_case cases[] = {
        {"none yet: the guess", {}, -1},
        {"one", {9000}, 9000},
        {"an even count: between the middle two", {1000, 4000, 2000, 3000}, 2500},
        {"a picture that waited behind a slow one", {1000, 1100, 30000, 1200, 900}, 1100},
        {"a clock read that raced the present counts as none", {-300, -200, -100}, 0},
        // Sixteen are kept: the first seventeen (at 50 ms) have gone.
        {"only the newest sixteen",
         [] {
             // If the 50 ms samples still counted, the median would sit near 50'000. The kept
             // sixteen, 2000..2015, have middle pair 2007 and 2008, and their mean 2007.5 comes
             // back as 2007.
             std::vector<platform::microseconds> v(17, 50'000);
             for (int i = 0; i < 16; ++i) v.push_back(2000 + i);
             return v;
         }(),
         2007},
    };
    for (const auto& c : cases) EXPECT_EQ(median_after(c.samples), c.want) << c.what;
}

TEST(PresentLatency, ForgettingStartsAfreshFromTheGuess) {
    platform::present_latency l;
    for (int i = 0; i < 20; ++i) platform::latency_add(l, 16'000);
    // Forgetting drops all twenty 16 ms samples, so the median is the caller's guess again until a
    // new sample arrives.
    platform::latency_forget(l);
    EXPECT_EQ(platform::latency_median(l, 7000), 7000);
    platform::latency_add(l, 1200);
    EXPECT_EQ(platform::latency_median(l, 7000), 1200);
}

}  // namespace
