// raster.h: the float planes the artwork is painted on, and the small maths it is painted with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace art {

constexpr int picture_w = 320;
constexpr int picture_h = 200;

// One float per pixel: ink coverage or a tone, 0..1.
struct plane {
    int w = picture_w;
    int h = picture_h;
    std::vector<float> v = std::vector<float>(static_cast<std::size_t>(w) * h, 0.0f);
};

using rgb = std::array<float, 3>;  // linear-ish colour, 0..1 per component

// Full-colour image, one rgb per pixel.
struct rgb_image {
    int w = picture_w;
    int h = picture_h;
    std::vector<rgb> c = std::vector<rgb>(static_cast<std::size_t>(w) * h, rgb{0, 0, 0});
};

plane make_plane(int w, int h);
// Writable pixel; (x, y) must lie inside the plane.
float& cell(plane& p, int x, int y);
// Pixel value; outside the plane reads 0.
float at(const plane& p, int x, int y);
// Bilinear sample; outside the plane reads 0.
float sample(const plane& p, float x, float y);

// A fixed pseudo-random generator (splitmix64), so that every build paints the same bytes.
struct rng {
    uint64_t state;
};
uint32_t next_u32(rng& r);
float next_unit(rng& r);  // 0 <= u < 1
float next_range(rng& r, float lo, float hi);

// Smooth value noise on the integer lattice, about -1..1, fixed by seed.
float value_noise(float x, float y, uint32_t seed);
// Fractal sum of value noise, about -1..1.
float fbm(float x, float y, int octaves, uint32_t seed);

float clamp01(float v);
float smoothstep(float e0, float e1, float x);
float mix(float a, float b, float t);
rgb mix(const rgb& a, const rgb& b, float t);
float luminance(const rgb& c);

}  // namespace art
