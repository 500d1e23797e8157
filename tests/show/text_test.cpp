// tests/show/text_test.cpp: captions and poem lines paint exactly their band
// of opaque cells, centred on x 160; erase_row paints x 16 ... 303.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "assets/assets.h"
#include "data.h"
#include "show/text.h"
#include "tests/show/show_support.h"

namespace {

using namespace show_test;

// What a line drawn at y should leave at (x, y'): the cell pixel for points in
// the band, the untouched pattern elsewhere. -1 when the cell pixel is ink or
// paper but the font's glyphs are not known here.
struct band {
    int x0, width, y;
    bool contains(int x, int yy) const { return x >= x0 && x < x0 + width && yy >= y && yy < y + font_height; }
};

// Expected colour of every band pixel from the test font's own glyphs.
int expected_in_band(const std::string& text, const band& b, int x, int yy) {
    int cell_x = b.x0;
    for (unsigned char c : text) {
        const int w = test_glyph_width(c);
        if (x < cell_x + w) return test_glyph_ink(c, x - cell_x, yy - b.y) ? 255 : 0;
        cell_x += w;
    }
    return -1;
}

int test_font_width(const std::string& text) {
    int w = 0;
    for (unsigned char c : text) w += test_glyph_width(c);
    return w;
}

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        start_screen();
        fill_pattern(screen);
    }
};

TEST(TestFont, WidthsAgreeWithAllegro) {
    start_screen();
    FONT* f = static_cast<FONT*>(assets[FONTTI].dat);
    for (const char* s : {"ZRM - vorkhulaa !", "a", "VeRe", "  "})
        EXPECT_EQ(text_length(f, s), test_font_width(s)) << s;
}

TEST_F(Text, CaptionPaintsItsWholeBandAndNothingElse) {
    struct Case {
        const char* text;
        int y;
    };
    // "a" is an odd width: the left edge is 160 - floor(W / 2).
    for (const Case& c :
         {Case{"ZRM - vorkhulaa !", 30}, Case{"vErE", 40}, Case{"a", 171}, Case{"heittelen kivea", 0}}) {
        SCOPED_TRACE(c.text);
        fill_pattern(screen);
        show::draw_caption(c.text, c.y);
        const int w = test_font_width(c.text);
        const band b{160 - w / 2, w, c.y};
        int mismatches = 0, ink = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const int want = b.contains(x, y) ? expected_in_band(c.text, b, x, y) : pattern_at(x, y);
                mismatches += screen->line[y][x] != want;
                ink += b.contains(x, y) && want == 255;
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(ink, 0);
    }
}

TEST_F(Text, EraseRowPaintsColourZeroFrom16To303) {
    for (int y0 : {0, 26, 52, 171}) {
        SCOPED_TRACE(y0);
        fill_pattern(screen);
        show::erase_row(y0);
        int mismatches = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool in_block = x >= 16 && x <= 303 && y >= y0 && y < y0 + 29;
                mismatches += screen->line[y][x] != (in_block ? 0 : pattern_at(x, y));
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(Text, EraseRowRemovesTheWidestLineDrawnAtItsRow) {
    show::draw_caption("mutta eihan niita kukaan nae", 52);
    show::erase_row(52);
    for (int y = 52; y < 52 + 29; ++y)
        for (int x = 16; x <= 303; ++x) ASSERT_EQ(screen->line[y][x], 0) << x << "," << y;
}

TEST_F(Text, DrawingALineTwiceLeavesTheScreenOfOneDrawing) {
    show::draw_caption("jarvenrannassa suihkii piruja", 26);
    const auto once = bitmap_hash(screen);
    show::draw_caption("jarvenrannassa suihkii piruja", 26);
    EXPECT_EQ(bitmap_hash(screen), once);
}

// The same layout with the show's own font, when the datafile has been built.
TEST(RealFont, PoemLinesAndTheErasingLineSitWhereTheirWidthsSay) {
    start_screen();
    const std::filesystem::path path = DZD_DATAFILE_PATH;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no datafile at " << path;
    DATAFILE* real = load_datafile(path.c_str());
    ASSERT_NE(real, nullptr);
    DATAFILE* const saved = assets;
    assets = real;

    struct Case {
        const char* text;
        int y;
        int width;
    };
    for (const Case& c :
         {Case{"ajatukset pitavat elamaa", 0, 235}, Case{"mutta eihan niita kukaan nae", 52, 286},
          Case{"heittelen kivea", 0, 142}, Case{"                                                ", 26, 288}}) {
        SCOPED_TRACE(c.text);
        fill_pattern(screen);
        show::draw_caption(c.text, c.y);
        const band b{160 - c.width / 2, c.width, c.y};
        int outside = 0, not_ink_or_paper = 0, ink = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const int v = screen->line[y][x];
                if (!b.contains(x, y))
                    outside += v != pattern_at(x, y);
                else {
                    not_ink_or_paper += v != 0 && v != 255;
                    ink += v == 255;
                }
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(not_ink_or_paper, 0);
        EXPECT_EQ(ink > 0, c.text[0] != ' ');
    }
    assets = saved;
    unload_datafile(real);
}

}  // namespace
