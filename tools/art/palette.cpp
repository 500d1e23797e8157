// palette.cpp: palette building and tone-to-index mapping.
#include "tools/art/palette.h"

#include <algorithm>
#include <cmath>

namespace art {

palette_rgb grey_ramp() {
    palette_rgb p{};
    // Dividing by four maps 0..255 onto the 6-bit range 0..63.
    for (int i = 0; i < 256; ++i) set_entry(p, i, i / 4, i / 4, i / 4);
    return p;
}

void set_entry(palette_rgb& p, int index, int r, int g, int b) {
    // Components are clamped to 0..63; index is not checked and must be 0..255.
    p[index * 3] = static_cast<unsigned char>(std::clamp(r, 0, 63));
    p[index * 3 + 1] = static_cast<unsigned char>(std::clamp(g, 0, 63));
    p[index * 3 + 2] = static_cast<unsigned char>(std::clamp(b, 0, 63));
}

rgb entry_colour(const palette_rgb& p, int index) {
    return {p[index * 3] / 63.0f, p[index * 3 + 1] / 63.0f, p[index * 3 + 2] / 63.0f};
}

rgb gradient_at(const std::vector<rgb>& stops, float t) {
    const int segments = static_cast<int>(stops.size()) - 1;
    const float pos = clamp01(t) * segments;
    // The min keeps t = 1 inside the last segment. With three stops, pos = 2 gives s = 1 and a mix
    // fraction of 1, which is exactly stops[2].
    const int s = std::min(segments - 1, static_cast<int>(pos));
    return mix(stops[s], stops[s + 1], pos - s);
}

void fill_gradient(palette_rgb& p, int first, int last, const std::vector<rgb>& stops) {
    for (int i = first; i <= last; ++i) {
        // A one-entry range takes the first stop.
        const float t = last > first ? static_cast<float>(i - first) / (last - first) : 0.0f;
        const rgb c = gradient_at(stops, t);
        set_entry(p, i, static_cast<int>(std::lround(c[0] * 63)), static_cast<int>(std::lround(c[1] * 63)),
                  static_cast<int>(std::lround(c[2] * 63)));
    }
}

unsigned char ramp_index(float tone, int first, int last) {
    const float steps = static_cast<float>(last - first + 1);
    // Tones under half a step map to 0 rather than to first. For 1..72 that means any tone below
    // about 0.0069; the rest map to first + round(tone × (last - first)).
    if (tone * steps < 0.5f) return 0;
    return static_cast<unsigned char>(first + std::lround(clamp01(tone) * (last - first)));
}

std::vector<unsigned char> ramp_indices(const plane& tone, int first, int last) {
    std::vector<unsigned char> out(tone.v.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = ramp_index(tone.v[i], first, last);
    return out;
}

}  // namespace art
