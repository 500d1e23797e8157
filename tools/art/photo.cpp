// photo.cpp: one lakeside photograph with its lettering, graded and quantised five ways.
#include "tools/art/photo.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "tools/art/landscape.h"
#include "tools/art/lettering.h"
#include "tools/art/quantise.h"

namespace art {

namespace {

// The lettering laid over the photograph: its coverage and a soft shadow below-right.
struct lettering {
    plane ink;
    plane shadow;
};

lettering letter_the_photo() {
    lettering l;
    text_style top{sans_bold_font, 40.0f, 3.0f};
    top.size_px *= 300.0f / text_width(top, "vorkhulaa");  // spans the picture's width
    draw_text_centred(l.ink, top, 160.0f, 44.0f, "vorkhulaa");
    text_style corner{sans_bold_font, 34.0f, 2.0f};
    draw_text(l.ink, corner, 312.0f - text_width(corner, "ZRM"), 190.0f, "ZRM");

    // The shadow: the ink moved down and right, blurred by a small box filter twice.
    plane s = make_plane(picture_w, picture_h);
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) cell(s, x, y) = at(std::as_const(l.ink), x - 2, y - 2);
    for (int pass = 0; pass < 2; ++pass) {
        plane blurred = make_plane(picture_w, picture_h);
        for (int y = 0; y < picture_h; ++y)
            for (int x = 0; x < picture_w; ++x) {
                float sum = 0.0f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += at(s, x + dx, y + dy);
                cell(blurred, x, y) = sum / 9.0f;
            }
        s = blurred;
    }
    l.shadow = s;
    return l;
}

// A colouring of the scene: how every pixel is graded, and the lettering's colours
// from its top to its foot.
struct colouring {
    std::function<rgb(const rgb&)> grade;
    rgb letter_top, letter_foot;
    float shadow_strength;
};

rgb_image compose(const rgb_image& scene, const lettering& l, const colouring& how) {
    rgb_image out = scene;
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            rgb& c = out.c[static_cast<size_t>(y) * picture_w + x];
            c = how.grade(c);
            const float shade = 1.0f - how.shadow_strength * at(l.shadow, x, y);
            for (float& v : c) v *= shade;
            // Each line of lettering runs its gradient over its own height.
            const float t = y < 100 ? clamp01((y - 14.0f) / 30.0f) : clamp01((y - 165.0f) / 25.0f);
            c = mix(c, mix(how.letter_top, how.letter_foot, t), at(l.ink, x, y));
            for (float& v : c) v = clamp01(v);
        }
    return out;
}

card quantised(const rgb_image& img, palette_rgb palette, int colours, float diffusion) {
    place_colours(palette, choose_colours(img, colours), 1, 254);
    return {map_to_palette(img, palette, 1, 254, diffusion), palette};
}

rgb natural(const rgb& c) { return c; }

rgb warm(const rgb& c) {
    const float l = luminance(c);
    const rgb toned = {clamp01(l * 1.22f + 0.06f), l * 0.92f, l * 0.5f};
    return mix(rgb{c[0] * 1.1f, c[1] * 0.92f, c[2] * 0.65f}, toned, 0.7f);
}

rgb blues(const rgb& c) {
    const float l = luminance(c);
    return {std::pow(l, 1.7f) * 0.6f, std::pow(l, 1.2f) * 0.82f, std::pow(l, 0.8f) * 0.98f + 0.03f};
}

rgb grey(const rgb& c) {
    const float l = luminance(c);
    return {l, l, l};
}

// Night: the colours drained towards a moonlit blue, then each component held to five
// levels. 40 is the brightest any component may be.
constexpr float dark_ceiling = 40.0f / 63.0f;
rgb dark(const rgb& c) {
    const float l = luminance(c);
    const rgb night = mix(rgb{c[0] * 0.6f, c[1] * 0.65f, c[2] * 0.85f}, rgb{l * 0.3f, l * 0.45f, l * 0.8f}, 0.55f);
    rgb out;
    for (int k = 0; k < 3; ++k) {
        const float v = std::pow(clamp01(night[k] * 1.35f), 1.25f);
        out[k] = std::round(v * 4.0f) / 4.0f * dark_ceiling;
    }
    return out;
}

}  // namespace

photo_set make_photographs() {
    const rgb_image scene = render_lakeside();
    const lettering letters = letter_the_photo();
    photo_set set;

    // The poem is drawn under this palette in entries 0 and 255: the photograph leaves them.
    palette_rgb pal4 = grey_ramp();
    set_entry(pal4, 0, 10, 7, 3);
    set_entry(pal4, 255, 63, 63, 57);
    const colouring orange{natural, {1.0f, 0.74f, 0.26f}, {0.96f, 0.40f, 0.04f}, 0.55f};
    set.natural = quantised(compose(scene, letters, orange), pal4, 254, 0.75f);

    palette_rgb ipal1 = grey_ramp();
    const colouring sepia{warm, {1.0f, 0.95f, 0.75f}, {1.0f, 0.78f, 0.45f}, 0.55f};
    set.warm = quantised(compose(scene, letters, sepia), ipal1, 254, 0.75f);

    palette_rgb ipal2 = grey_ramp();
    set_entry(ipal2, 0, 0, 0, 6);
    const colouring cyan{blues, {0.92f, 0.98f, 1.0f}, {0.62f, 0.82f, 1.0f}, 0.6f};
    set.blues = quantised(compose(scene, letters, cyan), ipal2, 254, 0.75f);

    // Under the grey ramp the nearest entry is simply the grey level.
    const colouring silver{grey, {0.96f, 0.96f, 0.96f}, {0.78f, 0.78f, 0.78f}, 0.6f};
    set.greys = {map_to_palette(compose(scene, letters, silver), grey_ramp(), 0, 255, 0.6f), grey_ramp()};

    palette_rgb ipal4 = grey_ramp();
    const colouring night{dark, {0.2f, dark_ceiling, 0.25f}, {0.05f, dark_ceiling * 0.7f, 0.1f}, 0.7f};
    const rgb_image dark_image = compose(scene, letters, night);
    place_colours(ipal4, choose_colours(dark_image, 254), 1, 254);
    for (auto& v : ipal4) v = std::min<unsigned char>(v, 40);
    set_entry(ipal4, 0, 10, 7, 3);
    set_entry(ipal4, 255, 0, 0, 6);
    set.dark = {map_to_palette(dark_image, ipal4, 1, 254, 0.0f), ipal4};
    return set;
}

}  // namespace art
