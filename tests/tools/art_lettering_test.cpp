// art_lettering_test.cpp: set text lands where its measured width says, clean or by hand.
#include <gtest/gtest.h>

#include <string>

#include "tools/art/lettering.h"

namespace {

// One parameter per rendering: label names the test instance, while style and text are what gets
// drawn.
struct lettering_case {
    const char* label;
    art::text_style style;
    std::string text;
};
// Printing only the label keeps gtest's messages to the case name instead of a byte dump of the
// struct.
void PrintTo(const lettering_case& c, std::ostream* os) { *os << c.label; }

class CentredText : public ::testing::TestWithParam<lettering_case> {};

TEST_P(CentredText, InkIsCentredAndAsWideAsMeasured) {
    const lettering_case& c = GetParam();
    art::plane ink;
    art::draw_text_centred(ink, c.style, 160.0f, 110.0f, c.text);
    // The ink box starts inverted (left at the width, right at -1), so the first pixel over 0.25
    // sets all four edges; right still -1 means nothing was inked.
    int left = ink.w, right = -1, top = ink.h, bottom = -1;
    for (int y = 0; y < ink.h; ++y)
        for (int x = 0; x < ink.w; ++x)
            if (art::at(ink, x, y) > 0.25f) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no ink";
    const float width = art::text_width(c.style, c.text);
    // Side bearings and a hand's tilt move the ink a little, never by a letter.
    EXPECT_NEAR((left + right + 1) / 2.0f, 160.0f, c.style.size_px * 0.15f);
    // The centre is the midpoint of the inked columns, with right counted inclusively; for the
    // bold case at 40 px, the inked width may differ from text_width by up to 12 px.
    EXPECT_NEAR(static_cast<float>(right - left + 1), width, c.style.size_px * 0.3f);
    // The ink stands on the baseline: mostly above it, within an em.
    EXPECT_LT(bottom, 110 + c.style.size_px * 0.35f);
    // The top must lie within 1.05 em above the baseline at 110; for the 16 px typewriter case,
    // that means top > 93.2.
    EXPECT_GT(top, 110 - c.style.size_px * 1.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, CentredText,
    ::testing::Values(lettering_case{"typewriter", {art::typewriter_font, 16.0f}, "a demo for flumo '99"},
                      lettering_case{"bold", {art::sans_bold_font, 40.0f, 3.0f}, "vorkhulaa"},
                      lettering_case{"hand", {art::hand_font, 30.0f, 1.0f, 1.6f, 0.1f, 0.0f, 5}, "kiitos ja hei hei"},
                      lettering_case{"hand climbing",
                                     {art::hand_light_font, 20.0f, 0.5f, 1.2f, 0.0f, -0.05f, 6},
                                     "kalmarin kaverit"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "hand climbing" becomes
        // "hand_climbing".
        std::string name = info.param.label;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(HandLettering, TheSameSeedWritesTheSameAndAnotherSeedDiffers) {
    art::text_style hand{art::hand_font, 28.0f, 1.0f, 1.5f, 0.0f, 0.0f, 7};
    art::plane a, b, c;
    art::draw_text(a, hand, 20.0f, 100.0f, "tsirp");
    art::draw_text(b, hand, 20.0f, 100.0f, "tsirp");
    // Only the seed changes between b and c; a and b get identical inputs and must match sample
    // for sample.
    hand.seed = 8;
    art::draw_text(c, hand, 20.0f, 100.0f, "tsirp");
    EXPECT_TRUE(a.v == b.v);
    EXPECT_FALSE(a.v == c.v);
}

}  // namespace
