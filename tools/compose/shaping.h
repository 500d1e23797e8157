// shaping.h: the signal tools every instrument is built from - deterministic noise,
// filters, fades, a baked-in room, and the step from a signal to a tuned XM instrument.
#pragma once
#include <cstdint>
#include <numbers>
#include <vector>

#include "tools/compose/synth.h"
#include "tools/compose/xm_file.h"

namespace compose {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Deterministic white noise, the same on every build.
struct Noise {
    std::uint32_t state;
};
double next_noise(Noise& noise);

double seconds_at(std::size_t frame);
std::size_t frames_for(double seconds);

// One-pole filters: high_pass also removes DC.
void high_pass(std::vector<double>& signal, double cutoff_hz);
void low_pass(std::vector<double>& signal, double cutoff_hz);

// Short linear ramps at both ends so a one-shot starts and stops without a click.
void fade_ends(std::vector<double>& signal, double fade_in_seconds, double fade_out_seconds);
void remove_mean(std::vector<double>& signal);

// The recording played in a room: the signal is lengthened by `tail_seconds` of
// diffuse reflections (parallel combs into all-passes) mixed in at `wet`, the tail
// darker than the direct sound and faded to silence at its end.
void add_room(std::vector<double>& signal, double tail_seconds, double wet);

// A TR-808 style cymbal tone: six square waves at unrelated frequencies.
double metal(double t);

// A one-shot recorded at one_shot_rate, played at C-4 as recorded.
Instrument one_shot(const char* name, const std::vector<double>& signal, double peak, std::uint8_t panning);

// A looped tone whose loop starts at `loop_start` and runs to the end; one period of
// the note heard lasts `fundamental_frames`, so that C-4 is tuned to middle C.
Instrument looped_tone(const char* name, const std::vector<double>& signal, std::size_t loop_start,
                       double fundamental_frames, double peak, std::uint8_t panning);

// A one-shot recorded with its fundamental at `recorded_hz`, tuned like the looped tones.
void tune_recording(Instrument& instrument, double recorded_hz);

// Lets a one-shot be faded by a key off instead of being cut: full level held at a
// sustain point, then a fade-out of about 32768 / fadeout ticks.
void fade_on_release(Instrument& instrument, std::uint16_t fadeout);

}  // namespace compose
