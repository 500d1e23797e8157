// quantise.h: full-colour images into palette indices within a chosen range of entries.
#pragma once

#include <vector>

#include "tools/art/palette.h"
#include "tools/art/raster.h"

namespace art {

// At most count colours that stand for the image: median cut over its 6-bit colours,
// then refined by k-means. Fewer when the image has fewer distinct colours.
std::vector<rgb> choose_colours(const rgb_image& img, int count);

// Writes the colours into entries first..last, darkest first, so that a fade of the low
// entries takes the shadows first. Fewer colours than entries are spread over the range
// in equal runs of repeated entries.
void place_colours(palette_rgb& palette, std::vector<rgb> colours, int first, int last);

// Each pixel as its nearest entry among first..last only, never outside that range.
// diffusion 0 maps plainly; up to 1 carries that share of each pixel's error onwards
// (Floyd-Steinberg, alternating direction by row).
std::vector<unsigned char> map_to_palette(const rgb_image& img, const palette_rgb& palette, int first, int last,
                                          float diffusion);

}  // namespace art
