// landscape.cpp: the procedural lakeside, painted back to front in floating point.
#include "tools/art/landscape.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

namespace {

constexpr float horizon_y = 114.0f;  // where the far shore meets the water
constexpr float sun_x = 236.0f, sun_y = 71.0f, sun_r = 8.5f;

rgb add(const rgb& a, const rgb& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
rgb scale(const rgb& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// The sky's gradient and the sun's glow, without the disc and the clouds: also the haze
// that the hills fade into.
rgb sky_haze(float x, float y) {
    const float t = clamp01(y / horizon_y);
    rgb c = t < 0.55f ? mix(rgb{0.16f, 0.27f, 0.52f}, rgb{0.46f, 0.58f, 0.78f}, t / 0.55f)
                      : mix(rgb{0.46f, 0.58f, 0.78f}, rgb{0.99f, 0.78f, 0.52f}, (t - 0.55f) / 0.45f);
    // The sun's glow: a wide warm haze and a tight bright halo.
    const float d = std::hypot(x - sun_x, (y - sun_y) * 1.2f);
    c = add(c, scale(rgb{0.55f, 0.32f, 0.10f}, std::exp(-d / 45.0f)));
    return add(c, scale(rgb{0.50f, 0.45f, 0.30f}, std::exp(-d / 10.0f)));
}

rgb sky_colour(float x, float y) {
    rgb c = sky_haze(x, y);
    const float d = std::hypot(x - sun_x, (y - sun_y) * 1.2f);
    if (d < sun_r) c = mix(c, rgb{1.0f, 0.98f, 0.88f}, smoothstep(sun_r, sun_r - 1.5f, d));

    // Thin streaks of cloud, lit orange on the sun's side.
    const float n = fbm(x * 0.011f, y * 0.07f, 5, 301) + 0.35f * fbm(x * 0.03f, y * 0.12f, 3, 302);
    const float density = smoothstep(0.08f, 0.45f, n) * smoothstep(horizon_y, 35.0f, y) * 0.85f;
    const rgb lit = mix(rgb{0.62f, 0.55f, 0.62f}, rgb{1.0f, 0.72f, 0.45f}, std::exp(-std::fabs(x - sun_x) / 90.0f));
    return mix(c, lit, density);
}

float far_ridge(float x) { return horizon_y - 27.0f - 16.0f * fbm(x * 0.008f, 3.0f, 5, 311); }
float near_ridge(float x) { return horizon_y - 15.0f - 12.0f * fbm(x * 0.012f + 40.0f, 7.0f, 4, 312); }

struct spruce {
    float x, height, width;
};

std::vector<spruce> plant_tree_line() {
    std::vector<spruce> trees;
    rng r{4242};
    for (float x = -6.0f; x < picture_w + 6.0f; x += next_range(r, 2.0f, 5.5f)) {
        // Taller stands in the middle distance, a gap where a meadow opens near the sun.
        const float stand = 0.6f + 0.4f * (0.5f + 0.5f * value_noise(x * 0.02f, 1.0f, 321));
        const float meadow = 1.0f - 0.75f * smoothstep(30.0f, 0.0f, std::fabs(x - 262.0f));
        trees.push_back({x, (7.0f + next_range(r, 0.0f, 14.0f)) * stand * meadow, next_range(r, 0.28f, 0.4f)});
    }
    return trees;
}

// How much of a spruce covers (x, y), 0..1, and whether it is the sunlit side.
float tree_cover(const std::vector<spruce>& trees, float x, float y, float& lit) {
    float cover = 0.0f;
    lit = 0.0f;
    for (const spruce& t : trees) {
        if (std::fabs(x - t.x) > t.height * t.width + 2.0f) continue;
        const float top = horizon_y - t.height;
        if (y < top - 1.0f) continue;
        // Layered branches: the cone's edge steps in and out down the trunk.
        const float down = y - top;
        const float tiers = 0.75f + 0.25f * std::fabs(std::sin(down * 0.9f));
        const float half = down * t.width * tiers + 0.4f;
        const float c = clamp01(half - std::fabs(x - t.x) + 0.5f) * clamp01(y - top + 1.0f);
        if (c > cover) {
            cover = c;
            lit = x > t.x ? 1.0f : 0.0f;
        }
    }
    // Low undergrowth joins the trunks into one dark band.
    const float brush = horizon_y - 3.5f - 2.5f * (0.5f + 0.5f * fbm(x * 0.15f, 9.0f, 3, 322));
    return std::max(cover, smoothstep(brush - 0.5f, brush + 0.5f, y));
}

// Everything above the water line, as seen directly; the water mirrors it.
rgb far_scene(const std::vector<spruce>& trees, float x, float y) {
    rgb c = sky_colour(x, y);
    const float haze_far = 0.55f, haze_near = 0.3f;
    const float fr = far_ridge(x);
    if (y > fr - 0.5f) {
        const rgb hill = mix(rgb{0.26f, 0.28f, 0.46f}, sky_haze(x, y), haze_far);
        c = mix(c, hill, smoothstep(fr - 0.5f, fr + 0.5f, y));
    }
    const float nr = near_ridge(x);
    if (y > nr - 0.5f) {
        const float shade = 0.5f + 0.5f * fbm(x * 0.05f, y * 0.1f, 3, 313);
        const rgb hill = mix(mix(rgb{0.10f, 0.17f, 0.15f}, rgb{0.24f, 0.30f, 0.20f}, shade), sky_haze(x, y), haze_near);
        c = mix(c, hill, smoothstep(nr - 0.5f, nr + 0.5f, y));
    }
    float lit = 0.0f;
    const float cover = tree_cover(trees, x, y, lit);
    if (cover > 0.0f) {
        const float grain = 0.5f + 0.5f * value_noise(x * 0.8f, y * 0.8f, 323);
        rgb tree = mix(rgb{0.04f, 0.08f, 0.05f}, rgb{0.08f, 0.14f, 0.07f}, grain);
        tree = mix(tree, rgb{0.22f, 0.22f, 0.09f}, lit * 0.45f * smoothstep(120.0f, 300.0f, x));
        c = mix(c, tree, cover);
    }
    return c;
}

// The near bank: its top edge, in rows, for each x; below it is sand and grass.
float bank_top(float x) {
    const float t = x / 172.0f;
    return 158.0f + t * t * 52.0f + 2.0f * fbm(x * 0.05f, 2.0f, 3, 331);
}

constexpr float stone_x = 96.0f, stone_y = 165.0f, stone_rx = 25.0f, stone_ry = 17.0f;

// The stone's outline: an ellipse with a lumpy edge and a flatter foot.
float stone_edge(float x, float y) {
    const float dx = (x - stone_x) / stone_rx, dy = (y - stone_y) / stone_ry;
    const float angle = std::atan2(dy, dx);
    const float lumps =
        1.0f + 0.07f * value_noise(angle * 2.2f + 10.0f, 0.0f, 341) + 0.03f * value_noise(angle * 7.0f, 3.0f, 344);
    const float foot = dy > 0.0f ? 1.0f + dy * dy * 0.8f : 1.0f;
    return std::sqrt(dx * dx + dy * dy * foot) / lumps;  // < 1 inside
}

rgb stone_colour(float x, float y, float edge) {
    const float dx = (x - stone_x) / stone_rx, dy = (y - stone_y) / stone_ry;
    const float nz = std::sqrt(std::max(0.0f, 1.0f - std::min(1.0f, edge * edge)));
    const float len = std::sqrt(dx * dx + dy * dy + nz * nz) + 1e-4f;
    // Lit from the low sun, up and to the right, a little towards the viewer.
    const float diffuse = std::max(0.0f, (dx * 0.62f - dy * 0.45f + nz * 0.64f) / len);
    const float fleck = 0.5f + 0.5f * value_noise(x * 1.3f, y * 1.3f, 342);
    const float lichen = smoothstep(0.25f, 0.55f, fbm(x * 0.12f, y * 0.12f, 3, 343)) * smoothstep(0.3f, -0.6f, dy);
    rgb base = mix(rgb{0.36f, 0.34f, 0.33f}, rgb{0.50f, 0.47f, 0.44f}, fleck);
    base = mix(base, rgb{0.55f, 0.52f, 0.25f}, lichen * 0.6f);
    const float rim = smoothstep(0.7f, 1.0f, edge) * std::max(0.0f, dx - dy) * 0.4f;
    const rgb warm_light = {1.1f, 0.92f, 0.72f};
    rgb c = {base[0] * (0.28f + 0.95f * diffuse * warm_light[0]), base[1] * (0.28f + 0.95f * diffuse * warm_light[1]),
             base[2] * (0.3f + 0.95f * diffuse * warm_light[2])};
    c = add(c, scale(rgb{0.5f, 0.32f, 0.14f}, rim));
    return scale(c, 1.0f - 0.45f * smoothstep(0.2f, 1.0f, dy));  // the foot in its own shadow
}

rgb bank_colour(float x, float y) {
    const float n = fbm(x * 0.09f, y * 0.18f, 4, 351);
    const float pebble = smoothstep(0.55f, 0.75f, value_noise(x * 0.45f, y * 0.7f, 352));
    rgb sand = mix(rgb{0.42f, 0.34f, 0.22f}, rgb{0.62f, 0.50f, 0.33f}, 0.5f + 0.5f * n);
    sand = mix(sand, rgb{0.30f, 0.28f, 0.26f}, pebble * 0.6f);
    // Grass thickens away from the water, towards the left and the bottom.
    const float grassy = smoothstep(0.0f, 0.6f, (y - bank_top(x)) / 30.0f + (120.0f - x) / 160.0f + 0.3f * n);
    const float blade = 0.5f + 0.5f * std::sin(x * 2.3f + 3.0f * value_noise(x * 0.2f, y * 0.4f, 353));
    const rgb grass = mix(rgb{0.12f, 0.18f, 0.06f}, rgb{0.32f, 0.38f, 0.12f}, blade * (0.5f + 0.5f * n));
    rgb c = mix(sand, grass, grassy);
    // Evening light falls off towards the bottom-left corner.
    return scale(c, 0.55f + 0.45f * clamp01(x / 180.0f + (200.0f - y) / 80.0f));
}

// The stone's soft shadow on the bank, thrown away from the sun, to the left.
float stone_shadow(float x, float y) {
    const float e = stone_edge(x + 16.0f, stone_y + (y - stone_y - 10.0f) * 2.0f);
    return smoothstep(1.3f, 0.8f, e);
}

rgb water_colour(const std::vector<spruce>& trees, float x, float y) {
    const float depth = (y - horizon_y) / (picture_h - horizon_y);  // 0 far, 1 near
    // Ripples grow with nearness; the mirror image wavers sideways and a little in height.
    const float wave = value_noise(x * 0.03f, y * (0.9f - depth * 0.5f), 361);
    const float sway = (1.0f + 9.0f * depth) * wave;
    const float lift = (0.5f + 2.5f * depth) * value_noise(x * 0.05f + 7.0f, y * 0.6f, 362);
    const float mirror_y = std::max(0.0f, horizon_y - (y - horizon_y) * 1.05f + lift);
    rgb c = far_scene(trees, x + sway, mirror_y);
    const rgb deep = {0.06f, 0.13f, 0.17f};
    c = mix(scale(c, 0.82f), deep, 0.18f + 0.5f * depth);
    // Bright crests and dark troughs across the whole surface.
    c = scale(c, 1.0f + 0.18f * wave * (0.3f + depth));
    // Glitter: the sun broken into sparks along a path that widens towards the viewer.
    const float path = std::exp(-std::pow((x - sun_x) / (5.0f + 40.0f * depth), 2.0f));
    const float sparkle = smoothstep(0.25f, 0.7f, value_noise(x * 0.35f, y * 1.7f, 363));
    c = add(c, scale(rgb{1.0f, 0.80f, 0.50f}, path * (0.25f + 0.9f * sparkle) * (1.0f - 0.4f * depth)));
    // A thin line of light where the water meets the far shore.
    c = add(c, scale(rgb{0.30f, 0.25f, 0.18f}, std::exp(-(y - horizon_y) * 1.2f)));
    return c;
}

}  // namespace

rgb_image render_lakeside() {
    const std::vector<spruce> trees = plant_tree_line();
    rgb_image img;
    constexpr int samples = 2;  // 2 x 2 supersampling for clean edges
    for (int py = 0; py < picture_h; ++py)
        for (int px = 0; px < picture_w; ++px) {
            rgb sum{0, 0, 0};
            for (int s = 0; s < samples * samples; ++s) {
                const float x = px + (s % samples + 0.5f) / samples, y = py + (s / samples + 0.5f) / samples;
                rgb c = y < horizon_y ? far_scene(trees, x, y) : water_colour(trees, x, y);
                const float bank = smoothstep(bank_top(x) - 0.6f, bank_top(x) + 0.6f, y);
                if (bank > 0.0f) {
                    rgb ground = bank_colour(x, y);
                    ground = scale(ground, 1.0f - 0.45f * stone_shadow(x, y));
                    // The wet edge of the bank is darker.
                    ground = scale(ground, 0.75f + 0.25f * smoothstep(0.0f, 4.0f, y - bank_top(x)));
                    c = mix(c, ground, bank);
                }
                const float edge = stone_edge(x, y);
                // Wet dark water hugging the stone's foot, then the stone itself.
                if (y > stone_y) c = scale(c, 1.0f - 0.5f * smoothstep(1.35f, 1.0f, edge));
                if (edge < 1.05f) c = mix(c, stone_colour(x, y, edge), smoothstep(1.05f, 0.97f, edge));
                sum = add(sum, c);
            }
            rgb& out = img.c[static_cast<size_t>(py) * picture_w + px];
            out = scale(sum, 1.0f / (samples * samples));
            for (float& v : out) v = clamp01(v);
        }
    return img;
}

}  // namespace art
