// sections_last.cpp: positions 16 to 22 - the outro under the closing cards, thinning
// out, and the last phrase that comes home to A minor before the show ends.
#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"

namespace compose {

void compose_outro(std::vector<Pattern>& at) {
    static const char* const theme_chords[4] = {"Am", "F", "Dm", "E"};  // as in the groove
    static const char* const chords[4] = {"Am", "F", "C", "G"};
    static const char* const last_chords[4] = {"Am", "F", "C", "E"};

    // 16-17: the groove and the theme once more; the greetings card lands on row 0.
    for (int position = 16; position <= 17; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        groove_drums(p, "Am", false, position == 17);  // a fill into the credits
        chords_by_bar(p, theme_chords, "R..R..R.R.O.R.O.", level::pad, level::bass);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar, theme_chords[bar], 4, "1345 4315",
                         level::pluck);
    }
    put_phrase(at[16], ch_lead, in_lead, 0, theme_question, level::lead);
    put_phrase(at[17], ch_lead, in_lead, 0, theme_answer, level::lead);

    // 18-19: the credits; snare and lead leave, the bell sings the theme.
    for (int position = 18; position <= 19; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        put_beat(p, ch_kick, in_kick, "X.......X.......", level::kick * 3 / 4);
        put_beat(p, ch_closed_hat, in_closed_hat, "o.x.", level::closed_hat * 3 / 4);
        chords_by_bar(p, theme_chords, "R...R...R...R.O.", level::pad, level::bass * 3 / 4);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar, theme_chords[bar], 4, "1.3.4.3.",
                         level::pluck * 3 / 4);
    }
    put_note(at[18], 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_phrase(at[18], ch_bell, in_bell, 0, "E5:6 D5:2 C5:4 B4:2 C5:2 | A4:16 | G4:6 E5:2 D5:8 | B4:16", level::bell);
    put_phrase(at[19], ch_bell, in_bell, 0, "E5:2 A5:4 G5:2 E5:8 | C5:16 | F5:8 D5:8 | B4:16", level::bell);

    // 20-21: the small logo; only pad, bass, bell and a soft pulse are left.
    for (int position = 20; position <= 21; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        put_beat(p, ch_kick, in_kick, "x...............", level::kick * 2 / 3);
        put_beat(p, ch_closed_hat, in_closed_hat, "..o.", level::closed_hat / 2);
        chords_by_bar(p, position == 21 ? last_chords : chords, "R...............", level::pad, level::bass * 2 / 3);
    }
    put_note(at[20], 0, ch_cymbal, note_number("C4"), in_crash, level::crash * 3 / 4);
    put_phrase(at[20], ch_bell, in_bell, 4, "A5:12 | F5:16 | E5:8 G5:8 | D5:16", level::bell * 3 / 4);
    put_phrase(at[21], ch_bell, in_bell, 4, "C6:12 | A5:16 | G5:8 E5:8 | G#5:8 B5:8", level::bell * 3 / 4);
}

void compose_ending(std::vector<Pattern>& at) {
    // 22: F, then E, home to A minor on row 32; it rings past row 36, where the show ends.
    Pattern& p = at[22];
    put_note(p, 0, ch_kick, note_number("C4"), in_kick, level::kick / 2);
    put_note(p, 0, ch_cymbal, note_number("C4"), in_crash, level::crash / 2);
    put_chord(p, 0, "Fmaj7", level::pad);
    put_chord(p, 16, "Esus4", level::pad);
    put_chord(p, 24, "E", level::pad);
    put_chord(p, 32, "Am", level::pad);
    release_chord(p, 52);
    put_bass(p, 0, 16, "F", "R...............", level::bass * 2 / 3);
    put_bass(p, 16, 16, "E", "R...............", level::bass * 2 / 3);
    put_bass(p, 32, 32, "Am", "R...................^...........", level::bass * 3 / 4);
    put_phrase(p, ch_lead, in_lead, 0, "C5:8 A4:8 | B4:8 G#4:8 | A4:16 | r:16", level::lead * 3 / 4);
    put_note(p, 32, ch_kick, note_number("C4"), in_kick, level::kick * 2 / 3);
    put_note(p, 32, ch_cymbal, note_number("C4"), in_crash, level::crash * 2 / 3);
    put_note(p, 32, ch_bell, note_number("A5"), in_bell, level::bell);
    put_note(p, 32, ch_stab, note_number("A2"), in_stab, level::stab / 2);
}

}  // namespace compose
