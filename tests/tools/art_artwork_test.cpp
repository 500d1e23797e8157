// art_artwork_test.cpp: every generated picture keeps to the index range its palette was
// built for, the photograph's palettes put their shadows low, and the output is repeatable.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tools/art/artwork.h"

namespace {

const artwork& made() {
    static const artwork a = make_artwork();
    return a;
}

// By a plain pointer rather than a std::string: GCC 14 takes a reference
// returned from a function given a temporary string for one into that string.
const art_picture& picture(const char* name) {
    for (const auto& p : made().pictures)
        if (p.name == name) return p;
    throw std::runtime_error(std::string("no picture ") + name);
}

const art_palette& palette(const char* name) {
    for (const auto& p : made().palettes)
        if (p.name == name) return p;
    throw std::runtime_error(std::string("no palette ") + name);
}

TEST(Artwork, ThirteenPicturesOfTheScreenSizeAndTwelvePalettesUnderDistinctNames) {
    std::set<std::string> names;
    for (const auto& p : made().pictures) {
        EXPECT_EQ(p.pixels.size(), 320u * 200u) << p.name;
        names.insert(p.name);
    }
    for (const auto& p : made().palettes) {
        for (unsigned char c : p.rgb) ASSERT_LE(c, 63) << p.name;
        names.insert(p.name);
    }
    EXPECT_EQ(made().pictures.size(), 13u);
    EXPECT_EQ(made().palettes.size(), 12u);
    EXPECT_EQ(names.size(), 25u);
}

TEST(Artwork, TwoRunsGiveTheSameBytes) {
    const artwork again = make_artwork();
    ASSERT_EQ(again.pictures.size(), made().pictures.size());
    for (size_t i = 0; i < again.pictures.size(); ++i) {
        EXPECT_EQ(again.pictures[i].name, made().pictures[i].name);
        EXPECT_TRUE(again.pictures[i].pixels == made().pictures[i].pixels) << again.pictures[i].name;
    }
    ASSERT_EQ(again.palettes.size(), made().palettes.size());
    for (size_t i = 0; i < again.palettes.size(); ++i)
        EXPECT_TRUE(again.palettes[i].rgb == made().palettes[i].rgb) << again.palettes[i].name;
}

struct range_rule {
    const char* picture;
    int lowest, highest;      // indices the picture may use
    int first_row, last_row;  // rows that may hold anything but colour 0
    size_t most_colours;
    bool must_fill_range_ends;  // not just allowed: lowest and highest both appear
};
void PrintTo(const range_rule& r, std::ostream* os) { *os << r.picture; }

class PictureRange : public ::testing::TestWithParam<range_rule> {};

TEST_P(PictureRange, StaysInsideItsIndicesAndRows) {
    const range_rule& r = GetParam();
    const auto& px = picture(r.picture).pixels;
    std::set<int> used;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int i = px[static_cast<size_t>(y) * 320 + x];
            used.insert(i);
            ASSERT_GE(i, r.lowest) << r.picture << " at " << x << "," << y;
            ASSERT_LE(i, r.highest) << r.picture << " at " << x << "," << y;
            if (y < r.first_row || y > r.last_row) {
                ASSERT_EQ(i, 0) << r.picture << " at " << x << "," << y;
            }
        }
    EXPECT_LE(used.size(), r.most_colours) << r.picture;
    EXPECT_GT(used.size(), 2u) << r.picture << " is nearly blank";
    if (r.must_fill_range_ends) {
        EXPECT_TRUE(used.count(r.lowest)) << r.picture;
        EXPECT_TRUE(used.count(r.highest)) << r.picture;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, PictureRange,
                         ::testing::Values(
                             // The logo card leaves rows 0..132 to the captions and keeps to the first 73 entries.
                             range_rule{"IMG3", 0, 72, 133, 198, 73, false},
                             // The fire's words: six colours at most, within 0..49, only in rows 2..107.
                             range_rule{"IMG5", 0, 49, 2, 107, 6, true},
                             // The photograph leaves entries 0 and 255 of PAL4 to the poem.
                             range_rule{"IMG4", 1, 254, 0, 199, 254, false},
                             range_rule{"IIMG1", 1, 254, 0, 199, 254, false},
                             range_rule{"IIMG2", 1, 254, 0, 199, 254, false},
                             range_rule{"IIMG4", 1, 254, 0, 199, 254, false}),
                         [](const auto& info) { return std::string(info.param.picture); });

float luminance_of(const art_palette& p, int i) {
    return 0.299f * p.rgb[i * 3] + 0.587f * p.rgb[i * 3 + 1] + 0.114f * p.rgb[i * 3 + 2];
}

TEST(Artwork, PhotographPalettesHoldTheirDarkerTonesInTheEntriesAFlashFadesFirst) {
    for (const char* name : {"PAL4", "IPAL1", "IPAL2", "IPAL4"}) {
        const art_palette& p = palette(name);
        float brightest_low = 0.0f, darkest_high = 1e9f;
        for (int i = 1; i <= 63; ++i) brightest_low = std::max(brightest_low, luminance_of(p, i));
        for (int i = 64; i <= 254; ++i) darkest_high = std::min(darkest_high, luminance_of(p, i));
        EXPECT_LE(brightest_low, darkest_high) << name;
    }
}

TEST(Artwork, DimPhotographPaletteNeverExceedsForty) {
    const art_palette& p = palette("IPAL4");
    EXPECT_LE(*std::max_element(p.rgb.begin(), p.rgb.end()), 40);
}

TEST(Artwork, OneSceneUnderEveryColouring) {
    // The same photograph: where the natural picture is darkest, so is the grey one.
    const auto& natural = picture("IMG4").pixels;
    const auto& greys = picture("IIMG3").pixels;
    const art_palette& pal4 = palette("PAL4");
    double agree = 0, total = 0;
    for (size_t i = 0; i + 1 < natural.size(); i += 7) {
        const size_t j = (i + 3217) % natural.size();
        const float a = luminance_of(pal4, natural[i]) - luminance_of(pal4, natural[j]);
        const int b = greys[i] / 4 - greys[j] / 4;
        if (std::abs(a) < 6.0f) continue;  // too close to call after dithering
        total += 1;
        if ((a > 0) == (b > 0)) agree += 1;
    }
    EXPECT_GT(agree / total, 0.95);
}

}  // namespace
