// synth.h: the soundtrack's instruments, synthesised from scratch and tuned to the XM pitch scale.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/compose/xm_file.h"

namespace compose {

constexpr double c4_hz = 261.6255653;  // pattern note C-4 sounds middle C
constexpr int one_shot_rate = 44100;   // frames per second of the drum and bell recordings

struct Tuning {
    std::int8_t relative_note;
    std::int8_t finetune;  // 1/128 semitone, -64..63
};

// The relative note and finetune that make pattern note C-4 play a sample at
// `frames_per_second` (linear table: C-4 with no tuning plays 8363 frames/s).
Tuning tuning_for_c4_rate(double frames_per_second);

// The playback rate, in frames per second, that pattern note `note` (1..96)
// gives a sample with this tuning.
double playback_rate(int note, Tuning tuning);

// Drums and effects: one-shots meant to be played at C-4.
Instrument make_kick();
Instrument make_snare();
Instrument make_closed_hat();
Instrument make_open_hat();
Instrument make_crash();
Instrument make_ride();
Instrument make_riser(double seconds);
Instrument make_reverse_cymbal(double seconds);
Instrument make_shaker();
Instrument make_clap();
Instrument make_tom();  // pitched by note for fills

// Pitched voices: pattern notes sound at their names (A-4 = 440 Hz).
Instrument make_bass();
Instrument make_pad();
Instrument make_strings();
Instrument make_lead();
Instrument make_bright_lead();
Instrument make_pluck();
Instrument make_bell();
Instrument make_chime();
Instrument make_stab();

}  // namespace compose
