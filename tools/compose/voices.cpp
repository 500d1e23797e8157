// voices.cpp: the pitched instruments - bass, pads, strings, two leads, pluck, bells
// and the stab. Looped voices hold a whole number of periods of every partial, so
// their loops join without a click.
#include <algorithm>
#include <cmath>

#include "tools/compose/shaping.h"
#include "tools/compose/synth.h"

namespace compose {
namespace {

// Detuned saws summed over one loop of `loop` frames; each voice completes
// `cycles` periods in it. The heard period is loop / 256 frames.
std::vector<double> ensemble(int loop, const std::vector<std::pair<int, double>>& voices, int harmonics, double rolloff,
                             std::uint32_t seed) {
    std::vector<double> s(static_cast<std::size_t>(loop), 0.0);
    Noise phases{seed};
    for (const auto& [cycles, level] : voices) {
        const int top = cycles > 256 * 3 / 2 ? harmonics / 2 : harmonics;
        for (int h = 1; h <= top; ++h) {
            const double amplitude = level / std::pow(h, 1.1) / (1.0 + (h / rolloff) * (h / rolloff));
            const double phase = two_pi * (next_noise(phases) + 1.0) * 0.5;
            const double step = two_pi * h * cycles / loop;
            for (int i = 0; i < loop; ++i) s[static_cast<std::size_t>(i)] += amplitude * std::sin(step * i + phase);
        }
    }
    return s;
}

// A struck sound whose partials (ratio to the root, level, decay in seconds) die
// away each at its own rate; recorded at `root_hz`.
struct Partial {
    double ratio, amplitude, decay;
};

std::vector<double> struck(double root_hz, double seconds, const std::vector<Partial>& partials) {
    std::vector<double> s(frames_for(seconds));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        double x = 0.0;
        for (const Partial& p : partials)
            x += p.amplitude * std::exp(-t / p.decay) * std::sin(two_pi * root_hz * p.ratio * t);
        s[i] = x;
    }
    return s;
}

// Bright noise, high-passed, that loops over `loop` frames without a seam: the loop's
// head is crossfaded with the noise that follows its tail.
std::vector<double> looped_air(int loop, double cutoff_hz, std::uint32_t seed) {
    const std::size_t length = static_cast<std::size_t>(loop), overlap = length / 8;
    std::vector<double> noise(length + overlap);
    Noise source{seed};
    for (double& x : noise) x = next_noise(source);
    high_pass(noise, cutoff_hz);
    high_pass(noise, cutoff_hz);
    std::vector<double> air(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(length));
    for (std::size_t i = 0; i < overlap; ++i) {
        const double in = static_cast<double>(i) / overlap;
        air[i] = noise[i] * in + noise[length + i] * (1.0 - in);
    }
    return air;
}

double rms(const std::vector<double>& s) {
    double sum = 0.0;
    for (double x : s) sum += x * x;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// Mixes `air` into the tone at `ratio` of the tone's own level.
void add_air(std::vector<double>& tone, const std::vector<double>& air, double ratio) {
    const double gain = ratio * rms(tone) / rms(air);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] += gain * air[i];
}

}  // namespace

Instrument make_bass() {
    // Period 512 frames: 16 bright periods that mellow into the steady looped one,
    // like a filter envelope closing. The steady tone keeps its 2nd to 5th harmonics
    // strong, so the bass is heard in the low middle and not only felt.
    constexpr int period = 512, attack_periods = 16, harmonics = 48;
    std::vector<double> s(static_cast<std::size_t>(period * (attack_periods + 1)));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double cycles = static_cast<double>(i) / period;
        const double opening = std::max(0.0, 1.0 - cycles / attack_periods);
        double x = 0.0;
        for (int h = 1; h <= harmonics; ++h) {
            const double steady = (h == 1 ? 1.6 : 1.0) / h / (1.0 + (h / 9.0) * (h / 9.0));
            const double bright = 0.9 / h / (1.0 + (h / 20.0) * (h / 20.0)) * opening * opening;
            x += (steady + bright) * std::sin(two_pi * h * cycles);
        }
        s[i] = x;
    }
    Instrument bass = looped_tone("bass", s, static_cast<std::size_t>(period * attack_periods), period, 0.9, 128);
    bass.volume_envelope = Envelope{{{0, 64}, {3, 58}, {14, 48}, {40, 44}}, 3};
    bass.fadeout = 0x700;
    return bass;
}

Instrument make_pad() {
    // Three saws about 7 cents apart, a soft octave and a breath of high noise; the
    // voices drift across the stereo field while the chord holds.
    constexpr int loop = 32768;
    std::vector<double> s = ensemble(loop, {{255, 0.7}, {256, 1.0}, {257, 0.7}, {512, 0.35}}, 20, 8.0, 0x9AD5u);
    add_air(s, looped_air(loop, 4500.0, 0x9A1u), 0.2);
    Instrument pad = looped_tone("pad", s, 0, loop / 256.0, 0.9, 128);
    pad.volume_envelope = Envelope{{{0, 0}, {16, 44}, {36, 60}, {60, 54}}, 3};
    pad.panning_envelope = Envelope{{{0, 32}, {80, 24}, {200, 40}, {320, 24}}, -1, 1, 3};
    pad.fadeout = 0x140;
    return pad;
}

Instrument make_strings() {
    // Five bright saws spread over about 25 cents, slow to speak and slow to leave,
    // with a gentle vibrato and a slow sweep from side to side.
    // The bow's breath, high noise a quarter as strong as the tone, gives the top air.
    constexpr int loop = 32768;
    std::vector<double> s =
        ensemble(loop, {{254, 0.5}, {255, 0.8}, {256, 1.0}, {257, 0.8}, {258, 0.5}}, 28, 16.0, 0x57A1u);
    add_air(s, looped_air(loop, 4500.0, 0xA1Bu), 0.25);
    Instrument strings = looped_tone("strings", s, 0, loop / 256.0, 0.9, 128);
    strings.volume_envelope = Envelope{{{0, 0}, {24, 50}, {48, 60}, {90, 56}}, 3};
    strings.panning_envelope = Envelope{{{0, 32}, {120, 16}, {240, 48}, {360, 16}}, -1, 1, 3};
    strings.fadeout = 0x180;
    strings.vibrato_sweep = 60;
    strings.vibrato_depth = 2;
    strings.vibrato_rate = 9;
    return strings;
}

Instrument make_lead() {
    // A pulse whose width swings slowly from square to thin and back over 64 periods:
    // the colour of a held note keeps changing. The vibrato sets in late.
    constexpr int period = 256, periods = 64, harmonics = 24;
    std::vector<double> s(static_cast<std::size_t>(period * periods));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double cycles = static_cast<double>(i) / period;
        const double width = 0.32 - 0.17 * std::cos(two_pi * cycles / periods);
        double x = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            x += std::sin(std::numbers::pi * h * width) / h / (1.0 + (h / 10.0) * (h / 10.0)) *
                 std::sin(two_pi * h * cycles);
        s[i] = x;
    }
    Instrument lead = looped_tone("lead", s, 0, period, 0.9, 104);
    lead.volume_envelope = Envelope{{{0, 36}, {2, 64}, {12, 52}, {50, 46}}, 3};
    lead.fadeout = 0x480;
    lead.vibrato_sweep = 40;
    lead.vibrato_depth = 4;
    lead.vibrato_rate = 12;
    return lead;
}

Instrument make_bright_lead() {
    // Three saws close together: the lead's brighter, wider voice for the loudest parts.
    constexpr int loop = 32768;
    Instrument lead =
        looped_tone("bright lead", ensemble(loop, {{127, 0.6}, {128, 1.0}, {129, 0.6}}, 30, 12.0, 0x1EADu), 0,
                    loop / 128.0, 0.9, 150);
    lead.volume_envelope = Envelope{{{0, 50}, {2, 64}, {16, 50}, {60, 44}}, 3};
    lead.fadeout = 0x500;
    lead.vibrato_sweep = 24;
    lead.vibrato_depth = 5;
    lead.vibrato_rate = 14;
    return lead;
}

Instrument make_pluck() {
    constexpr int period = 128, harmonics = 24;
    std::vector<double> s(period);
    for (int i = 0; i < period; ++i) {
        double x = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            x += std::sin(two_pi * h * i / period) / h / (1.0 + (h / 11.0) * (h / 11.0));
        s[static_cast<std::size_t>(i)] = x;
    }
    Instrument pluck = looped_tone("pluck", s, 0, period, 0.9, 72);
    pluck.volume_envelope = Envelope{{{0, 64}, {4, 34}, {12, 16}, {30, 5}, {60, 0}}};
    pluck.fadeout = 0x800;
    return pluck;
}

Instrument make_bell() {
    // Recorded at C-5 in a large room; the upper partials die first, as on a struck bar.
    constexpr double root = 2.0 * c4_hz;
    std::vector<double> s = struck(root, 2.6,
                                   {{1.0, 1.0, 1.5},
                                    {2.0, 0.4, 0.8},
                                    {3.0, 0.18, 0.45},
                                    {4.07, 0.16, 0.3},
                                    {5.43, 0.1, 0.18},
                                    {8.12, 0.06, 0.08}});
    fade_ends(s, 0.001, 0.3);
    add_room(s, 1.6, 0.5);
    remove_mean(s);
    Instrument bell = one_shot("bell", s, 0.9, 176);
    tune_recording(bell, root);
    fade_on_release(bell, 0x300);
    return bell;
}

Instrument make_chime() {
    // Glassy and high, recorded at C-6: inharmonic partials that shimmer and fade into
    // a long room. It marks the moments the pictures change on their own.
    constexpr double root = 4.0 * c4_hz;
    std::vector<double> s = struck(
        root, 1.6, {{1.0, 1.0, 0.9}, {2.76, 0.5, 0.35}, {5.40, 0.3, 0.15}, {8.93, 0.15, 0.07}, {1.004, 0.6, 1.2}});
    fade_ends(s, 0.0005, 0.2);
    add_room(s, 2.0, 0.7);
    remove_mean(s);
    Instrument chime = one_shot("chime", s, 0.85, 200);
    tune_recording(chime, root);
    fade_on_release(chime, 0x300);
    return chime;
}

Instrument make_stab() {
    // A power chord (root, fifth, octave) of detuned saws whose brightness closes fast:
    // the hit under the flashes, with its room. Recorded at C-3.
    constexpr double root = c4_hz / 2.0;
    static constexpr double spread = 0.00175;  // about 3 cents either side
    static constexpr double tones[] = {1.0 - spread,         1.0 + spread,         1.5 * (1.0 - spread),
                                       1.5 * (1.0 + spread), 2.0 * (1.0 - spread), 2.0 * (1.0 + spread)};
    std::vector<double> s(frames_for(0.75));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        const double cutoff = 700.0 + 5200.0 * std::exp(-t / 0.07);
        double x = 0.0;
        for (double ratio : tones) {
            const double f = root * ratio;
            for (int h = 1; h * f < 12000.0; ++h) x += std::sin(two_pi * h * f * t) / h * std::exp(-h * f / cutoff);
        }
        s[i] = x * std::exp(-t / 0.3);
    }
    fade_ends(s, 0.002, 0.15);
    high_pass(s, 40.0);
    add_room(s, 1.0, 0.4);
    remove_mean(s);
    Instrument stab = one_shot("stab", s, 0.9, 128);
    tune_recording(stab, root);
    fade_on_release(stab, 0x400);
    return stab;
}

}  // namespace compose
