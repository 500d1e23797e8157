// sections_common.cpp: drum and chord figures used by more than one section, and the
// touches of a player: velocity, swing, slides, fills.
#include <algorithm>

#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"

namespace compose {
namespace {

constexpr std::uint8_t effect_extended = 0x0E;
// The extended effect's delay subcommand sits in the parameter's high nibble, and swing ORs the
// tick count into the low nibble.
constexpr std::uint8_t note_delay = 0xD0;
constexpr std::uint8_t set_panning = 0x08;

// A small deterministic hash: the same "random" touch on every build.
int scatter(unsigned seed, int row, int channel, int spread) {
    // Mixes the seed, row and channel, then reduces the result to -spread..spread. For example,
    // spread 2 gives h % 5 - 2, and spread 0 always gives 0.
    unsigned h = seed * 2654435761u ^ static_cast<unsigned>(row * 40503 + channel * 9973);
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<int>(h % static_cast<unsigned>(2 * spread + 1)) - spread;
}

}  // namespace

// Puts one chord per bar for four bars of rows_per_bar rows. Each double_chord follows its
// put_chord because it reads the pad voicing just set.
void chords_by_bar(Pattern& p, const char* const (&chords)[4], const char* bass_rhythm, int pad_volume, int bass_volume,
                   int strings_volume) {
    for (int bar = 0; bar < 4; ++bar) {
        put_chord(p, bar * rows_per_bar, chords[bar], pad_volume);
        if (strings_volume > 0) double_chord(p, bar * rows_per_bar, strings_volume);
        put_bass(p, bar * rows_per_bar, rows_per_bar, chords[bar], bass_rhythm, bass_volume);
    }
}

// Interpolates linearly from first_row to last_row. For example, 56..63 from 20 to 40 gives 31 at
// row 60. With step 2 over 32..47 the last hit is row 46, just short of to_volume.
void put_roll(Pattern& p, int first_row, int last_row, int step, int from_volume, int to_volume) {
    for (int row = first_row; row <= last_row; row += step) {
        const int volume = from_volume + (to_volume - from_volume) * (row - first_row) / (last_row - first_row);
        put_note(p, row, ch_snare, note_number("C4"), in_snare, volume);
    }
}

// When `fill` is set, the snare line stops at row 55 to leave 56..63 for the roll and toms.
// Humanise runs after the lines are written, and swing runs last so it only adds delays where no
// effect is already set.
void groove_drums(Pattern& p, const char* accent_chord, bool accent_row_8, bool fill, unsigned touch) {
    put_beat(p, ch_kick, in_kick, accent_row_8 ? "X.......X.x....." : "X.....x...x.....", level::kick, 0, 15);
    put_beat(p, ch_kick, in_kick, "X.....x...x...o.", level::kick, 16, 63);
    put_beat(p, ch_snare, in_snare, "....X..o....X.o.", level::snare, 0, fill ? 55 : 63);
    put_beat(p, ch_closed_hat, in_closed_hat, "oox.oxxoo.xooxx.", level::closed_hat);
    put_beat(p, ch_open_hat, in_open_hat, "..............X.", level::open_hat, 16, 31);
    put_beat(p, ch_open_hat, in_open_hat, "..............X.", level::open_hat, 48, 63);
    put_shaker(p, "..x...x...x...xo", level::shaker);
    const int stab_note = chord_root_near(accent_chord, note_number("A2"));
    put_note(p, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p, 0, ch_stab, stab_note, in_stab, level::stab);
    if (accent_row_8) {
        put_note(p, 8, ch_open_hat, note_number("C4"), in_open_hat, level::open_hat);
        put_note(p, 8, ch_stab, stab_note, in_stab, level::stab * 3 / 4);
    }
    if (fill) {
        put_roll(p, 56, 63, 1, level::snare / 2, level::snare);
        tom_fill(p, 56, "1.1.2.3.", level::tom);
    }
    humanise(p, ch_kick, 2, touch);
    humanise(p, ch_closed_hat, 5, touch + 1);
    humanise(p, ch_shaker, 6, touch + 2);
    swing(p, ch_closed_hat, 1);
}

void humanise(Pattern& p, int channel, int spread, unsigned seed) {
    for (int row = 0; row < p.rows; ++row) {
        Cell& cell = cell_at(p, row, channel);
        // Only real notes with a set-volume value of 0x10..0x50 are changed. Empty columns,
        // key-offs and slide codes are skipped.
        if (cell.note == 0 || cell.note == key_off || cell.volume < 0x10 || cell.volume > 0x50) continue;
        // For example, 0x30 (32) with a scatter of -3 becomes 29, stored as 0x2D. The clamp keeps
        // a soft hit from going silent.
        const int volume = std::clamp(cell.volume - 0x10 + scatter(seed, row, channel, spread), 1, 64);
        cell.volume = static_cast<std::uint8_t>(0x10 + volume);
    }
}

void swing(Pattern& p, int channel, int ticks) {
    // Visits rows 2, 6, 10 and so on, the second sixteenth of each eighth.
    for (int row = 2; row < p.rows; row += 4) {
        Cell& cell = cell_at(p, row, channel);
        if (cell.note != 0 && cell.effect == 0) put_effect(p, row, channel, effect_extended, note_delay | ticks);
    }
}

// Volume-column codes 0x90..0x9F slide up and 0x80..0x8F slide down, with the size capped at 15.
// For example, per_row 1 gives 0x91.
void slide_volume(Pattern& p, int channel, int first_row, int last_row, int per_row) {
    // Fine slides: one step on the first tick of each row, smooth at this speed.
    const std::uint8_t code = static_cast<std::uint8_t>((per_row > 0 ? 0x90 : 0x80) | std::min(15, std::abs(per_row)));
    for (int row = first_row; row <= last_row; ++row) {
        Cell& cell = cell_at(p, row, channel);
        // Only empty volume columns get the slide, so rows that set a volume keep it.
        if (cell.volume == 0) cell.volume = code;
    }
}

void tom_fill(Pattern& p, int first_row, const char* steps, int volume) {
    static const char* const pitches[4] = {"G4", "D4", "A3", "E3"};
    for (int i = 0; steps[i] != '\0'; ++i) {
        if (steps[i] == '.') continue;
        // '1'..'4' pick G4 down to E3, and any other non-'.' character is clamped into that range.
        const int which = std::clamp(steps[i] - '1', 0, 3);
        put_note(p, first_row + i, ch_tom, note_number(pitches[which]), in_tom,
                 std::min(64, volume - 6 + i));  // a crescendo
        // Pans from 0xC0 for '1' down to 0x48 for '4', so the fill moves from right to left as the
        // toms descend.
        put_effect(p, first_row + i, ch_tom, set_panning, static_cast<std::uint8_t>(0xC0 - which * 0x28));
    }
}

void put_shaker(Pattern& p, const char* hits, int loud, int first_row, int last_row) {
    put_beat(p, ch_shaker, in_shaker, hits, loud, first_row, last_row);
    bool left = true;
    // Alternates left and right over every row that holds a shaker note, including notes written
    // before this call.
    for (int row = first_row; row <= last_row; ++row) {
        if (cell_at(p, row, ch_shaker).note == 0) continue;
        put_effect(p, row, ch_shaker, set_panning, left ? 0x48 : 0xB8);
        left = !left;
    }
}

void swell_into(Pattern& p, int row, int volume) {
    // A row below 8 wraps to the end of this same pattern. Row 0 puts the swell at
    // rows_per_pattern - 8, leading into whatever plays next.
    const int start = row >= 8 ? row - 8 : row + rows_per_pattern - 8;
    put_note(p, start, ch_swell, note_number("C4"), in_reverse_cymbal, volume);
}

}  // namespace compose
