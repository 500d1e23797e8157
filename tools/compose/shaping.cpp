// shaping.cpp: filters, fades, the baked-in room and the making of tuned instruments.
#include "tools/compose/shaping.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace compose {
namespace {

// Largest 16-bit sample magnitude; to_pcm maps a signal peak of 1.0 onto it and clamps to plus or
// minus this value.
constexpr double full_scale = 32767.0;

// Scales to the given peak (fraction of full scale) and rounds to 16 bits.
std::vector<std::int16_t> to_pcm(const std::vector<double>& signal, double peak) {
    // The loudest absolute sample sets the gain, so the result peaks at `peak` of full scale
    // whatever the input level; e.g. largest 2.0 with peak 0.9 gives gain 0.9 * 32767 / 2 ≈ 14745,
    // so 2.0 becomes 29490. A silent or empty signal gets gain 0 instead of a division by zero.
    double largest = 0.0;
    for (double x : signal) largest = std::max(largest, std::abs(x));
    const double gain = largest > 0.0 ? peak * full_scale / largest : 0.0;
    std::vector<std::int16_t> pcm(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(signal[i] * gain, -full_scale, full_scale)));
    return pcm;
}

// Common start of every instrument: the name goes on both instrument and sample, the frames are
// normalised by to_pcm, and sample volume is 64, the XM maximum. Loop and tuning are left to the
// callers.
Instrument named(const char* name, const std::vector<double>& signal, double peak, std::uint8_t panning) {
    Instrument instrument;
    instrument.name = name;
    instrument.sample.name = name;
    instrument.sample.frames = to_pcm(signal, peak);
    instrument.sample.volume = 64;
    instrument.sample.panning = panning;
    return instrument;
}

// Turns the rate at which the sample must play for note C-4 into the sample's relative_note and
// finetune.
void apply_tuning(Instrument& instrument, double c4_rate) {
    const Tuning tuning = tuning_for_c4_rate(c4_rate);
    instrument.sample.relative_note = tuning.relative_note;
    instrument.sample.finetune = tuning.finetune;
}

}  // namespace

// Xorshift with shifts 13, 17, 5 on 32 bits; dividing by 2^31 and subtracting 1 maps the state
// onto [-1, 1). A given seed always yields the same sequence.
double next_noise(Noise& noise) {
    noise.state ^= noise.state << 13;
    noise.state ^= noise.state >> 17;
    noise.state ^= noise.state << 5;
    return static_cast<double>(noise.state) / 2147483648.0 - 1.0;
}

// Frame and time conversions at one_shot_rate; frames_for rounds to the nearest frame.
double seconds_at(std::size_t frame) { return static_cast<double>(frame) / one_shot_rate; }

std::size_t frames_for(double seconds) { return static_cast<std::size_t>(std::lround(seconds * one_shot_rate)); }

// One-pole high-pass y[n] = a * (y[n-1] + x[n] - x[n-1]): a constant input decays to zero, so DC
// is removed. Higher cutoff gives smaller a and faster decay. State starts at zero on each call,
// so running it twice stacks two poles for a steeper slope.
void high_pass(std::vector<double>& signal, double cutoff_hz) {
    const double a = std::exp(-two_pi * cutoff_hz / one_shot_rate);
    double previous_in = 0.0, previous_out = 0.0;
    for (double& x : signal) {
        const double y = a * (previous_out + x - previous_in);
        previous_in = x;
        previous_out = y;
        x = y;
    }
}

// Exponential smoothing toward the input; a higher cutoff makes a smaller, so the output follows
// the input faster.
void low_pass(std::vector<double>& signal, double cutoff_hz) {
    const double a = std::exp(-two_pi * cutoff_hz / one_shot_rate);
    double y = 0.0;
    for (double& x : signal) {
        y = (1.0 - a) * x + a * y;
        x = y;
    }
}

// Ramp lengths are clamped to the signal size, and a zero length skips its loop, so no division by
// zero. The factors i / n start at 0, so the first and last samples become exactly zero; e.g. a
// 4-frame fade-in scales by 0, 0.25, 0.5, 0.75.
void fade_ends(std::vector<double>& signal, double fade_in_seconds, double fade_out_seconds) {
    const std::size_t in = std::min(signal.size(), frames_for(fade_in_seconds));
    const std::size_t out = std::min(signal.size(), frames_for(fade_out_seconds));
    for (std::size_t i = 0; i < in; ++i) signal[i] *= static_cast<double>(i) / in;
    for (std::size_t i = 0; i < out; ++i) signal[signal.size() - 1 - i] *= static_cast<double>(i) / out;
}

void remove_mean(std::vector<double>& signal) {
    double sum = 0.0;
    for (double x : signal) sum += x;
    const double mean = sum / static_cast<double>(signal.size());
    for (double& x : signal) x -= mean;
}

// The dry signal is first lengthened with zeros so the reflections have room; four parallel combs
// are averaged into `tail`, which then passes two all-passes in series before being mixed back at
// `wet`.
void add_room(std::vector<double>& signal, double tail_seconds, double wet) {
    // Mutually prime delays (about 30 to 40 ms) keep the reflections from ringing.
    static constexpr std::array<std::size_t, 4> comb_delays = {1381, 1493, 1601, 1733};
    static constexpr std::array<std::size_t, 2> allpass_delays = {347, 113};
    const std::size_t dry_size = signal.size();
    signal.resize(dry_size + frames_for(tail_seconds), 0.0);
    std::vector<double> tail(signal.size(), 0.0);
    for (std::size_t delay : comb_delays) {
        // Feedback for a fall of 60 dB over the tail; the damping darkens each pass.
        const double feedback = std::pow(10.0, -3.0 * static_cast<double>(delay) / one_shot_rate / tail_seconds);
        std::vector<double> line(delay, 0.0);
        double damped = 0.0;
        for (std::size_t i = 0; i < signal.size(); ++i) {
            // Circular buffer: slot i % delay still holds what was written delay frames ago, so it
            // must be read before it is overwritten.
            const double out = line[i % delay];
            // One-pole low-pass inside the feedback loop: high frequencies lose more on each trip,
            // so later reflections are darker.
            damped = 0.6 * out + 0.4 * damped;
            line[i % delay] = signal[i] + feedback * damped;
            tail[i] += out / comb_delays.size();
        }
    }
    for (std::size_t delay : allpass_delays) {
        std::vector<double> line(delay, 0.0);
        for (std::size_t i = 0; i < tail.size(); ++i) {
            const double buffered = line[i % delay];
            // All-pass with coefficient 0.5: it smears the comb echoes into a denser tail without
            // tilting the overall spectrum.
            const double in = tail[i] + 0.5 * buffered;
            line[i % delay] = in;
            tail[i] = buffered - 0.5 * in;
        }
    }
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] += wet * tail[i];
    // No fade-in; the last min(tail / 2, 0.5) seconds are ramped down so the lengthened sample
    // ends at zero.
    fade_ends(signal, 0.0, std::min(tail_seconds * 0.5, 0.5));
}

double metal(double t) {
    static constexpr double hz[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    // Each partial is a square wave, +1 for the first half of its cycle and -1 for the second;
    // dividing the six by 6 keeps the sum within [-1, 1].
    for (double f : hz) sum += std::fmod(t * f, 1.0) < 0.5 ? 1.0 : -1.0;
    return sum / 6.0;
}

Instrument one_shot(const char* name, const std::vector<double>& signal, double peak, std::uint8_t panning) {
    // Tuned so C-4 plays the frames at one_shot_rate, the rate they were computed at.
    Instrument instrument = named(name, signal, peak, panning);
    apply_tuning(instrument, one_shot_rate);
    return instrument;
}

Instrument looped_tone(const char* name, const std::vector<double>& signal, std::size_t loop_start,
                       double fundamental_frames, double peak, std::uint8_t panning) {
    Instrument instrument = named(name, signal, peak, panning);
    // The loop runs from loop_start to the last frame. Playing C-4 at c4_hz * fundamental_frames
    // frames per second repeats a period of fundamental_frames c4_hz times a second; e.g. a
    // 256-frame period needs 256 * c4_hz.
    instrument.sample.loop_start = static_cast<std::uint32_t>(loop_start);
    instrument.sample.loop_length = static_cast<std::uint32_t>(signal.size() - loop_start);
    apply_tuning(instrument, c4_hz * fundamental_frames);
    return instrument;
}

void tune_recording(Instrument& instrument, double recorded_hz) {
    // A tone recorded at recorded_hz must be sped up by c4_hz / recorded_hz to sound at C-4; a
    // tone at 2 * c4_hz therefore plays at half one_shot_rate.
    apply_tuning(instrument, one_shot_rate * c4_hz / recorded_hz);
}

void fade_on_release(Instrument& instrument, std::uint16_t fadeout) {
    // Two points both at 64 with sustain on the second: the note holds full level until key off,
    // then fadeout takes it down instead of a hard cut.
    instrument.volume_envelope = Envelope{{{0, 64}, {1, 64}}, 1};
    instrument.fadeout = fadeout;
}

}  // namespace compose
