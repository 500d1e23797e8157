// sections_first.cpp: positions 0 to 7 - the opening under the text cards, the main
// groove under the captions and the break under the flickering word.
#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"

namespace compose {

void compose_opening(std::vector<Pattern>& at) {
    // 0: A minor, almost still; one clear downbeat for the first card.
    Pattern& p0 = at[0];
    put_note(p0, 0, ch_kick, note_number("C4"), in_kick, level::kick);
    put_note(p0, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p0, 32, ch_kick, note_number("C4"), in_kick, level::kick / 2);
    put_chord(p0, 0, "Am", level::pad);
    put_chord(p0, 32, "Fmaj7", level::pad);
    put_bass(p0, 0, 32, "Am", "R", level::bass * 3 / 4);
    put_bass(p0, 32, 32, "F", "R", level::bass * 3 / 4);
    put_phrase(p0, ch_bell, in_bell, 8, "E5:8 | A5:8 G5:8 | E5:16 | C5:8 E5:8", level::bell);

    // 1: the second card gets its own downbeat; hats and a pickup lead into the groove.
    Pattern& p1 = at[1];
    put_note(p1, 0, ch_kick, note_number("C4"), in_kick, level::kick);
    put_note(p1, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p1, 32, ch_kick, note_number("C4"), in_kick, level::kick / 2);
    put_chord(p1, 0, "C", level::pad);
    put_chord(p1, 32, "G", level::pad);
    put_chord(p1, 48, "E", level::pad);
    put_bass(p1, 0, 32, "C", "R", level::bass * 3 / 4);
    put_bass(p1, 32, 16, "G", "R", level::bass * 3 / 4);
    put_bass(p1, 48, 16, "E", "R.......O...R.O.", level::bass * 3 / 4);
    put_phrase(p1, ch_bell, in_bell, 8, "G5:8 | C6:8 B5:8 | D6:8 B5:8 | G#5:16", level::bell);
    put_beat(p1, ch_closed_hat, in_closed_hat, "o.x.", level::closed_hat * 3 / 4, 32, 63);
    put_arpeggio(p1, ch_pluck, in_pluck, 32, 16, "G", 4, "1.2.3.4.3.2.3.4.", level::pluck * 3 / 4);
    put_arpeggio(p1, ch_pluck, in_pluck, 48, 16, "E", 4, "1.2.3.4.3.2.3.4.", level::pluck * 3 / 4);
    put_beat(p1, ch_snare, in_snare, "o...x.xX", level::snare, 56, 63);
}

void compose_groove(std::vector<Pattern>& at) {
    static const char* const chords[4] = {"Am", "F", "Dm", "E"};  // i VI iv V
    static const char* const figures[4] = {"1345", "1345 4315", "3454 3121", "1345 6543"};
    for (int position = 2; position <= 5; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        groove_drums(p, "Am", true, position == 5);
        chords_by_bar(p, chords, "R..R..R.R.O.R.O.", level::pad, level::bass);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar, chords[bar], 4,
                         figures[position - 2], level::pluck);
    }
    // 3: a bell answers the captions from above.
    put_phrase(at[3], ch_bell, in_bell, 4, "E6:4 C6:8 | A5:16", level::bell * 3 / 4);
    put_phrase(at[3], ch_bell, in_bell, 36, "D6:4 A5:8 | G#5:16", level::bell * 3 / 4);
    put_beat(at[3], ch_snare, in_snare, "o.xX", level::snare, 60, 63);  // turn into the theme

    // 4 and 5: the theme, asked and answered.
    put_phrase(at[4], ch_lead, in_lead, 0, theme_question, level::lead);
    put_phrase(at[5], ch_lead, in_lead, 0, theme_answer, level::lead);
    // ... and the last note dives away before the break, a little rudely.
    for (int row = 57; row <= 59; ++row) put_effect(at[5], row, ch_lead, 0x02, 0x0C);
}

void compose_break(std::vector<Pattern>& at) {
    // 6: D minor, the drums fall away; the bell stutters with the flickering word.
    Pattern& p6 = at[6];
    put_note(p6, 0, ch_kick, note_number("C4"), in_kick, level::kick);
    put_note(p6, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p6, 0, ch_stab, chord_root_near("Dm", note_number("A2")), in_stab, level::stab);
    put_note(p6, 0, ch_bell, note_number("A5"), in_bell, level::bell);
    put_note(p6, 2, ch_bell, note_number("A5"), in_bell, level::bell * 3 / 4);
    put_note(p6, 3, ch_bell, note_number("D6"), in_bell, level::bell);
    put_chord(p6, 0, "Dm", level::pad);
    put_chord(p6, 32, "Bb", level::pad);
    put_bass(p6, 0, 32, "Dm", "R...............", level::bass * 3 / 4);
    put_bass(p6, 32, 32, "Bb", "R...............", level::bass * 3 / 4);
    put_beat(p6, ch_closed_hat, in_closed_hat, "..o.", level::closed_hat, 4, 63);
    put_arpeggio(p6, ch_pluck, in_pluck, 0, 32, "Dm", 4, "1.3.4.3.5.3.4.3.", level::pluck * 3 / 4);
    put_arpeggio(p6, ch_pluck, in_pluck, 32, 32, "Bb", 4, "1.3.4.3.5.3.4.3.", level::pluck * 3 / 4);
    put_phrase(p6, ch_lead, in_lead, 8, "D5:4 E5:4 | F5:8 A5:8 | G5:8 F5:4 E5:4 | D5:12 r:4", level::lead * 3 / 4);
    put_effect(p6, 16, ch_lead, 0x03, 0x18);  // glide up into F5 and A5 instead of striking them
    put_effect(p6, 24, ch_lead, 0x03, 0x18);
    // The long D5 turns into a chip arpeggio (D F A over the B flat): a wink to the old trackers.
    for (int row = 52; row < 60; ++row) put_effect(p6, row, ch_lead, 0x00, 0x37);

    // 7: "vere ... VERE", then a build back into the drums.
    Pattern& p7 = at[7];
    put_note(p7, 0, ch_cymbal, note_number("C4"), in_crash, level::crash * 3 / 4);
    put_note(p7, 0, ch_bell, note_number("A5"), in_bell, level::bell);
    put_note(p7, 2, ch_bell, note_number("D6"), in_bell, level::bell);
    put_chord(p7, 0, "Gm", level::pad);
    put_chord(p7, 32, "A", level::pad);
    put_bass(p7, 0, 32, "Gm", "R...............", level::bass * 3 / 4);
    put_bass(p7, 32, 16, "A", "R...............", level::bass * 3 / 4);
    put_bass(p7, 48, 16, "A", "R.O.R.O.", level::bass);
    put_beat(p7, ch_closed_hat, in_closed_hat, "..o.", level::closed_hat, 0, 31);
    put_beat(p7, ch_closed_hat, in_closed_hat, "o.x.", level::closed_hat, 32, 63);
    put_arpeggio(p7, ch_pluck, in_pluck, 0, 32, "Gm", 4, "1.3.4.3.5.3.4.3.", level::pluck * 3 / 4);
    put_arpeggio(p7, ch_pluck, in_pluck, 32, 32, "A", 4, "1345", level::pluck);
    put_phrase(p7, ch_lead, in_lead, 8, "Bb4:4 D5:4 | G5:8 F5:4 D5:4 | E5:8 C#5:8 | r:16", level::lead * 3 / 4);
    put_roll(p7, 32, 47, 2, level::snare / 4, level::snare * 2 / 3);
    put_roll(p7, 48, 63, 1, level::snare / 2, level::snare);
    put_beat(p7, ch_kick, in_kick, "X...", level::kick, 48, 63);
    put_note(p7, 48, ch_cymbal, note_number("C4"), in_riser, level::crash);
}

}  // namespace compose
