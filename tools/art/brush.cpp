// brush.cpp: antialiased strokes by distance to each segment.
#include "tools/art/brush.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// Returns the distance from (px, py) to the closest point of segment ab.
float distance_to_segment(float px, float py, point a, point b) {
    const float vx = b.x - a.x, vy = b.y - a.y;
    const float len2 = vx * vx + vy * vy;
    // Projects p onto ab and clamps t to 0..1, so points past an end measure to that end. A
    // zero-length segment uses t = 0, the distance to a. For example, with a=(0,0), b=(10,0) and
    // p=(15,3), t clamps to 1 and the result is 5.
    const float t = len2 > 0 ? std::clamp(((px - a.x) * vx + (py - a.y) * vy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - (a.x + t * vx), py - (a.y + t * vy));
}

}  // namespace

void stroke(plane& dst, const std::vector<point>& pts, float width, float ink) {
    const float r = width / 2.0f;
    // Works segment by segment, so fewer than two points draw nothing.
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const point a = pts[i], b = pts[i + 1];
        // Scans only the segment's bounding box, grown by the radius plus one pixel and clipped to
        // the plane.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - r - 1)));
        const int x1 = std::min(dst.w - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + r + 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - r - 1)));
        const int y1 = std::min(dst.h - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + r + 1)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float d = distance_to_segment(x + 0.5f, y + 0.5f, a, b);
                // Coverage falls off linearly across one pixel at the edge. With width 3 (r 1.5),
                // d=1.0 gives 1.0, d=1.5 gives 0.5 and d=2.0 gives 0.
                const float cover = ink * clamp01(r + 0.5f - d);
                float& v = cell(dst, x, y);
                // Max-blend, so overlapping segments at a joint never build up beyond the
                // strongest ink.
                if (cover > v) v = cover;
            }
    }
}

std::vector<point> hand_arc(float cx, float cy, float rx, float ry, float from, float to, float wobble, uint32_t seed) {
    std::vector<point> pts;
    // Uses about one point per 2 pixels of arc along the larger radius, with at least 8. For
    // example, an arc from -1.9 to 4.5 at radius 44 gives 140 steps.
    const int steps = std::max(8, static_cast<int>(std::fabs(to - from) * std::max(rx, ry) / 2.0f));
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * i / steps;
        // The noise depends only on the step index and the seed, so the same seed gives the same
        // tremor. Dividing by the larger radius keeps the tremor's size near wobble pixels.
        const float tremor = 1.0f + wobble * value_noise(i * 0.15f, 0.5f, seed) / std::max(rx, ry);
        pts.push_back({cx + std::cos(a) * rx * tremor, cy + std::sin(a) * ry * tremor});
    }
    return pts;
}

}  // namespace art
