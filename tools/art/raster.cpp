// raster.cpp: planes, the fixed generator and value noise.
#include "tools/art/raster.h"

#include <algorithm>
#include <cmath>

namespace art {

plane make_plane(int w, int h) {
    plane p;
    p.w = w;
    p.h = h;
    // Refills v with w*h zeros, replacing the default size.
    p.v.assign(static_cast<size_t>(w) * h, 0.0f);
    return p;
}

// No bounds check, unlike at.
float& cell(plane& p, int x, int y) { return p.v[static_cast<size_t>(y) * p.w + x]; }

float at(const plane& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.w || y >= p.h) return 0.0f;
    return p.v[static_cast<size_t>(y) * p.w + x];
}

// Mixes the four surrounding pixels. x = 2.25 weighs pixel 2 by 0.75 and pixel 3 by 0.25.
// Neighbours outside the plane read 0, so samples fade toward 0 at the edges.
float sample(const plane& p, float x, float y) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = x - fx, ty = y - fy;
    const float top = mix(at(p, x0, y0), at(p, x0 + 1, y0), tx);
    const float bottom = mix(at(p, x0, y0 + 1), at(p, x0 + 1, y0 + 1), tx);
    return mix(top, bottom, ty);
}

uint32_t next_u32(rng& r) {
    uint64_t z = (r.state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    // Returns the top 32 bits of the 64-bit mix.
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// The top 24 bits divided by 2^24 give multiples of 2^-24, which a float holds exactly, so the
// result never rounds up to 1.
float next_unit(rng& r) { return static_cast<float>(next_u32(r) >> 8) / 16777216.0f; }

float next_range(rng& r, float lo, float hi) { return lo + (hi - lo) * next_unit(r); }

namespace {

// Hash of a lattice point to -1..1; integer only, so it is the same on every machine.
float lattice(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    // The low 24 bits span 0..16777215, which scales to 0..2 and then shifts to exactly -1..1.
    return static_cast<float>(h & 0xffffff) / 8388607.5f - 1.0f;
}

// Its slope is zero at 0 and 1, so the noise has no creases along lattice lines.
float fade(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

float value_noise(float x, float y, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = fade(x - fx), ty = fade(y - fy);
    const float top = mix(lattice(x0, y0, seed), lattice(x0 + 1, y0, seed), tx);
    const float bottom = mix(lattice(x0, y0 + 1, seed), lattice(x0 + 1, y0 + 1, seed), tx);
    return mix(top, bottom, ty);
}

// Each octave raises the frequency by 2.03 with an offset, halves the amplitude and uses its own
// seed. Dividing by the summed amplitudes keeps the noise's range.
float fbm(float x, float y, int octaves, uint32_t seed) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(x, y, seed + static_cast<uint32_t>(i) * 101u);
        norm += amp;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.7f;
        amp *= 0.5f;
    }
    return sum / norm;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float smoothstep(float e0, float e1, float x) {
    // e0 must differ from e1.
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

rgb mix(const rgb& a, const rgb& b, float t) { return {mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t)}; }

float luminance(const rgb& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

}  // namespace art
