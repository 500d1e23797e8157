// tests/music/xm_fixture.h: writes small but valid XM modules for the player's
// tests and benchmarks: a few patterns, an order list, short samples.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace xm_fixture {

struct cell {
    std::uint8_t note = 0;        // 1..96, 97 key off
    std::uint8_t instrument = 0;  // from 1
    std::uint8_t volume = 0;      // volume column
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

struct pattern {
    int rows = 64;
    int channels = 2;
    std::vector<cell> cells;  // row by row: rows x channels
    cell& at(int row, int channel) { return cells[static_cast<std::size_t>(row * channels + channel)]; }
};

struct instrument {
    std::vector<std::int16_t> sample;  // PCM, one channel
    bool sixteen_bit = false;          // else 8-bit: values must fit -128..127
    int loop_start = 0;                // in frames; loop_length 0: no loop
    int loop_length = 0;
    std::uint8_t volume = 48;
    std::int8_t relative_note = 0;
};

struct song {
    int channels = 2;
    int speed = 6;
    int bpm = 125;
    int restart = 0;
    std::vector<std::uint8_t> orders;
    std::vector<pattern> patterns;
    std::vector<instrument> instruments;
};

pattern empty_pattern(int rows, int channels);

// A short 8-bit square wave, looped: enough to make every note audible.
instrument square_instrument();

// orders.size() x rows of notes on every channel: the kind of load a real
// song puts on the mixer (several voices, 16-bit samples, effects).
song busy_song(int channels, int pattern_count, int rows);
// Speed 2 at 100 BPM (a row every 50 ms), one channel: a square note on
// every fourth row, cut on the next, so each note's start stands out in a
// recording of what was played (50 ms of tone, 150 ms of silence).
song blips_song();

// The file's bytes, exactly as a tracker would save them.
std::vector<std::uint8_t> bytes(const song& s);

// Byte offsets of the parts of a file, for tests that damage one of them.
constexpr std::size_t header_size_offset = 60;
constexpr std::size_t bpm_offset = 78;
constexpr std::size_t first_pattern_offset = 336;

void write_file(const std::string& path, const std::vector<std::uint8_t>& data);

}  // namespace xm_fixture
