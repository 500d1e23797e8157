// tests/platform/window_test.cpp: the real window under X (a private Xvfb
// when no display is set). What the window shows is read back from the X
// server: the picture under its palette (c*255/63), the 4:3 picture rect with
// black bars for a table of window sizes, the sharp enlargement pixel by
// pixel (GL's and the CPU's alike), and the keys the window gives.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/allegro_vga.h"
#include "platform/conio.h"
#include "platform/retrace.h"
#include "platform/picture_convert.h"
#include "platform/scale.h"
#include "tests/support/x11_grab.h"

namespace {

constexpr int wait_ms = 10000;  // generous: a loaded machine may be slow, never wrong

struct rect {
    int x, y, w, h;
    bool operator==(const rect&) const = default;
};

std::ostream& operator<<(std::ostream& o, const rect& r) { return o << r.w << "x" << r.h << "+" << r.x << "+" << r.y; }

// Four blocks of known colours; index 0 (never drawn) is not black either, so
// the picture's extent can be found in the window.
const int block_rgb[4][3] = {{63, 0, 0}, {10, 20, 30}, {0, 63, 31}, {50, 7, 63}};

void draw_known_picture() {
    PALETTE p;
    for (auto& c : p) c.r = c.g = c.b = 20;
    for (int i = 0; i < 4; ++i) {
        p[1 + i].r = block_rgb[i][0];
        p[1 + i].g = block_rgb[i][1];
        p[1 + i].b = block_rgb[i][2];
    }
    rectfill(screen, 0, 0, 159, 99, 1);
    rectfill(screen, 160, 0, 319, 99, 2);
    rectfill(screen, 0, 100, 159, 199, 3);
    rectfill(screen, 160, 100, 319, 199, 4);
    set_palette(p);
}

// The extent of everything that is not black.
rect lit_extent(const test_support::rgb_image& img) {
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            if (p[0] | p[1] | p[2]) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    return x1 < 0 ? rect{0, 0, 0, 0} : rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void xdotool(const std::string& args) {
    const std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef WINDOW_RENDER_DRIVER
        setenv("SDL_RENDER_DRIVER", WINDOW_RENDER_DRIVER, 1);  // a renderer, not our CPU scaling
#endif
        ASSERT_EQ(platform::start_allegro(), 0);
        ASSERT_EQ(set_gfx_mode(GFX_VGA, 320, 200, 0, 0), 0) << allegro_error;
        window = test_support::find_window("Doridaduzadi", wait_ms);
        ASSERT_NE(window, 0ul) << "no window titled Doridaduzadi";
        draw_known_picture();
    }
    static void TearDownTestSuite() { allegro_exit(); }
    static unsigned long window;
};
unsigned long Window::window = 0;

// What is wrong with the window's picture: its extent, or a block's colour
// at its middle (exact there: c*255/63). Empty when all is right.
std::string picture_faults(const test_support::rgb_image& img, const rect& picture) {
    const rect seen = lit_extent(img);
    if (!(seen == picture)) {
        std::ostringstream o;
        o << "picture at " << seen << ", not " << picture;
        return o.str();
    }
    for (int i = 0; i < 4; ++i) {
        const int x = picture.x + picture.w * (1 + 2 * (i % 2)) / 4;
        const int y = picture.y + picture.h * (1 + 2 * (i / 2)) / 4;
        const std::uint8_t* p = img.at(x, y);
        for (int k = 0; k < 3; ++k) {
            if (p[k] != block_rgb[i][k] * 255 / 63) {
                std::ostringstream o;
                o << "block " << i << " at " << x << "," << y << ": component " << k << " is " << int(p[k]) << ", not "
                  << block_rgb[i][k] * 255 / 63;
                return o.str();
            }
        }
    }
    return "";
}

TEST_F(Window, ShowsThePictureUnderItsPaletteWithBlackBarsForEachSize) {
    struct size_case {
        int width, height;
        rect picture;
    };
    const size_case cases[] = {
        {960, 720, {0, 0, 960, 720}},     // the first size: 3x at 4:3, no bars
        {1280, 720, {160, 0, 960, 720}},  // wide: bars left and right
        {640, 800, {0, 160, 640, 480}},   // tall: bars above and below
        {320, 200, {27, 0, 266, 200}},    // the bare VGA size, shown at 4:3
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test_support::resize_window(window, c.width, c.height, wait_ms)) << c.width << "x" << c.height;
        // The bars are black to the edge: the extent finds nothing lit outside
        // the picture. Retraces pass until the window shows it all, or the
        // (generous) time is up; a fault stays and is reported.
        std::string faults = "no grab";
        for (int waited = 0; waited < wait_ms && !faults.empty(); waited += 20) {
            platform::delay(20);
            test_support::rgb_image img;
            if (test_support::grab_window(window, img) && img.width == c.width && img.height == c.height)
                faults = picture_faults(img, c.picture);
        }
        EXPECT_EQ(faults, "") << "window " << c.width << "x" << c.height;
    }
    ASSERT_TRUE(test_support::resize_window(window, 960, 720, wait_ms));
}

// A picture of fine detail: one-pixel lines and dots in every colour next to
// every other, so that a blurred or shifted enlargement shows everywhere.
void draw_fine_picture(PALETTE p) {
    for (int c = 0; c < PAL_SIZE; ++c) {
        p[c].r = (c * 5) & 63;
        p[c].g = (c * 11 + 20) & 63;
        p[c].b = (c * 3 + 40) & 63;
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) putpixel(screen, x, y, (x * 7 + y * 13 + (x ^ y)) & 255);
    set_palette(p);
}

// How far the window's picture is from the CPU scaler's at the same size:
// the largest difference of a component where the scaler copies a source
// pixel alone (its block's inside, which a crisp enlargement keeps exact)
// and where it blends two (where blocks meet).
struct picture_distance {
    int inside = 0;
    int blends = 0;
};

picture_distance distance_from_scaler(const test_support::rgb_image& img, const rect& r, const PALETTE p) {
    std::uint8_t palette[256][3];
    for (int c = 0; c < 256; ++c) {
        palette[c][0] = p[c].r;
        palette[c][1] = p[c].g;
        palette[c][2] = p[c].b;
    }
    std::uint32_t rgb[256];
    platform::widen_palette(palette, rgb);
    std::vector<std::uint8_t> pixels(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = std::uint8_t(getpixel(screen, x, y));
    platform::scale_plan plan;
    platform::plan_sharp_bilinear(plan, r.w, r.h);
    std::vector<std::uint32_t> want(std::size_t(r.w) * r.h);
    platform::scale_sharp_bilinear(plan, pixels.data(), rgb, want.data(), r.w);
    picture_distance d;
    for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) {
            const std::uint32_t w = want[std::size_t(y) * r.w + x];
            const std::uint8_t* got = img.at(r.x + x, r.y + y);
            const int want_rgb[3] = {int(w >> 16 & 255), int(w >> 8 & 255), int(w & 255)};
            int& worst = plan.columns[x].weight == 0 && plan.rows[y].weight == 0 ? d.inside : d.blends;
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(got[k]) - want_rgb[k]));
        }
    }
    return d;
}

// The enlargement is the sharp bilinear one at every size, whole factors or
// not: each source pixel an equal block, exact inside, blended with its
// neighbour only where two blocks meet. Our CPU scaler is that by
// construction (scale_test.cpp); GL's two passes (nearest pixel into a
// larger texture, then linear) must come out the same, give or take the
// rounding of GL's linear filter at the blends.
TEST_F(Window, TheEnlargementIsSharpAndTheSameOnGlAsOnTheCpu) {
#ifdef WINDOW_RENDER_DRIVER
    const int blend_tolerance = 4;  // GL filters with weights of its own precision
#else
    const int blend_tolerance = 0;
#endif
    PALETTE p;
    draw_fine_picture(p);
    struct size_case {
        int width, height;
        rect picture;
    };
    const size_case cases[] = {
        {960, 720, {0, 0, 960, 720}},    // 3 x 3.6
        {1000, 750, {0, 0, 1000, 750}},  // no whole factor either way
        {640, 480, {0, 0, 640, 480}},    // 2 x 2.4
        {1280, 960, {0, 0, 1280, 960}},  // 4 x 4.8
        {700, 800, {0, 137, 700, 525}},  // bars above and below
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test_support::resize_window(window, c.width, c.height, wait_ms)) << c.width << "x" << c.height;
        picture_distance d{255, 255};
        // Retraces pass until the window shows the picture at this size, or
        // the (generous) time is up.
        for (int waited = 0; waited < wait_ms && (d.inside > 0 || d.blends > blend_tolerance); waited += 20) {
            platform::delay(20);
            test_support::rgb_image img;
            if (test_support::grab_window(window, img) && img.width == c.width && img.height == c.height)
                d = distance_from_scaler(img, c.picture, p);
        }
        EXPECT_EQ(d.inside, 0) << "window " << c.width << "x" << c.height << ": a block's inside is not its pixel";
        EXPECT_LE(d.blends, blend_tolerance) << "window " << c.width << "x" << c.height << ": blends differ";
    }
    ASSERT_TRUE(test_support::resize_window(window, 960, 720, wait_ms));
    draw_known_picture();
}

TEST_F(Window, KeysCountButNotModifiersOrAltEnterAndClosingIsEsc) {
    while (platform::kbhit()) platform::getch();
    xdotool("windowfocus --sync " + std::to_string(window));
    xdotool("key shift");
    xdotool("key ctrl");
    platform::delay(300);  // long enough for the window to have seen them
    EXPECT_FALSE(platform::kbhit()) << "a modifier alone counted as a key";

    // Alt+Enter asks for fullscreen; with no window manager under Xvfb the
    // window may or may not change, but it is never a key.
    xdotool("key alt+Return");
    xdotool("key alt+KP_Enter");
    platform::delay(300);
    EXPECT_FALSE(platform::kbhit()) << "Alt+Enter counted as a key";

    xdotool("key a");
    for (int waited = 0; waited < wait_ms && !platform::kbhit(); waited += 20) platform::delay(20);
    ASSERT_TRUE(platform::kbhit());
    EXPECT_TRUE(platform::kbhit()) << "kbhit consumed the key";
    EXPECT_EQ(platform::getch(), 'a');

    xdotool("key Escape");
    EXPECT_EQ(platform::getch(), 27);
    xdotool("key Up");
    EXPECT_NE(platform::getch(), 27);

    ASSERT_TRUE(test_support::close_window(window));
    for (int waited = 0; waited < wait_ms && !platform::kbhit(); waited += 20) platform::delay(20);
    ASSERT_TRUE(platform::kbhit()) << "closing the window did not count as a key";
    EXPECT_EQ(platform::getch(), 27);
}

}  // namespace
