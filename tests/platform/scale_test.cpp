// tests/platform/scale_test.cpp: where the picture goes in a window, and the
// CPU's sharp bilinear: whole-factor blocks, blends only where two blocks meet.
#include <gtest/gtest.h>

#include <vector>

#include "platform/scale.h"

namespace {

TEST(FitPicture, FourThreeAsLargeAsFitsCentred) {
    struct fit_case {
        int out_w, out_h;
        platform::picture_rect want;
    };
    const fit_case cases[] = {
        {960, 720, {0, 0, 960, 720}},  {1280, 720, {160, 0, 960, 720}},    {640, 800, {0, 160, 640, 480}},
        {320, 200, {27, 0, 266, 200}}, {1920, 1080, {240, 0, 1440, 1080}}, {1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const platform::picture_rect r = platform::fit_picture(c.out_w, c.out_h);
        EXPECT_EQ(r.x, c.want.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.y, c.want.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.w, c.want.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.h, c.want.h) << c.out_w << "x" << c.out_h;
    }
}

// Every source pixel its own colour: rgb[i] = i, so an output pixel names the
// source pixel it came from (or a blend of two).
struct scaled {
    std::vector<std::uint32_t> out;
    int w, h;
};

std::uint8_t source_pixel(int x, int y) { return std::uint8_t((x * 3 + y * 5) & 255); }

enum class pattern { mixed, rows, flat };

scaled scale_to(int w, int h, pattern what = pattern::mixed) {
    std::vector<std::uint8_t> pixels(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[y * 320 + x] = what == pattern::flat   ? 7
                                  : what == pattern::rows ? std::uint8_t((y % 2) * 255)
                                                          : source_pixel(x, y);
    std::uint32_t rgb[256];
    for (int i = 0; i < 256; ++i) rgb[i] = 0xff000000u | std::uint32_t(i) << 16 | std::uint32_t(255 - i) << 8 | 0x40u;
    platform::scale_plan plan;
    platform::plan_sharp_bilinear(plan, w, h);
    scaled s{std::vector<std::uint32_t>(std::size_t(w) * h), w, h};
    platform::scale_sharp_bilinear(plan, pixels.data(), rgb, s.out.data(), w);
    return s;
}

TEST(SharpBilinear, WholeMultiplesAreExactBlocks) {
    for (const auto& [w, h] : {std::pair{320, 200}, std::pair{960, 600}, std::pair{1280, 800}}) {
        const scaled s = scale_to(w, h);
        const int fx = w / 320;
        const int fy = h / 200;
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u)
                ASSERT_EQ(s.out[v * w + u] >> 16 & 255, source_pixel(u / fx, v / fy))
                    << w << "x" << h << " at " << u << "," << v;
    }
}

TEST(SharpBilinear, OtherSizesBlendOnlyNeighboursAndKeepFlatAreasExact) {
    for (const auto& [w, h] : {std::pair{960, 720}, std::pair{266, 200}, std::pair{1365, 1024}, std::pair{640, 480}}) {
        // A flat picture stays exactly flat: no darkening at any blend.
        const scaled flat = scale_to(w, h, pattern::flat);
        for (std::uint32_t p : flat.out) ASSERT_EQ(p, 0xff000000u | 7u << 16 | 248u << 8 | 0x40u) << w << "x" << h;
        // Source rows alternate red 0 and 255. Down the picture each source
        // row takes a block of whole rows, with at most one blended row
        // between two blocks; plain bilinear would blend many, nearest none.
        const scaled s = scale_to(w, h, pattern::rows);
        int blocks = 0;
        int blended = 0;
        int blends_in_a_row = 0;
        std::uint32_t last_pure = 1;  // neither 0 nor 255
        for (int v = 0; v < h; ++v) {
            const std::uint32_t red = s.out[v * w] >> 16 & 255;
            if (red != 0 && red != 255) {
                ++blended;
                ASSERT_LE(++blends_in_a_row, 1) << w << "x" << h << " at row " << v;
                continue;
            }
            blends_in_a_row = 0;
            if (red != last_pure) ++blocks;
            last_pure = red;
        }
        EXPECT_EQ(blocks, 200) << w << "x" << h << ": a source row is missing or split";
        if (h % 200 != 0) {
            EXPECT_GT(blended, 0) << w << "x" << h << ": no blends at all is nearest-pixel, not bilinear";
        }
    }
}

// The scaler's own arithmetic, one output pixel at a time, straight from the
// plan's taps: across (a blend of two neighbours in a source row), then down
// (a blend of two such values, byte by byte).
std::uint32_t across(const std::vector<std::uint8_t>& pixels, const std::uint32_t* rgb, int y, platform::scale_tap t) {
    const std::uint32_t a = rgb[pixels[y * 320 + t.s0]];
    if (!t.weight) return a;
    const std::uint32_t b = rgb[pixels[y * 320 + t.s0 + 1]];
    std::uint32_t out = 0xff000000u;
    for (int shift : {0, 8, 16})
        out |= ((((a >> shift) & 255) * (256 - t.weight) + ((b >> shift) & 255) * t.weight) >> 8) << shift;
    return out;
}

std::uint32_t pixel_by_taps(const platform::scale_plan& plan, const std::vector<std::uint8_t>& pixels,
                            const std::uint32_t* rgb, int u, int v) {
    const platform::scale_tap tx = plan.columns[u];
    const platform::scale_tap ty = plan.rows[v];
    const std::uint32_t top = across(pixels, rgb, ty.s0, tx);
    if (!ty.weight) return top;
    const std::uint32_t bottom = across(pixels, rgb, ty.s0 + 1, tx);
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16, 24})
        out |= ((((top >> shift) & 255) * (256 - ty.weight) + ((bottom >> shift) & 255) * ty.weight) >> 8) << shift;
    return out;
}

// The fast way (rows widened once, runs of copies, rows written straight into
// a pitched image) gives every pixel the taps give, and leaves the pitch's
// spare pixels alone, at sizes with and without blends either way, and at
// the whole factors widened by shuffles (640, 960, 1280 wide) and one that
// is not (1600).
TEST(SharpBilinear, EveryPixelIsTheBlendItsTapsDescribe) {
    std::vector<std::uint8_t> pixels(320 * 200);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t((i * 2654435761u) >> 13);
    std::uint32_t rgb[256];
    for (int i = 0; i < 256; ++i)
        rgb[i] = 0xff000000u | std::uint32_t(i * 7 & 255) << 16 | std::uint32_t(255 - i) << 8 | std::uint32_t(i);
    constexpr std::uint32_t spare = 0x12345678u;
    for (const auto& [w, h] :
         {std::pair{960, 720}, std::pair{1365, 1024}, std::pair{333, 250}, std::pair{320, 200}, std::pair{1, 1},
          std::pair{1919, 1439}, std::pair{640, 480}, std::pair{1280, 960}, std::pair{1600, 1200}}) {
        platform::scale_plan plan;
        platform::plan_sharp_bilinear(plan, w, h);
        const int pitch = w + 3;
        std::vector<std::uint32_t> out(std::size_t(pitch) * h, spare);
        platform::scale_sharp_bilinear(plan, pixels.data(), rgb, out.data(), pitch);
        for (int v = 0; v < h; ++v) {
            for (int u = 0; u < w; ++u)
                ASSERT_EQ(out[std::size_t(v) * pitch + u], pixel_by_taps(plan, pixels, rgb, u, v))
                    << w << "x" << h << " at " << u << "," << v;
            for (int u = w; u < pitch; ++u) ASSERT_EQ(out[std::size_t(v) * pitch + u], spare) << w << "x" << h;
        }
    }
}

}  // namespace
