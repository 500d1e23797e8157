// drums.cpp: the kit and the effects - kick, snare, hats, shaker, clap, toms, cymbals,
// riser - synthesised from sines and noise; one-shots faded to silence and freed of DC.
#include <cmath>

#include "tools/compose/shaping.h"
#include "tools/compose/synth.h"

namespace compose {
namespace {

void finish(std::vector<double>& s, double fade_in, double fade_out) {
    fade_ends(s, fade_in, fade_out);
    remove_mean(s);
}

std::vector<double> hat_signal(double seconds, double decay, std::uint32_t seed) {
    std::vector<double> s(frames_for(seconds));
    Noise noise{seed};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        s[i] = (0.6 * metal(t) + 0.5 * next_noise(noise)) * std::exp(-t / decay);
    }
    high_pass(s, 3500.0);
    high_pass(s, 3500.0);
    finish(s, 0.0003, seconds * 0.3);
    return s;
}

std::vector<double> crash_signal() {
    std::vector<double> s(frames_for(2.4));
    Noise noise{0xC4A5Bu};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        s[i] = (0.45 * metal(t * 1.37) + 0.8 * next_noise(noise)) * std::exp(-t / 0.65);
    }
    high_pass(s, 3200.0);
    high_pass(s, 1800.0);
    finish(s, 0.002, 0.6);
    return s;
}

}  // namespace

Instrument make_kick() {
    std::vector<double> s(frames_for(0.42));
    Noise noise{0x1234567u};
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        const double hz = 44.0 + 115.0 * std::exp(-t / 0.028) + 260.0 * std::exp(-t / 0.004);
        phase += two_pi * hz / one_shot_rate;
        const double body = std::sin(phase) * std::exp(-t / 0.2);
        const double click = next_noise(noise) * 0.35 * std::exp(-t / 0.0025);
        s[i] = std::tanh(1.8 * (body + click));
    }
    high_pass(s, 20.0);
    finish(s, 0.0005, 0.03);
    return one_shot("kick", s, 0.95, 128);
}

Instrument make_snare() {
    std::vector<double> s(frames_for(0.32));
    std::vector<double> hiss(s.size());
    Noise noise{0xBEEF01u};
    for (double& x : hiss) x = next_noise(noise);
    high_pass(hiss, 1400.0);
    low_pass(hiss, 11000.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        const double tone =
            (0.7 * std::sin(two_pi * 182.0 * t) + 0.35 * std::sin(two_pi * 329.0 * t)) * std::exp(-t / 0.045);
        s[i] = tone + 1.5 * hiss[i] * std::exp(-t / 0.085);
    }
    high_pass(s, 60.0);
    fade_ends(s, 0.0005, 0.04);
    add_room(s, 0.7, 0.45);
    remove_mean(s);
    return one_shot("snare", s, 0.9, 136);
}

Instrument make_clap() {
    // Three quick slaps and a longer one, band-limited noise, in the same room as the snare.
    std::vector<double> s(frames_for(0.25));
    Noise noise{0xC1A9u};
    static constexpr double starts[] = {0.0, 0.011, 0.023, 0.036};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        double envelope = 0.0;
        for (double start : starts)
            if (t >= start) envelope = std::exp(-(t - start) / (start == starts[3] ? 0.06 : 0.008));
        s[i] = next_noise(noise) * envelope;
    }
    high_pass(s, 900.0);
    low_pass(s, 5000.0);
    fade_ends(s, 0.0005, 0.05);
    add_room(s, 0.9, 0.6);
    remove_mean(s);
    return one_shot("clap", s, 0.85, 112);
}

Instrument make_closed_hat() { return one_shot("closed hat", hat_signal(0.14, 0.035, 0xC105EDu), 0.95, 160); }

Instrument make_open_hat() { return one_shot("open hat", hat_signal(0.55, 0.16, 0x0BE11u), 0.95, 160); }

Instrument make_shaker() {
    // A short swell of bright noise: the air above the hats on the off-beats.
    std::vector<double> s(frames_for(0.16));
    Noise noise{0x5A4Cu};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        s[i] = next_noise(noise) * (1.0 - std::exp(-t / 0.012)) * std::exp(-t / 0.05);
    }
    high_pass(s, 4000.0);
    high_pass(s, 4000.0);
    finish(s, 0.001, 0.03);
    return one_shot("shaker", s, 0.95, 96);
}

Instrument make_tom() {
    // Recorded at C-4; fills play it higher and lower by note.
    std::vector<double> s(frames_for(0.45));
    Noise noise{0x7033u};
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        phase += two_pi * (110.0 + 70.0 * std::exp(-t / 0.05)) / one_shot_rate;
        s[i] = std::sin(phase) * std::exp(-t / 0.16) + 0.2 * next_noise(noise) * std::exp(-t / 0.01);
    }
    high_pass(s, 40.0);
    fade_ends(s, 0.0005, 0.05);
    add_room(s, 0.6, 0.35);
    remove_mean(s);
    return one_shot("tom", s, 0.9, 128);
}

Instrument make_crash() {
    Instrument crash = one_shot("crash", crash_signal(), 0.85, 100);
    // The wash spreads out from the left as it rings.
    crash.panning_envelope = Envelope{{{0, 22}, {30, 34}, {90, 40}}};
    return crash;
}

Instrument make_ride() {
    // A ride: a bright ping over a long, even wash; it keeps the top open in the loud parts.
    std::vector<double> s(frames_for(1.2));
    Noise noise{0x41DEu};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = seconds_at(i);
        const double ping = std::sin(two_pi * 3150.0 * t) * std::exp(-t / 0.12) +
                            0.5 * std::sin(two_pi * 4730.0 * t) * std::exp(-t / 0.08);
        s[i] = (0.5 * metal(t * 2.3) + 0.6 * next_noise(noise)) * std::exp(-t / 0.45) + 0.35 * ping;
    }
    high_pass(s, 3000.0);
    high_pass(s, 3000.0);
    finish(s, 0.0005, 0.3);
    return one_shot("ride", s, 0.95, 176);
}

Instrument make_reverse_cymbal(double seconds) {
    // The crash played backwards, cut to end exactly `seconds` after it starts.
    std::vector<double> crash = crash_signal();
    std::vector<double> s(crash.rbegin(), crash.rend());
    const std::size_t keep = std::min(s.size(), frames_for(seconds));
    s.erase(s.begin(), s.end() - static_cast<std::ptrdiff_t>(keep));
    finish(s, 0.02, 0.004);
    return one_shot("reverse cymbal", s, 0.8, 150);
}

Instrument make_riser(double seconds) {
    // Noise that swells and brightens over `seconds`, ending on the next downbeat.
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
    finish(s, 0.01, 0.006);
    return one_shot("riser", s, 0.8, 128);
}

}  // namespace compose
