// platform/scale.h: where the 320x200 picture goes in a window, and the
// "sharp bilinear" enlargement done on the CPU (for renderers without a GPU:
// Xvfb, remote desktops). Pure functions of their arguments.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

struct picture_rect {
    int x, y, w, h;
};

// The 4:3 picture (each pixel 1.2 times as tall as wide), as large as an
// out_w x out_h output allows, centred; the rest are black bars.
picture_rect fit_picture(int out_w, int out_h);

// Whole factors by which the picture is first enlarged, nearest pixel, so that
// the enlarged picture is at least w x h: then only a small linear step is left.
int enlarge_factor(int source, int target);

// One output column (or row) of the enlargement: a blend of source pixel s0
// and the next one, weight/256 of the next. weight 0: s0 alone.
struct scale_tap {
    std::uint16_t s0;
    std::uint16_t weight;
};

// Consecutive output columns that copy the same source pixel, or one column
// that blends two: a source row is widened span by span.
struct scale_span {
    std::uint16_t s0;
    std::uint16_t weight;  // 0: count copies of s0; else one blend with s0 + 1
    std::uint16_t count;
};

struct scale_plan {
    int source_w = 0;  // the picture's size: 320x200, or another's (the text mode's)
    int source_h = 0;
    int out_w = 0;
    int out_h = 0;
    std::vector<scale_tap> columns;
    std::vector<scale_tap> rows;
    std::vector<scale_span> spans;    // the columns, run by run
    int copies_each = 0;              // 2, 3 or 4 when every source pixel becomes that many columns alone
    std::vector<std::uint32_t> wide;  // two widened source rows, reused down the picture
};

// Sharp bilinear, the same as enlarging the picture by whole factors with
// nearest-pixel sampling and then filtering that linearly to out_w x out_h
// (texel centres, edges clamped), as a GPU would. Every source pixel becomes
// an equal block, blended only where two blocks meet.
void plan_sharp_bilinear(scale_plan& plan, int out_w, int out_h);

// Draws the 320x200 picture (palette indices through rgb, 0xAARRGGBB, as
// picture_convert.h's widen_palette makes them) into out,
// which has plan.out_h rows of pitch_px pixels.
void scale_sharp_bilinear(scale_plan& plan, const std::uint8_t* pixels, const std::uint32_t rgb[256],
                          std::uint32_t* out, int pitch_px);

// The same for a picture of any size already in XRGB words (the text mode's
// 720x400), source_w pixels a row.
void plan_sharp_bilinear_xrgb(scale_plan& plan, int source_w, int source_h, int out_w, int out_h);
void scale_sharp_bilinear_xrgb(scale_plan& plan, const std::uint32_t* pixels, std::uint32_t* out, int pitch_px);

}  // namespace platform
