// sections_first.cpp: positions 0 to 7 - the opening under the text cards, the main
// groove under the captions and the break under the flickering word.
#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"

namespace compose {

void compose_opening(std::vector<Pattern>& at) {
    // 0: A minor, almost still; one clear downbeat for the first card. The bass holds
    // and walks down to the next chord instead of striking every row.
    Pattern& p0 = at[0];
    put_note(p0, 0, ch_kick, note_number("C4"), in_kick, level::kick);
    put_note(p0, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p0, 32, ch_kick, note_number("C4"), in_kick, level::kick / 2);
    put_chord(p0, 0, "Am", level::pad / 3);
    slide_volume(p0, ch_pad1, 1, 15, 1);  // the chord breathes in, one voice after the other
    slide_volume(p0, ch_pad2, 3, 17, 1);
    slide_volume(p0, ch_pad3, 5, 19, 1);
    put_chord(p0, 32, "Fmaj7", level::pad);
    put_phrase(p0, ch_bass, in_bass, 0, "A1:16 | A1:8 G1:8 | F1:32", level::bass * 3 / 4);
    put_phrase(p0, ch_bell, in_bell, 8, "E5:8 | A5:8 G5:8 | E5:16 | C5:8 E5:8", level::bell);
    put_note(p0, 48, ch_bell, note_number("C5"), in_bell, level::bell * 3 / 4);  // softer the second time
    swell_into(p0, 0, level::swell / 2);                                         // into the second card

    // 1: the second card gets its own downbeat; strings, hats and a pickup lead into the groove.
    Pattern& p1 = at[1];
    put_note(p1, 0, ch_kick, note_number("C4"), in_kick, level::kick);
    put_note(p1, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p1, 32, ch_kick, note_number("C4"), in_kick, level::kick / 2);
    put_chord(p1, 0, "C", level::pad);
    double_chord(p1, 0, level::strings / 2);
    put_chord(p1, 32, "G", level::pad);
    double_chord(p1, 32, level::strings * 3 / 4);
    put_chord(p1, 48, "E", level::pad);
    double_chord(p1, 48, level::strings);
    put_phrase(p1, ch_bass, in_bass, 0, "C2:24 B1:8 | G1:16 | E1:8", level::bass * 3 / 4);
    put_bass(p1, 56, 8, "E", "O...R.O.", level::bass * 3 / 4);
    put_phrase(p1, ch_bell, in_bell, 8, "G5:8 | C6:8 B5:8 | D6:8 B5:8 | G#5:16", level::bell);
    put_beat(p1, ch_closed_hat, in_closed_hat, "o.x.", level::closed_hat * 3 / 4, 32, 63);
    humanise(p1, ch_closed_hat, 4, 1);
    put_shaker(p1, "......x.", level::shaker / 2, 32, 63);
    put_arpeggio(p1, ch_pluck, in_pluck, 32, 16, "G", 4, "1.2.3.4.3.2.3.4.", level::pluck * 3 / 4);
    put_arpeggio(p1, ch_pluck, in_pluck, 48, 16, "E", 4, "1.2.3.4.3.2.3.4.", level::pluck * 3 / 4);
    humanise(p1, ch_pluck, 4, 2);
    put_beat(p1, ch_snare, in_snare, "o...x.xX", level::snare, 56, 63);
    tom_fill(p1, 58, "2.3.4.", level::tom * 3 / 4);
}

void compose_groove(std::vector<Pattern>& at) {
    // i VI iv V, coloured differently on each pass so no two bars of bass and pad repeat exactly.
    static const char* const chords[4][4] = {
        {"Am", "F", "Dm", "E"}, {"Am", "F", "Dm", "E7"}, {"Am7", "Fmaj7", "Dm7", "E"}, {"Am", "Fmaj7", "Dm", "E7"}};
    static const char* const bass_rhythms[4] = {"R..R..R.R.O.R.O.", "R..R..R.R.O.RO.F", "R.OR..R.R.O.R.OF",
                                                "R..R.OR.R.O.RFO."};
    static const char* const figures[4] = {"1345", "1345 4315", "3454 3121", "1345 6543"};
    release_strings(at[2], 0);  // the pickup's strings give way to the groove, before 4 voices them anew
    for (int position = 2; position <= 5; ++position) {
        const int pass = position - 2;
        Pattern& p = at[static_cast<std::size_t>(position)];
        groove_drums(p, "Am", true, position == 5, 10 * position);
        chords_by_bar(p, chords[pass], bass_rhythms[pass], level::pad, level::bass, position >= 4 ? level::strings : 0);
        humanise(p, ch_bass, 3, 20 + position);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar, chords[pass][bar], 4, figures[pass],
                         level::pluck);
        humanise(p, ch_pluck, 5, 30 + position);
    }
    // 3: a bell answers the captions from above.
    put_phrase(at[3], ch_bell, in_bell, 4, "E6:4 C6:8 | A5:16", level::bell * 3 / 4);
    put_phrase(at[3], ch_bell, in_bell, 36, "D6:4 A5:8 | G#5:16", level::bell * 3 / 4);
    put_beat(at[3], ch_snare, in_snare, "o.xX", level::snare, 60, 63);  // turn into the theme
    tom_fill(at[3], 61, "1.2", level::tom * 2 / 3);

    // 4 and 5: the theme, asked and answered, over strings, a tenor line and claps.
    put_phrase(at[4], ch_lead, in_lead, 0, theme_question, level::lead);
    put_phrase(at[5], ch_lead, in_lead, 0, theme_answer, level::lead);
    put_phrase(at[4], ch_counter, in_strings, 0, "A3:8 C4:8 | A3:8 F3:8 | F3:8 A3:4 D4:4 | E4:8 B3:8", level::counter);
    put_phrase(at[5], ch_counter, in_strings, 0, "C4:8 E4:8 | F4:8 C4:8 | A3:8 D4:8 | E4:8 G#3:8", level::counter);
    for (int position = 4; position <= 5; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        put_beat(p, ch_clap, in_clap, "....x.......X...", level::clap);
        put_beat(p, ch_ride, in_ride, "x.o.", level::ride);
        humanise(p, ch_ride, 5, 90 + position);
    }
    // ... the answer's long notes sing, and the last one dives away before the break, a little rudely.
    put_effect(at[5], 16, ch_lead, 0x04, 0x53);
    put_effect(at[5], 48, ch_lead, 0x04, 0x64);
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
    release_strings(p6, 0);
    put_key_off(p6, 0, ch_counter);
    put_chord(p6, 32, "Bb", level::pad * 2 / 3);
    slide_volume(p6, ch_pad1, 33, 40, 1);  // the B flat swells in
    slide_volume(p6, ch_pad2, 33, 40, 1);
    slide_volume(p6, ch_pad3, 33, 40, 1);
    put_phrase(p6, ch_bass, in_bass, 0, "D2:24 C2:8 | Bb1:32", level::bass * 3 / 4);
    put_beat(p6, ch_closed_hat, in_closed_hat, "..o.", level::closed_hat, 4, 63);
    humanise(p6, ch_closed_hat, 6, 6);
    put_arpeggio(p6, ch_pluck, in_pluck, 0, 32, "Dm", 4, "1.3.4.3.5.3.4.3.", level::pluck * 3 / 4);
    put_arpeggio(p6, ch_pluck, in_pluck, 32, 32, "Bb", 4, "1.3.4.3.5.3.4.3.", level::pluck * 3 / 4);
    humanise(p6, ch_pluck, 5, 7);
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
    double_chord(p7, 32, level::strings);
    put_phrase(p7, ch_bass, in_bass, 0, "G1:16 | G1:8 F1:8 | E1:16", level::bass * 3 / 4);
    put_bass(p7, 48, 16, "A", "R.O.R.O.", level::bass);
    put_beat(p7, ch_closed_hat, in_closed_hat, "..o.", level::closed_hat, 0, 31);
    put_beat(p7, ch_closed_hat, in_closed_hat, "o.x.", level::closed_hat, 32, 63);
    humanise(p7, ch_closed_hat, 6, 8);
    put_shaker(p7, "..x.", level::shaker, 32, 63);
    put_arpeggio(p7, ch_pluck, in_pluck, 0, 32, "Gm", 4, "1.3.4.3.5.3.4.3.", level::pluck * 3 / 4);
    put_arpeggio(p7, ch_pluck, in_pluck, 32, 32, "A", 4, "1345", level::pluck);
    put_phrase(p7, ch_lead, in_lead, 8, "Bb4:4 D5:4 | G5:8 F5:4 D5:4 | E5:8 C#5:8 | r:16", level::lead * 3 / 4);
    for (int row = 41; row < 48; ++row) put_effect(p7, row, ch_lead, 0x0A, 0x02);  // the C sharp fades under the roll
    put_roll(p7, 32, 47, 2, level::snare / 4, level::snare * 2 / 3);
    put_roll(p7, 48, 63, 1, level::snare / 2, level::snare);
    humanise(p7, ch_snare, 4, 9);
    put_beat(p7, ch_kick, in_kick, "X...", level::kick, 48, 63);
    put_note(p7, 48, ch_cymbal, note_number("C4"), in_riser, level::crash);
    tom_fill(p7, 56, "1.2.3.4.", level::tom);
    swell_into(p7, 0, level::swell);
}

}  // namespace compose
