// art_quantise_test.cpp: the quantiser keeps to its range of entries and orders the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tools/art/quantise.h"

namespace {

art::rgb_image filled(int w, int h, const std::vector<art::rgb>& colours) {
    art::rgb_image img;
    img.w = w;
    img.h = h;
    img.c.assign(static_cast<size_t>(w) * h, {0, 0, 0});
    for (size_t i = 0; i < img.c.size(); ++i) img.c[i] = colours[i % colours.size()];
    return img;
}

// Entries outside 10..20 match the image exactly; inside they are greys only, so any
// search that strays outside its range would pick the exact matches instead.
art::palette_rgb decoy_palette() {
    art::palette_rgb p{};
    for (int i = 0; i < 256; ++i) art::set_entry(p, i, 63, 0, 0);
    art::set_entry(p, 0, 0, 0, 63);
    for (int i = 10; i <= 20; ++i) art::set_entry(p, i, (i - 10) * 6, (i - 10) * 6, (i - 10) * 6);
    art::set_entry(p, 15, 40, 10, 10);  // the reddest entry inside the range
    return p;
}

struct range_case {
    float diffusion;
};
void PrintTo(const range_case& c, std::ostream* os) { *os << "diffusion " << c.diffusion; }

class MapToPalette : public ::testing::TestWithParam<range_case> {};

TEST_P(MapToPalette, NeverLeavesItsRangeAndPicksTheNearestInside) {
    const art::rgb_image img = filled(37, 23, {{1, 0, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}});
    const auto out = art::map_to_palette(img, decoy_palette(), 10, 20, GetParam().diffusion);
    ASSERT_EQ(out.size(), img.c.size());
    for (unsigned char i : out) {
        EXPECT_GE(i, 10);
        EXPECT_LE(i, 20);
    }
    if (GetParam().diffusion == 0.0f) {
        EXPECT_EQ(out[0], 15);  // pure red: the reddish entry, not a grey
        EXPECT_EQ(out[3], 20);  // white: the brightest grey
    }
}

INSTANTIATE_TEST_SUITE_P(Diffusion, MapToPalette,
                         ::testing::Values(range_case{0.0f}, range_case{0.75f}, range_case{1.0f}));

TEST(MapToPalette, ErrorDiffusionMixesTwoEntriesToAnInBetweenTone) {
    // Mid grey between two entries: plain mapping gives one entry; diffusion alternates.
    art::palette_rgb p{};
    art::set_entry(p, 1, 20, 20, 20);
    art::set_entry(p, 2, 40, 40, 40);
    const art::rgb_image img = filled(40, 40, {{30.0f / 63, 30.0f / 63, 30.0f / 63}});
    const auto plain = art::map_to_palette(img, p, 1, 2, 0.0f);
    const auto diffused = art::map_to_palette(img, p, 1, 2, 1.0f);
    EXPECT_EQ(std::set<unsigned char>(plain.begin(), plain.end()).size(), 1u);
    const auto twos = std::count(diffused.begin(), diffused.end(), 2);
    EXPECT_NEAR(static_cast<double>(twos) / diffused.size(), 0.5, 0.05);
}

TEST(PlaceColours, DarkestFirstAndSpreadOverTheRange) {
    art::palette_rgb p{};
    for (int i = 0; i < 256; ++i) art::set_entry(p, i, 1, 2, 3);
    const std::vector<art::rgb> colours = {{1, 1, 1}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 1}};
    art::place_colours(p, colours, 1, 254);

    // Untouched outside the range.
    EXPECT_EQ(art::entry_colour(p, 0), art::entry_colour(p, 255));
    EXPECT_EQ(p[0], 1);
    // Every entry inside is one of the colours, luminance never falling as the index grows.
    float previous = -1.0f;
    for (int i = 1; i <= 254; ++i) {
        const float l = art::luminance(art::entry_colour(p, i));
        EXPECT_GE(l, previous) << "entry " << i;
        previous = l;
    }
    // The darkest at the bottom, the brightest at the top, the others in between.
    EXPECT_EQ(art::entry_colour(p, 1), (art::rgb{0, 0, 0}));
    EXPECT_EQ(art::entry_colour(p, 254), (art::rgb{1, 1, 1}));
    // Four colours, four equal runs: the darkest fills the low quarter that a flash's
    // first fade (entries 0..63) takes, the next starts just above it.
    std::vector<int> run_lengths(1, 1);
    for (int i = 2; i <= 254; ++i) {
        if (art::entry_colour(p, i) == art::entry_colour(p, i - 1))
            ++run_lengths.back();
        else
            run_lengths.push_back(1);
    }
    ASSERT_EQ(run_lengths.size(), 4u);
    for (int len : run_lengths) EXPECT_NEAR(len, 63.5, 0.5);
    EXPECT_EQ(art::entry_colour(p, 63), (art::rgb{0, 0, 0}));
    EXPECT_EQ(art::entry_colour(p, 66), (art::rgb{0, 0, 1}));
}

TEST(ChooseColours, KeepsTheFewColoursOfAFlatImageExactly) {
    const std::vector<art::rgb> three = {{10.0f / 63, 0, 0}, {0, 50.0f / 63, 0}, {0, 0, 63.0f / 63}};
    const auto chosen = art::choose_colours(filled(16, 16, three), 8);
    ASSERT_EQ(chosen.size(), 3u);
    for (const art::rgb& want : three) {
        const bool found = std::any_of(chosen.begin(), chosen.end(), [&](const art::rgb& c) {
            return std::abs(c[0] - want[0]) < 1e-4f && std::abs(c[1] - want[1]) < 1e-4f &&
                   std::abs(c[2] - want[2]) < 1e-4f;
        });
        EXPECT_TRUE(found);
    }
}

TEST(ChooseColours, GivesTheCountAskedForWhenTheImageHasMore) {
    std::vector<art::rgb> ramp;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; j += 4) ramp.push_back({i / 63.0f, j / 63.0f, 0.5f});
    const auto chosen = art::choose_colours(filled(64, 16, ramp), 40);
    EXPECT_EQ(chosen.size(), 40u);
    EXPECT_EQ(std::set<art::rgb>(chosen.begin(), chosen.end()).size(), 40u);
}

}  // namespace
