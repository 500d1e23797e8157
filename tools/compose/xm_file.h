// xm_file.h: an Extended Module held in memory, and its encoding as XM 1.04 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace compose {

constexpr int rows_per_pattern = 64;
constexpr std::uint8_t key_off = 97;

// One cell of a pattern; 0 in a field means "nothing there".
struct Cell {
    std::uint8_t note = 0;        // 1..96 (C-0..B-7), or key_off
    std::uint8_t instrument = 0;  // 1..128
    std::uint8_t volume = 0;      // volume column byte (0x10..0x50 sets 0..64)
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

struct Pattern {
    int rows = rows_per_pattern;
    int channels = 0;
    std::vector<Cell> cells;  // row-major: rows x channels
};

struct EnvelopePoint {
    std::uint16_t tick;
    std::uint16_t value;  // 0..64
};

struct Envelope {
    std::vector<EnvelopePoint> points;  // empty: envelope off
    int sustain = -1;                   // point index, -1: none
    int loop_start = -1;                // point indices of a loop, -1: none
    int loop_end = -1;
};

// A 16-bit mono sample with its loop in frames and its tuning.
struct Sample {
    std::string name;
    std::vector<std::int16_t> frames;
    std::uint32_t loop_start = 0;   // frames
    std::uint32_t loop_length = 0;  // frames; 0: one-shot
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;  // 1/128 semitone
    std::uint8_t panning = 128;
    std::int8_t relative_note = 0;  // semitones added to the pattern note
};

struct Instrument {
    std::string name;
    Sample sample;
    Envelope volume_envelope;
    Envelope panning_envelope;  // values 0..64, 32 centre
    std::uint16_t fadeout = 0;
    std::uint8_t vibrato_type = 0;
    std::uint8_t vibrato_sweep = 0;
    std::uint8_t vibrato_depth = 0;
    std::uint8_t vibrato_rate = 0;
};

struct Song {
    std::string name;
    std::string tracker;
    int channels = 0;
    int speed = 6;
    int bpm = 125;
    int restart = 0;
    std::vector<std::uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;  // instrument 1 is instruments[0]
};

Pattern make_pattern(int channels, int rows = rows_per_pattern);
Cell& cell_at(Pattern& pattern, int row, int channel);
const Cell& cell_at(const Pattern& pattern, int row, int channel);

// The whole file, little-endian, every size field equal to what follows it.
std::vector<std::uint8_t> encode_xm(const Song& song);

}  // namespace compose
