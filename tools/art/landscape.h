// landscape.h: the lakeside photograph, rendered procedurally in full colour.
#pragma once

#include "tools/art/raster.h"

namespace art {

// Evening at a lake: graded sky with a low sun and thin clouds, two ranges of hills,
// a spruce tree line on the far shore, still water with ripples, reflections and the
// sun's glitter, and a near bank with a stone. No lettering.
rgb_image render_lakeside();

}  // namespace art
