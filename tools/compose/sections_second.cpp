// sections_second.cpp: positions 8 to 15 - the fullest part under the photograph
// flashes, the half-time change of colour under the fire, and the calm poem.
#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"

namespace compose {
namespace {

// A hit for each flash: every 8 rows a stab on the bar's chord, a crash on each bar.
void flash_hits(Pattern& p, const char* const (&chords)[4]) {
    for (int row = 0; row < rows_per_pattern; row += 8) {
        const char* chord = chords[row / rows_per_bar];
        const bool on_bar = row % rows_per_bar == 0;
        put_note(p, row, ch_stab, chord_root_near(chord, note_number("A2")), in_stab,
                 on_bar ? level::stab : level::stab * 3 / 4);
        if (on_bar) put_note(p, row, ch_cymbal, note_number("C4"), in_crash, level::crash);
    }
}

}  // namespace

void compose_peak(std::vector<Pattern>& at) {
    static const char* const chords[4] = {"Am", "G", "F", "E"};
    for (int position = 8; position <= 9; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        put_beat(p, ch_kick, in_kick, "X...X...X...X...", level::kick);
        put_beat(p, ch_snare, in_snare, "....X.......X...", level::snare, 0, position == 9 ? 55 : 63);
        put_beat(p, ch_closed_hat, in_closed_hat, "xoxo", level::closed_hat);
        put_beat(p, ch_open_hat, in_open_hat, "..X.", level::open_hat);
        flash_hits(p, chords);
        chords_by_bar(p, chords, "R.O.R.O.R.O.R.O.", level::pad, level::bass);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar, chords[bar], 4,
                         position == 8 ? "1345 3454" : "5431 3454", level::pluck);
    }
    put_phrase(at[8], ch_lead, in_lead, 0,
               "A5:4 G5:2 A5:2 C6:4 B5:2 A5:2 | B5:6 G5:2 D5:4 G5:4 | A5:4 G5:2 F5:2 E5:4 F5:2 A5:2 | "
               "G#5:8 E5:4 B4:4",
               level::lead);
    put_phrase(at[9], ch_lead, in_lead, 0,
               "E6:6 D6:2 C6:4 B5:2 A5:2 | B5:4 G5:4 D6:6 C6:2 | A5:8 F5:4 A5:2 C6:2 | B5:4 G#5:4 E5:6 r:2",
               level::lead);
    put_roll(at[9], 56, 63, 1, level::snare / 2, level::snare);
}

void compose_fire(std::vector<Pattern>& at) {
    // 10: E minor in half time, heavier and darker; the flames start on a big hit.
    static const char* const chords10[4] = {"Em", "C", "Am", "B"};
    static const char* const chords11[4] = {"Em", "C", "D", "D"};
    for (int position = 10; position <= 11; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        const int last_drum_row = position == 11 ? 47 : 63;
        put_beat(p, ch_kick, in_kick, "X.........x.....", level::kick, 0, last_drum_row);
        put_beat(p, ch_snare, in_snare, "........X.......", level::snare, 0, last_drum_row);
        put_beat(p, ch_closed_hat, in_closed_hat, "x...x...x...x.o.", level::closed_hat, 0, last_drum_row);
        chords_by_bar(p, position == 10 ? chords10 : chords11, "R.........R.....", level::pad, level::bass);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar,
                         (position == 10 ? chords10 : chords11)[bar], 4, "1.3.4.3.2.3.4.3.", level::pluck);
    }
    Pattern& p10 = at[10];
    put_note(p10, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p10, 0, ch_stab, chord_root_near("Em", note_number("A2")), in_stab, level::stab);
    put_phrase(p10, ch_bell, in_bell, 4, "B5:12 | G5:16 | E5:8 C6:8 | D#6:16", level::bell);
    put_phrase(p10, ch_lead, in_lead, 16, "E4:8 G4:8 | A4:4 B4:4 C5:8 | B4:12 r:4", level::lead * 3 / 4);

    Pattern& p11 = at[11];
    put_note(p11, 0, ch_cymbal, note_number("C4"), in_crash, level::crash * 3 / 4);
    put_phrase(p11, ch_lead, in_lead, 0, "E5:8 D5:4 B4:4 | C5:8 G4:8 | A4:8 B4:4 D5:4 | r:16", level::lead * 3 / 4);
    put_note(p11, 48, ch_bell, note_number("A5"), in_bell, level::bell);
    put_note(p11, 56, ch_bell, note_number("F#5"), in_bell, level::bell * 3 / 4);
}

void compose_poem(std::vector<Pattern>& at) {
    // 12-15: G major, quiet on purpose. Each poem line gets its own phrase, starting at
    // rows 4 and 36 with the line, and a bell an octave above its first note.
    static const char* const chords[4][2] = {{"G", "Em"}, {"C", "D"}, {"Em", "Bm"}, {"C", "E"}};
    static const char* const phrases[4][2] = {
        {"B4:4 D5:4 G5:8 F#5:4 E5:4 D5:6 r:2", "E5:4 G5:4 B5:6 A5:2 G5:4 F#5:2 E5:4 r:2"},
        {"E5:4 G5:4 E5:4 C5:8 D5:4 E5:4 r:4", "F#5:4 A5:4 D6:8 C6:4 B5:4 A5:2 r:2"},
        {"G5:4 F#5:2 E5:6 B4:8 E5:4 G5:4 r:4", "F#5:4 D5:4 B4:8 C#5:2 D5:2 F#5:4 r:4"},
        {"E5:4 G5:4 C6:8 B5:4 A5:4 G5:4 r:4", "B5:8 G#5:4 E5:4 F#5:2 G#5:2 B5:4 r:4"}};
    static const char* const bells[4][2] = {{"B5", "E6"}, {"E6", "F#6"}, {"G6", "F#6"}, {"E6", "B6"}};
    for (int i = 0; i < 4; ++i) {
        Pattern& p = at[static_cast<std::size_t>(12 + i)];
        put_beat(p, ch_closed_hat, in_closed_hat, "o.o.", level::closed_hat / 2);
        put_beat(p, ch_snare, in_snare, "............o...", level::snare / 3);
        for (int half = 0; half < 2; ++half) {
            const int row = half * 32;
            put_chord(p, row, chords[i][half], level::pad * 2 / 3);
            put_bass(p, row, 32, chords[i][half], "R.......F.......", level::bass / 2);
            put_arpeggio(p, ch_pluck, in_pluck, row, 32, chords[i][half], 4, "1...3...4...3...", level::pluck / 2);
            put_phrase(p, ch_lead, in_lead, row + 4, phrases[i][half], level::lead / 2);
            put_note(p, row + 4, ch_bell, note_number(bells[i][half]), in_bell, level::bell / 2);
        }
    }
}

}  // namespace compose
