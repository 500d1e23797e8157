// arrangement.h: the soundtrack, position by position, and the levels it is mixed at.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/compose/notation.h"
#include "tools/compose/xm_file.h"

namespace compose {

constexpr int song_positions = 23;

// The lead's theme, asked and answered: in the groove (4, 5) and again in the
// outro (16, 17).
constexpr const char* theme_question =
    "E5:6 D5:2 C5:4 B4:2 C5:2 | A4:8 G4:2 A4:2 C5:4 | A4:6 E5:2 D5:4 C5:2 D5:2 | B4:8 r:4 D5:2 E5:2";
constexpr const char* theme_answer =
    "E5:2 A5:4 G5:2 E5:4 D5:2 E5:2 | C5:8 A4:2 C5:2 F5:4 | F5:8 E5:2 D5:2 E5:4 | B4:8 G#4:4 r:4";

// The whole mix's level (XM global volume, 0..64), set on the first row.
constexpr int global_volume = 60;

// Mixing levels (volume column, 0..64) shared by the sections.
namespace level {
constexpr int kick = 54;
constexpr int snare = 56;
constexpr int closed_hat = 56;
constexpr int open_hat = 44;
constexpr int crash = 40;
constexpr int bass = 46;
constexpr int pad = 22;
constexpr int lead = 40;
constexpr int pluck = 22;
constexpr int bell = 32;
constexpr int stab = 46;
constexpr int strings = 22;
constexpr int counter = 30;
constexpr int shaker = 52;
constexpr int clap = 34;
constexpr int tom = 44;
constexpr int chime = 34;
constexpr int swell = 36;
constexpr int ride = 44;
}  // namespace level

// Each fills its positions of `at` (one pattern per position).
void compose_opening(std::vector<Pattern>& at);  // 0-1, A minor
void compose_groove(std::vector<Pattern>& at);   // 2-5, A minor
void compose_break(std::vector<Pattern>& at);    // 6-7, D minor
void compose_peak(std::vector<Pattern>& at);     // 8-9, A minor (Andalusian)
void compose_fire(std::vector<Pattern>& at);     // 10-11, E minor, half time
void compose_poem(std::vector<Pattern>& at);     // 12-15, G major
void compose_outro(std::vector<Pattern>& at);    // 16-21, A minor
void compose_ending(std::vector<Pattern>& at);   // 22, cadence onto A minor

// Helpers the sections share.
// One chord a bar for four bars on the pad, with the bass rhythm under each, and
// doubled by the strings when `strings_volume` is not 0.
void chords_by_bar(Pattern& p, const char* const (&chords)[4], const char* bass_rhythm, int pad_volume, int bass_volume,
                   int strings_volume = 0);
// A crescendo of snare hits every `step` rows from first_row to last_row.
void put_roll(Pattern& p, int first_row, int last_row, int step, int from_volume, int to_volume);
// The main groove's drums with a crash and a stab on row 0 (and on row 8 when
// `accent_row_8`), ending in a snare fill when `fill`; `touch` picks the player's
// velocities, different for each position.
void groove_drums(Pattern& p, const char* accent_chord, bool accent_row_8, bool fill, unsigned touch);

// The hand of a player, the same on every build: each note on `channel` louder or
// softer by up to `spread`.
void humanise(Pattern& p, int channel, int spread, unsigned seed);
// Notes on the off-beat eighths of `channel` (rows 2, 6, 10 ...) pushed `ticks` late: a light swing.
void swing(Pattern& p, int channel, int ticks);
// A volume slide in the volume column on rows first..last, `per_row` (1..15) up, or down when negative.
void slide_volume(Pattern& p, int channel, int first_row, int last_row, int per_row);
// Toms from high to low on the steps of `steps` ('1' highest .. '4' lowest, '.' rest).
void tom_fill(Pattern& p, int first_row, const char* steps, int volume);
// Shaker hits that answer from alternate sides.
void put_shaker(Pattern& p, const char* hits, int loud, int first_row = 0, int last_row = rows_per_pattern - 1);
// A reversed cymbal that swells into `row` of the pattern after `p` (or of `p` itself
// when `row` is at least 8).
void swell_into(Pattern& p, int row, int volume);

// `from` channel repeated later and softer on the `to` channel, across patterns,
// from the side `panning` names.
void add_echo(std::vector<Pattern>& at, int from, int to, int delay_rows, int percent, std::uint8_t panning);

// The whole module.
Song compose_song();

}  // namespace compose
