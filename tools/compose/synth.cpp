// synth.cpp: additive and noise synthesis of every instrument of the soundtrack.
// Looped voices hold a whole number of periods of every partial, so their loops
// join without a click; one-shots are faded to silence and freed of DC.
#include "tools/compose/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace compose {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double full_scale = 32767.0;

// Deterministic white noise, the same on every build.
struct Noise {
    // Each instrument seeds its own state, so its noise repeats exactly on every run.
    std::uint32_t state;
};

// 32-bit xorshift; the state scaled by 2^-31 and shifted down by 1 lands in [-1, 1).
double next_noise(Noise& noise) {
    noise.state ^= noise.state << 13;
    noise.state ^= noise.state >> 17;
    noise.state ^= noise.state << 5;
    return static_cast<double>(noise.state) / 2147483648.0 - 1.0;
}

double seconds_at(std::size_t frame) { return static_cast<double>(frame) / one_shot_rate; }

// Rounds to the nearest whole frame at one_shot_rate.
std::size_t frames_for(double seconds) { return static_cast<std::size_t>(std::lround(seconds * one_shot_rate)); }

// One-pole high-pass: removes DC and rumble below `cutoff_hz`.
void high_pass(std::vector<double>& signal, double cutoff_hz) {
    // Filter coefficient exp(-2π·fc / rate); the output tracks changes in the input and lets any
    // constant level decay away.
    const double a = std::exp(-two_pi * cutoff_hz / one_shot_rate);
    double previous_in = 0.0, previous_out = 0.0;
    for (double& x : signal) {
        const double y = a * (previous_out + x - previous_in);
        previous_in = x;
        previous_out = y;
        x = y;
    }
}

void low_pass(std::vector<double>& signal, double cutoff_hz) {
    // A higher cutoff makes `a` smaller, so y moves further toward each new input.
    const double a = std::exp(-two_pi * cutoff_hz / one_shot_rate);
    double y = 0.0;
    for (double& x : signal) {
        y = (1.0 - a) * x + a * y;
        x = y;
    }
}

// Short linear ramps at both ends so a one-shot starts and stops without a click.
void fade_ends(std::vector<double>& signal, double fade_in_seconds, double fade_out_seconds) {
    // Both lengths are clamped to the signal; multipliers i / n make the outermost samples exactly
    // zero.
    const std::size_t in = std::min(signal.size(), frames_for(fade_in_seconds));
    const std::size_t out = std::min(signal.size(), frames_for(fade_out_seconds));
    for (std::size_t i = 0; i < in; ++i) signal[i] *= static_cast<double>(i) / in;
    for (std::size_t i = 0; i < out; ++i) signal[signal.size() - 1 - i] *= static_cast<double>(i) / out;
}

void remove_mean(std::vector<double>& signal) {
    double sum = 0.0;
    for (double x : signal) sum += x;
    // The signal's average is subtracted so the sample is centred on zero.
    const double mean = sum / static_cast<double>(signal.size());
    for (double& x : signal) x -= mean;
}

// Scales to the given peak (fraction of full scale) and rounds to 16 bits.
std::vector<std::int16_t> to_pcm(const std::vector<double>& signal, double peak) {
    double largest = 0.0;
    for (double x : signal) largest = std::max(largest, std::abs(x));
    // Gain puts the loudest sample at `peak` of full scale; silence keeps gain 0 rather than
    // dividing by zero.
    const double gain = largest > 0.0 ? peak * full_scale / largest : 0.0;
    std::vector<std::int16_t> pcm(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(signal[i] * gain, -full_scale, full_scale)));
    return pcm;
}

// A TR-808 style cymbal tone: six square waves at unrelated frequencies.
double metal(double t) {
    static constexpr double hz[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    // Square wave per partial: +1 while its phase fraction is below one half, otherwise -1.
    for (double f : hz) sum += std::fmod(t * f, 1.0) < 0.5 ? 1.0 : -1.0;
    return sum / 6.0;
}

// Tuned so C-4 plays the frames back at one_shot_rate, as computed; `signal` is taken by value.
Instrument one_shot(const char* name, std::vector<double> signal, double peak, std::uint8_t volume,
                    std::uint8_t panning) {
    Instrument instrument;
    instrument.name = name;
    instrument.sample.name = name;
    instrument.sample.frames = to_pcm(signal, peak);
    instrument.sample.volume = volume;
    instrument.sample.panning = panning;
    const Tuning tuning = tuning_for_c4_rate(one_shot_rate);
    instrument.sample.relative_note = tuning.relative_note;
    instrument.sample.finetune = tuning.finetune;
    return instrument;
}

// A looped tone whose loop is `loop_frames` long; `fundamental_frames` is the
// period heard, so that C-4 is tuned to middle C.
Instrument looped_tone(const char* name, std::vector<double> signal, std::size_t loop_start, double fundamental_frames,
                       double peak, std::uint8_t volume, std::uint8_t panning) {
    // The loop runs from loop_start to the last frame; c4_hz * fundamental_frames is the playback
    // rate at which one period repeats c4_hz times a second.
    Instrument instrument;
    instrument.name = name;
    instrument.sample.name = name;
    instrument.sample.frames = to_pcm(signal, peak);
    instrument.sample.loop_start = static_cast<std::uint32_t>(loop_start);
    instrument.sample.loop_length = static_cast<std::uint32_t>(signal.size() - loop_start);
    instrument.sample.volume = volume;
    instrument.sample.panning = panning;
    const Tuning tuning = tuning_for_c4_rate(c4_hz * fundamental_frames);
    instrument.sample.relative_note = tuning.relative_note;
    instrument.sample.finetune = tuning.finetune;
    return instrument;
}

// A one-shot recorded with its fundamental at `recorded_hz`, tuned like the looped tones.
void tune_recording(Instrument& instrument, double recorded_hz) {
    // A tone at recorded_hz is played c4_hz / recorded_hz times faster so that C-4 sounds at
    // c4_hz.
    const Tuning tuning = tuning_for_c4_rate(one_shot_rate * c4_hz / recorded_hz);
    instrument.sample.relative_note = tuning.relative_note;
    instrument.sample.finetune = tuning.finetune;
}

}  // namespace

// XM plays C-4 at 8363 frames per second with zero tuning, so the offset in semitones is
// 12·log2(rate / 8363), split into the nearest semitone and a remainder in 1/128 semitone steps.
// Rounding leaves finetune in [-64, 64]; 64 is folded into the next semitone, e.g. -3.5 semitones
// rounds to -4 with finetune 64, which becomes -3 and -64.
Tuning tuning_for_c4_rate(double frames_per_second) {
    const double semitones = 12.0 * std::log2(frames_per_second / 8363.0);
    int relative = static_cast<int>(std::lround(semitones));
    int finetune = static_cast<int>(std::lround((semitones - relative) * 128.0));
    if (finetune > 63) {
        relative += 1;
        finetune -= 128;
    }
    return Tuning{static_cast<std::int8_t>(relative), static_cast<std::int8_t>(finetune)};
}

// Inverse of the tuning: notes count from 1, so note 49 (C-4) with zero tuning gives n = 48 and
// 8363; note 61 is an octave higher at 16726.
double playback_rate(int note, Tuning tuning) {
    const double n = (note - 1) + tuning.relative_note + tuning.finetune / 128.0;
    return 8363.0 * std::exp2((n - 48.0) / 12.0);
}

Instrument make_kick() {
    std::vector<double> s(frames_for(0.42));
    Noise noise{0x1234567u};
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        // Pitch starts at 44 + 115 + 260 = 419 Hz and falls, the 260 Hz part within milliseconds
        // and the 115 Hz part within tens of milliseconds, toward a 44 Hz body.
        const double hz = 44.0 + 115.0 * std::exp(-t / 0.028) + 260.0 * std::exp(-t / 0.004);
        // Phase is accumulated frame by frame, so the falling pitch never jumps.
        phase += two_pi * hz / one_shot_rate;
        const double body = std::sin(phase) * std::exp(-t / 0.2);
        const double click = next_noise(noise) * 0.35 * std::exp(-t / 0.0025);
        // tanh soft-clips the boosted body plus its short noise click, adding weight without
        // exceeding ±1.
        s[i] = std::tanh(1.8 * (body + click));
    }
    high_pass(s, 20.0);
    fade_ends(s, 0.0005, 0.03);
    remove_mean(s);
    return one_shot("kick", s, 0.95, 64, 128);
}

Instrument make_snare() {
    std::vector<double> s(frames_for(0.32));
    std::vector<double> hiss(s.size());
    Noise noise{0xBEEF01u};
    for (double& x : hiss) x = next_noise(noise);
    // The noise is banded to roughly 1.4 to 9 kHz before the envelope is applied, so the filters
    // see steady noise.
    high_pass(hiss, 1400.0);
    low_pass(hiss, 9000.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        // Two sines at 182 and 329 Hz give the drum body, decaying faster (45 ms) than the noise
        // (85 ms).
        const double tone = (0.7 * std::sin(two_pi * 182.0 * t) + 0.35 * std::sin(two_pi * 329.0 * t)) *
                            std::exp(-t / 0.045);
        s[i] = tone + 1.5 * hiss[i] * std::exp(-t / 0.085);
    }
    high_pass(s, 60.0);
    fade_ends(s, 0.0005, 0.04);
    remove_mean(s);
    return one_shot("snare", s, 0.9, 64, 136);
}

namespace {
// Metallic squares plus noise under an exponential decay; two 7 kHz high-pass passes leave only
// the sizzle, and the last 30 percent of the length fades out.
std::vector<double> hat_signal(double seconds, double decay, std::uint32_t seed) {
    std::vector<double> s(frames_for(seconds));
    Noise noise{seed};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        s[i] = (0.6 * metal(t) + 0.5 * next_noise(noise)) * std::exp(-t / decay);
    }
    high_pass(s, 7000.0);
    high_pass(s, 7000.0);
    fade_ends(s, 0.0003, seconds * 0.3);
    remove_mean(s);
    return s;
}
}  // namespace

// Closed and open hats differ only in length, decay and noise seed.
Instrument make_closed_hat() { return one_shot("closed hat", hat_signal(0.09, 0.022, 0xC105EDu), 0.8, 64, 160); }

Instrument make_open_hat() { return one_shot("open hat", hat_signal(0.55, 0.16, 0x0BE11u), 0.8, 64, 160); }

Instrument make_crash() {
    std::vector<double> s(frames_for(2.4));
    Noise noise{0xC4A5Bu};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        // The metal partials run 1.37 times higher than in the hats, under a 0.65 s decay.
        s[i] = (0.45 * metal(t * 1.37) + 0.8 * next_noise(noise)) * std::exp(-t / 0.65);
    }
    high_pass(s, 3200.0);
    high_pass(s, 1800.0);
    fade_ends(s, 0.002, 0.6);
    remove_mean(s);
    return one_shot("crash", s, 0.85, 64, 100);
}

// Noise that swells and brightens over `seconds`, ending on the next downbeat.
Instrument make_riser(double seconds) {
    // Progress runs from 0 to 1 over the sample. The cutoff rises quadratically from 300 to 9300
    // Hz and its coefficient is recomputed each frame; subtracting 0.7 of the low-passed part
    // leaves the brightening band, and the cubic envelope swells toward the end.
    std::vector<double> s(frames_for(seconds));
    Noise noise{0x5715Eu};
    double low = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double progress = static_cast<double>(i) / s.size();
        const double cutoff = 300.0 + 9000.0 * progress * progress;
        const double a = std::exp(-two_pi * cutoff / one_shot_rate);
        const double x = next_noise(noise) + 0.3 * metal(seconds_at(i) * (1.0 + progress));
        low = (1.0 - a) * x + a * low;
        s[i] = (x - low * 0.7) * progress * progress * progress;
    }
    high_pass(s, 150.0);
    fade_ends(s, 0.01, 0.006);
    remove_mean(s);
    return one_shot("riser", s, 0.8, 64, 128);
}

// 17 periods of 512 frames; the loop starts at period 16, the point where `opening` reaches zero,
// so only the steady spectrum repeats. Every harmonic completes whole cycles per period, so the
// loop joins seamlessly.
Instrument make_bass() {
    // Period 512 frames: 16 bright periods that mellow into the steady looped one,
    // like a filter envelope closing.
    constexpr int period = 512, attack_periods = 16, harmonics = 48;
    std::vector<double> s(static_cast<std::size_t>(period * (attack_periods + 1)));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double cycles = static_cast<double>(i) / period;
        const double opening = std::max(0.0, 1.0 - cycles / attack_periods);
        double x = 0.0;
        for (int h = 1; h <= harmonics; ++h) {
            // Steady harmonics fall off as 1/h with a soft roll-off near h = 6, the fundamental
            // raised to 1.6; the bright set reaches higher and fades with opening squared.
            const double steady = (h == 1 ? 1.6 : 1.0) / h / (1.0 + (h / 6.0) * (h / 6.0));
            const double bright = 0.9 / h / (1.0 + (h / 20.0) * (h / 20.0)) * opening * opening;
            x += (steady + bright) * std::sin(two_pi * h * cycles);
        }
        s[i] = x;
    }
    Instrument bass = looped_tone("bass", s, static_cast<std::size_t>(period * attack_periods), period, 0.9, 64, 128);
    // Envelope points pair a tick with a level out of 64; fadeout sets how fast a released note
    // dies.
    bass.volume_envelope = Envelope{{{0, 64}, {3, 58}, {14, 48}, {40, 44}}, 3};
    bass.fadeout = 0x700;
    return bass;
}

Instrument make_pad() {
    // Three saws (255, 256 and 257 periods per loop, the outer two softer, about 7 cents
    // either side) and a soft octave: every
    // partial completes whole periods in the loop, so the chorus never clicks.
    constexpr int loop = 32768, harmonics = 16;
    // Per loop of 32768 frames the saws complete 255, 256 and 257 periods and the octave 512, so
    // every harmonic finishes whole cycles and the loop at frame 0 closes without a click; 257 /
    // 256 is about 6.75 cents.
    constexpr int voices[] = {255, 256, 257, 512};
    std::vector<double> s(loop, 0.0);
    Noise phases{0x9AD5u};
    for (int voice : voices) {
        const int top = voice == 512 ? 8 : harmonics;
        const double level = voice == 512 ? 0.35 : voice == 256 ? 1.0 : 0.7;
        for (int h = 1; h <= top; ++h) {
            const double amplitude = level / std::pow(h, 1.1) / (1.0 + (h / 6.0) * (h / 6.0));
            // A random start phase per harmonic in [0, 2π) from the noise keeps the summed saws
            // from lining up into one sharp peak.
            const double phase = two_pi * (next_noise(phases) + 1.0) * 0.5;
            const double step = two_pi * h * voice / loop;
            for (int i = 0; i < loop; ++i) s[static_cast<std::size_t>(i)] += amplitude * std::sin(step * i + phase);
        }
    }
    // The centre saw has 32768 / 256 = 128 frames per period, the period given for tuning.
    Instrument pad = looped_tone("pad", s, 0, loop / 256.0, 0.9, 64, 128);
    // Starts from level 0, so each pad chord fades in.
    pad.volume_envelope = Envelope{{{0, 0}, {16, 44}, {36, 60}, {60, 54}}, 3};
    pad.fadeout = 0x140;
    return pad;
}

Instrument make_lead() {
    // A hollow, square-leaning tone; the instrument's vibrato sets in slowly.
    constexpr int period = 256, harmonics = 14;
    std::vector<double> s(period);
    for (int i = 0; i < period; ++i) {
        double x = 0.0;
        for (int h = 1; h <= harmonics; ++h) {
            // Odd harmonics at full weight, even ones at 0.3, rolling off past h = 9: the hollow,
            // square-like colour.
            const double weight = (h % 2 ? 1.0 : 0.3) / h / (1.0 + (h / 9.0) * (h / 9.0));
            x += weight * std::sin(two_pi * h * i / period);
        }
        s[static_cast<std::size_t>(i)] = x;
    }
    Instrument lead = looped_tone("lead", s, 0, period, 0.9, 64, 104);
    lead.volume_envelope = Envelope{{{0, 36}, {2, 64}, {12, 52}, {50, 46}}, 3};
    lead.fadeout = 0x480;
    lead.vibrato_type = 0;
    // XM vibrato sweep makes the vibrato grow in over time rather than start at full depth.
    lead.vibrato_sweep = 40;
    lead.vibrato_depth = 4;
    lead.vibrato_rate = 12;
    return lead;
}

Instrument make_pluck() {
    // A single 128-frame period looped; its tuning uses the same 128, so C-4 still sounds at
    // middle C.
    constexpr int period = 128, harmonics = 16;
    std::vector<double> s(period);
    for (int i = 0; i < period; ++i) {
        double x = 0.0;
        for (int h = 1; h <= harmonics; ++h) x += std::sin(two_pi * h * i / period) / h / (1.0 + (h / 8.0) * (h / 8.0));
        s[static_cast<std::size_t>(i)] = x;
    }
    Instrument pluck = looped_tone("pluck", s, 0, period, 0.9, 64, 72);
    // The volume falls from 64 to 0 within 60 ticks, giving the pluck its decay.
    pluck.volume_envelope = Envelope{{{0, 64}, {4, 34}, {12, 16}, {30, 5}, {60, 0}}, -1};
    pluck.fadeout = 0x800;
    return pluck;
}

Instrument make_bell() {
    // Recorded at C-5; the upper partials die first, as on a struck bar.
    constexpr double root = 2.0 * c4_hz;
    struct Partial {
        double ratio, amplitude, decay;
    };
    static constexpr Partial partials[] = {
        {1.0, 1.0, 1.5}, {2.0, 0.4, 0.8}, {3.0, 0.18, 0.45}, {4.07, 0.16, 0.3}, {5.43, 0.1, 0.18}, {8.12, 0.06, 0.08}};
    std::vector<double> s(frames_for(2.6));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        double x = 0.0;
        for (const Partial& p : partials) x += p.amplitude * std::exp(-t / p.decay) * std::sin(two_pi * root * p.ratio * t);
        s[i] = x;
    }
    fade_ends(s, 0.001, 0.3);
    remove_mean(s);
    Instrument bell = one_shot("bell", s, 0.9, 64, 176);
    // Must follow one_shot, overriding its tuning so that C-4 plays the C-5 recording at half
    // speed.
    tune_recording(bell, root);
    return bell;
}

Instrument make_stab() {
    // A power chord (root, fifth, octave) of detuned saws whose brightness closes fast:
    // the hit under the flashes. Recorded at C-3.
    constexpr double root = c4_hz / 2.0;
    // 1200·log2(1.00175) is about 3.03 cents of detune.
    static constexpr double spread = 0.00175;  // about 3 cents either side
    static constexpr double tones[] = {1.0 - spread, 1.0 + spread, 1.5 * (1.0 - spread),
                                       1.5 * (1.0 + spread), 2.0 * (1.0 - spread), 2.0 * (1.0 + spread)};
    std::vector<double> s(frames_for(0.75));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        const double cutoff = 700.0 + 5200.0 * std::exp(-t / 0.07);
        double x = 0.0;
        for (double ratio : tones) {
            const double f = root * ratio;
            // Each saw is summed from 1/h harmonics up to 12 kHz, each damped by exp(-h·f /
            // cutoff); the cutoff falls from 5900 toward 700 Hz with a 70 ms constant.
            for (int h = 1; h * f < 12000.0; ++h) x += std::sin(two_pi * h * f * t) / h * std::exp(-h * f / cutoff);
        }
        s[i] = x * std::exp(-t / 0.3);
    }
    fade_ends(s, 0.002, 0.15);
    high_pass(s, 40.0);
    remove_mean(s);
    Instrument stab = one_shot("stab", s, 0.9, 64, 128);
    // Recorded at c4_hz / 2 (C-3), so C-4 plays it at double speed.
    tune_recording(stab, root);
    return stab;
}

}  // namespace compose
