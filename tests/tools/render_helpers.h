// render_helpers.h: renders modules through libxmp as fast as it mixes, for the composer's tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/module_render.h"

namespace compose_test {

constexpr int render_rate = 44100;

using Tick = test_support::module_tick;
using Render = test_support::module_render;

// Renders from the start until play first comes back to the loop point, or until
// `max_seconds` of audio, whichever comes first.
Render render_module(const std::vector<std::uint8_t>& file, double max_seconds);

std::vector<std::uint8_t> read_file(const std::string& path);

// Mono mix (mean of both sides), -1..1, of frames [first, first + count).
std::vector<double> mono_slice(const Render& render, std::size_t first, std::size_t count);

double rms_dbfs(const std::vector<double>& mono);

// The frequency, in Hz, between low_hz and high_hz where the Hann-windowed spectrum
// of `mono` peaks, to about a tenth of a cent; and that spectrum's magnitude at any `hz`.
double spectral_peak_hz(const std::vector<double>& mono, double low_hz, double high_hz);
double magnitude_at(const std::vector<double>& mono, double hz);

// Power of `mono` in each of `octaves` octave bands from lowest_hz up, in dB (the
// mean of Hann-windowed 8192-frame spectra, so comparable between bands only).
std::vector<double> octave_levels_db(const std::vector<double>& mono, double lowest_hz, int octaves);

}  // namespace compose_test
