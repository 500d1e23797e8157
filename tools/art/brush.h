// brush.h: round-tipped strokes along polylines, for the hand-drawn parts of the cards.
#pragma once

#include <vector>

#include "tools/art/raster.h"

namespace art {

struct point {
    float x, y;
};

// Max-blends an antialiased stroke of the given width along the points into dst.
void stroke(plane& dst, const std::vector<point>& pts, float width, float ink = 1.0f);

// Points along an ellipse arc (angles in radians, y down), radius disturbed by a hand's
// tremor of about wobble pixels, fixed by seed.
std::vector<point> hand_arc(float cx, float cy, float rx, float ry, float from, float to, float wobble, uint32_t seed);

}  // namespace art
