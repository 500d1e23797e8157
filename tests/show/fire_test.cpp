// tests/show/fire_test.cpp: the fire scene's base row, hot-spot moves, the
// rise-and-cool pass, and the scene's frames and retraces.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "data.h"
#include "show/fire.h"
#include "tests/show/show_support.h"

namespace {

using namespace show_test;

class Fire : public ::testing::Test {
protected:
    // Every test starts from start_screen with all 320x200 pixels set to 0, so any nonzero pixel
    // outside the rows a function is meant to write shows up as stray output.
    void SetUp() override {
        start_screen();
        clear_bitmap(screen);
    }
};

// Row 199 is the fire's base row, where draw_fire_base_row puts the heat.
int base(int x) { return screen->line[199][x]; }

// Places the hot spots: `spots` first, the rest all at `elsewhere`.
void place(const std::vector<int>& spots, int elsewhere) {
    for (std::size_t i = 0; i < show::fire_hotspot_x.size(); ++i)
        show::fire_hotspot_x[i] = i < spots.size() ? spots[i] : elsewhere;
}

TEST_F(Fire, BaseRowIsTheCappedSumOfClippedTriangles) {
    struct Case {
        const char* name;
        std::vector<int> spots;
        int elsewhere;                            // where the remaining hot spots stand
        std::vector<std::pair<int, int>> expect;  // (x, heat) on the base row
    };
    // Each spot adds a triangle peaking at 20 and falling by 1 per pixel, and the sum is capped at
    // 192. For example, one spot at 100 gives 20 - 10 = 10 at x 90, and ten spots give 200, which
    // is capped to 192, while at x 99 they give 190. A spot at 0 or 319 is cut off at the edge and
    // does not wrap.
    const std::vector<Case> cases = {
        {"one at 100",
         {100},
         300,
         {{79, 0}, {80, 0}, {81, 1}, {90, 10}, {99, 19}, {100, 20}, {101, 19}, {119, 1}, {120, 0}, {279, 0}}},
        {"two at 100", {100, 100}, 300, {{100, 40}, {81, 2}, {119, 2}, {120, 0}}},
        {"nine at 100, not capped", std::vector<int>(9, 100), 300, {{100, 180}, {99, 171}}},
        {"ten at 100, capped", std::vector<int>(10, 100), 300, {{100, 192}, {99, 190}, {98, 180}, {81, 10}}},
        {"all 45 at 300", {}, 300, {{300, 192}, {315, 192}, {316, 180}, {319, 45}, {281, 45}, {280, 0}}},
        {"clipped at 0", {0}, 200, {{0, 20}, {1, 19}, {19, 1}, {20, 0}, {300, 0}, {319, 0}}},
        {"clipped at 319", {319}, 150, {{300, 1}, {318, 19}, {319, 20}, {299, 0}, {0, 0}, {19, 0}}},
    };
    // Without this clear, the previous case's base row would stay in place and break the per-case
    // checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_bitmap(screen);
        place(c.spots, c.elsewhere);
        show::draw_fire_base_row();
        for (auto [x, heat] : c.expect) EXPECT_EQ(base(x), heat) << "x " << x;
        // Only the base row may be written; any other nonzero row fails the case at once.
        for (int y = 0; y < 199; ++y)
            ASSERT_EQ(std::count(screen->line[y], screen->line[y] + 320, 0), 320) << "row " << y;
    }
}

// The step is (r & 7) - 3, so from -3 to +4, and one wrap by 320 brings the result back on screen.
// Worked examples: 1 with r 0 gives -2 + 320 = 318, 318 with r 7 gives 322 - 320 = 2, and
// 0x7fffffff & 7 is 7, so 100 becomes 104.
TEST(FireStep, WrapsOnceOntoTheScreen) {
    start_screen();
    struct Case {
        int x;
        long r;  // a value of random(); only its low three bits count
        int moved;
    };
    for (const Case& c : {Case{1, 0, 318}, Case{318, 7, 2}, Case{0, 3, 0}, Case{2, 0, 319}, Case{316, 7, 0},
                          Case{319, 3, 319}, Case{100, 8, 97}, Case{100, 0x7fffffff, 104}})
        EXPECT_EQ(show::step_hotspot(c.x, c.r), c.moved) << c.x << " with " << c.r;
}

// Each hot spot moves by the step the C library's sequence gives it, in
// hot-spot order. Starting every spot at an edge makes every move a wrap.
TEST_F(Fire, HotSpotsMoveByTheLibrarySequenceAndWrap) {
    constexpr unsigned seed = 7;
    // The test draws one random() value per hot spot here. It then reseeds with the same seed, so
    // draw_fire_base_row sees the same values in the same order.
    srandom(seed);
    std::vector<long> r(show::fire_hot_spots);
    for (long& v : r) v = random();
    std::vector<int> start(r.size()), want(r.size());
    bool saw_minus_three = false, saw_plus_four = false;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const int step = static_cast<int>(r[i] & 7) - 3;
        saw_minus_three |= step == -3;
        saw_plus_four |= step == 4;
        // Starting points sit at an edge so the moves test the wrap: a -3 step starts at 1, a +4
        // step starts at 318, other negative steps start at 0, and the rest start at 319.
        start[i] = step == -3 ? 1 : step == 4 ? 318 : step < 0 ? 0 : 319;
        int h = start[i] + step;
        want[i] = h < 0 ? h + 320 : h >= 320 ? h - 320 : h;
    }
    ASSERT_TRUE(saw_minus_three && saw_plus_four) << "pick another seed";

    srandom(seed);
    // start has one entry per fire_hot_spots, so elsewhere (0) only fills spots past that count.
    place(start, 0);
    show::draw_fire_base_row();
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(show::fire_hotspot_x[i], want[i]) << "hot spot " << i << " from " << start[i];
    // 1 - 3 is 318 and 318 + 4 is 2.
    EXPECT_NE(std::find(want.begin(), want.end(), 318), want.end());
    EXPECT_NE(std::find(want.begin(), want.end(), 2), want.end());
}

TEST_F(Fire, RiseAndCoolMovesRowsUpByOneAndCoolsEachByOne) {
    fill_pattern(screen);
    // The heats cover the floor (0 and 1), both sides of 192, and 255. The (x + y) % 6 index
    // shifts by one each row, so every row holds every value.
    const int heats[] = {0, 1, 2, 191, 192, 255};
    for (int y = 64; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen->line[y][x] = static_cast<unsigned char>(heats[(x + y) % 6]);
    std::vector<unsigned char> before(320 * 200);
    for (int y = 0; y < 200; ++y) std::copy_n(screen->line[y], 320, before.begin() + y * 320);

    std::int32_t counter = 5;
    // The counter grows by one per row the pass moves, and rows 64 to 198 are 135 rows.
    show::rise_and_cool(counter);
    EXPECT_EQ(counter, 5 + 135);

    auto old = [&](int x, int y) { return int{before[y * 320 + x]}; };
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int want = old(x, y);  // rows 0-63 and the base row are not written
            if (y >= 64 && y <= 198) want = std::max(old(x, y + 1) - 1, 0);
            wrong += screen->line[y][x] != want;
        }
    EXPECT_EQ(wrong, 0);
    // The named values: 0 stays 0 (never wraps to 255), 1 becomes 0, 192 becomes 191.
    for (auto [from, to] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{192, 191}}) {
        int x = 0;
        while (old(x, 65) != from) ++x;
        EXPECT_EQ(screen->line[64][x], to) << "from " << from;
    }
}

// Each frame moves 135 rows, so 297 frames return 297 * 135.
TEST_F(Fire, FlameLoopRuns297FramesOneRetraceEachAndKeepsTheTopBlack) {
    int frames_with_top_written = 0;
    on_retrace = [&] {
        for (int y = 0; y < 64; ++y)
            if (std::count(screen->line[y], screen->line[y] + 320, 0) != 320) {
                ++frames_with_top_written;
                return;
            }
    };
    const std::uint32_t before = retraces();
    const std::int32_t rows = show::run_flame_frames();
    // The hook captures locals of this test, so it is cleared before they go out of scope.
    on_retrace = nullptr;
    EXPECT_EQ(rows, 297 * 135);
    EXPECT_EQ(retraces() - before, 297u);
    EXPECT_EQ(frames_with_top_written, 0);
}

// The whole scene on the fixture datafile: IMG5 under PAL1 faded in, then
// FIRE and the flames, every one of them on a cleared screen.
TEST_F(Fire, SceneShowsThePictureThenFlamesFromACleanScreen) {
    // A screen that is not cleared by the scene would keep this pattern, and the hashes compared
    // against the cleared screen would then differ.
    fill_pattern(screen);
    std::vector<std::uint64_t> palette_at;
    std::vector<std::uint64_t> screen_at;
    bool first_frame_checked = false;
    on_retrace = [&] {
        PALETTE p;
        get_palette(p);
        palette_at.push_back(palette_hash(p));
        screen_at.push_back(bitmap_hash(screen));
        // Index 17 is the first flame frame: one retrace for PAL1 on the cleared screen, 15 for
        // the fade-in, one for the FIRE palette, and then the flame frame itself.
        if (palette_at.size() == 1 + 15 + 1 + 1) {  // the first flame frame
            first_frame_checked = true;
            // After one rise, row 198 is the base row cooled by 1, and every row above it is still
            // black.
            for (int x = 0; x < 320; ++x) EXPECT_EQ(screen->line[198][x], std::max(screen->line[199][x] - 1, 0)) << x;
            for (int y = 0; y < 198; ++y)
                EXPECT_EQ(std::count(screen->line[y], screen->line[y] + 320, 0), 320) << "row " << y;
            EXPECT_GT(std::count_if(screen->line[199], screen->line[199] + 320, [](int v) { return v > 0; }), 0);
        }
    };
    show::run_fire_scene();
    on_retrace = nullptr;

    const RGB* pal1 = static_cast<RGB*>(assets[PAL1].dat);
    const RGB* fire = static_cast<RGB*>(assets[FIRE].dat);
    BITMAP* cleared = create_bitmap_ex(8, 320, 200);
    clear_bitmap(cleared);
    BITMAP* img5 = static_cast<BITMAP*>(assets[IMG5].dat);

    // The retrace count is 1 + 15 + 1 + 297 = 314 in all, one per recorded palette.
    ASSERT_EQ(palette_at.size(), 1u + 15 + 1 + 297);
    EXPECT_EQ(palette_at[0], palette_hash(pal1));  // set_palette(PAL1) on the cleared screen
    EXPECT_EQ(screen_at[0], bitmap_hash(cleared));
    for (int i = 1; i <= 15; ++i)  // the fade-in shows IMG5
        EXPECT_EQ(screen_at[i], bitmap_hash(img5)) << i;
    EXPECT_EQ(palette_at[15], palette_hash(pal1));  // the fade ends on PAL1
    EXPECT_EQ(palette_at[16], palette_hash(fire));
    EXPECT_EQ(screen_at[16], bitmap_hash(img5));
    for (std::size_t i = 17; i < palette_at.size(); ++i) ASSERT_EQ(palette_at[i], palette_hash(fire)) << i;
    EXPECT_TRUE(first_frame_checked);
    // After 297 rounds of moves, every hot spot still lies within 0 to 319.
    for (std::int32_t x : show::fire_hotspot_x) {
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 320);
    }
    // img5 belongs to the loaded assets and is not destroyed here; only the bitmap made in this
    // test is.
    destroy_bitmap(cleared);
}

}  // namespace
