// sections_common.cpp: drum and chord figures used by more than one section.
#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"

namespace compose {

void chords_by_bar(Pattern& p, const char* const (&chords)[4], const char* bass_rhythm, int pad_volume,
                   int bass_volume) {
    for (int bar = 0; bar < 4; ++bar) {
        put_chord(p, bar * rows_per_bar, chords[bar], pad_volume);
        put_bass(p, bar * rows_per_bar, rows_per_bar, chords[bar], bass_rhythm, bass_volume);
    }
}

void put_roll(Pattern& p, int first_row, int last_row, int step, int from_volume, int to_volume) {
    for (int row = first_row; row <= last_row; row += step) {
        const int volume = from_volume + (to_volume - from_volume) * (row - first_row) / (last_row - first_row);
        put_note(p, row, ch_snare, note_number("C4"), in_snare, volume);
    }
}

void groove_drums(Pattern& p, const char* accent_chord, bool accent_row_8, bool fill) {
    put_beat(p, ch_kick, in_kick, accent_row_8 ? "X.......X.x....." : "X.....x...x.....", level::kick, 0, 15);
    put_beat(p, ch_kick, in_kick, "X.....x...x.....", level::kick, 16, 63);
    put_beat(p, ch_snare, in_snare, "....X.......X...", level::snare, 0, fill ? 55 : 63);
    put_beat(p, ch_closed_hat, in_closed_hat, "o.x.o.x.o.x.o.x.", level::closed_hat);
    put_beat(p, ch_open_hat, in_open_hat, "..............X.", level::open_hat, 16, 31);
    put_beat(p, ch_open_hat, in_open_hat, "..............X.", level::open_hat, 48, 63);
    const int stab_note = chord_root_near(accent_chord, note_number("A2"));
    put_note(p, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p, 0, ch_stab, stab_note, in_stab, level::stab);
    if (accent_row_8) {
        put_note(p, 8, ch_open_hat, note_number("C4"), in_open_hat, level::open_hat);
        put_note(p, 8, ch_stab, stab_note, in_stab, level::stab * 3 / 4);
    }
    if (fill) put_roll(p, 56, 63, 1, level::snare / 2, level::snare);
}

}  // namespace compose
