// palette.h: building 6-bit palettes and mapping tones onto their ramps.
#pragma once

#include <array>
#include <vector>

#include "tools/art/raster.h"

namespace art {

using palette_rgb = std::array<unsigned char, 768>;  // 256 x r, g, b on 0..63

// Entry i is grey i / 4: black at 0..3, white at 252..255.
palette_rgb grey_ramp();

void set_entry(palette_rgb& p, int index, int r, int g, int b);
rgb entry_colour(const palette_rgb& p, int index);  // 0..1 per component

// The colour at t (0..1) of an even gradient through the stops (0..1 colours).
rgb gradient_at(const std::vector<rgb>& stops, float t);

// Fills entries first..last with an even gradient through the stops (0..1 colours).
void fill_gradient(palette_rgb& p, int first, int last, const std::vector<rgb>& stops);

// A tone 0..1 as an index of the ramp first..last; tones too faint to reach it give 0.
unsigned char ramp_index(float tone, int first, int last);

// A whole plane of tones through ramp_index.
std::vector<unsigned char> ramp_indices(const plane& tone, int first, int last);

}  // namespace art
