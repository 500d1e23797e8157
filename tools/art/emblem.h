// emblem.h: the group's eye emblem and its "ZRM" logo, drawn with Allegro's primitives.
#pragma once

#include <vector>

#include "tools/art/raster.h"

namespace art {

// Both give a 320x200 plane of tones: 0 where nothing is drawn, up to 1 at the brightest
// highlight, antialiased against 0. The caller maps tones onto its palette's ramp.

// The eye inside a ring with rays, centred on (cx, cy); radius is the ring's, in pixels.
plane draw_eye_emblem(float cx, float cy, float radius);
// The same on a w x h plane (the program's icon is drawn larger than the picture).
plane draw_eye_emblem(int w, int h, float cx, float cy, float radius);

// The chrome "ZRM" letters, top-left corner at (left, top), letters height pixels tall.
plane draw_zrm_logo(float left, float top, float height);

// The emblem's own colours, tone 0 to 1: black through burnt copper and gold to a pale
// highlight, polished brass on black.
const std::vector<rgb>& brass_stops();

// Width in pixels of the logo drawn height pixels tall.
float zrm_logo_width(float height);

}  // namespace art
