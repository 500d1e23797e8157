// sections_last.cpp: positions 16 to 22 - the outro under the closing cards, thinning
// out, and the last phrase that comes home to A minor and dies away before the show ends.
#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"

namespace compose {

void compose_outro(std::vector<Pattern>& at) {
    // The theme's chords come back coloured again, so the reprise is heard as one.
    static const char* const theme_chords[4][4] = {
        {"Am", "F", "Dm7", "E"}, {"Am7", "F", "Dm", "E7"}, {"Am", "F", "Dm", "Esus4"}, {"Am", "Fmaj7", "Dm", "E"}};
    static const char* const theme_bass[4] = {"R..R..R.R.O.R.OR", "R..R.OR.R.O.R.FO", "R...R...R...R.O.",
                                              "R.......R.O.R..."};
    static const char* const chords[4] = {"Am", "F", "C", "G"};
    static const char* const last_chords[4] = {"Am", "F", "C", "E"};

    // 16-17: the groove and the theme once more; the greetings card lands on row 0.
    for (int position = 16; position <= 17; ++position) {
        const int pass = position - 16;
        Pattern& p = at[static_cast<std::size_t>(position)];
        groove_drums(p, "Am", false, position == 17, 10 * position);  // a fill into the credits
        put_beat(p, ch_clap, in_clap, "....x.......X...", level::clap);
        put_beat(p, ch_ride, in_ride, "x...x.o.", level::ride);
        humanise(p, ch_ride, 5, 94 + position);
        chords_by_bar(p, theme_chords[pass], theme_bass[pass], level::pad, level::bass, level::strings);
        humanise(p, ch_bass, 3, 70 + position);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar, theme_chords[pass][bar], 4,
                         "1345 4315", level::pluck);
        humanise(p, ch_pluck, 5, 72 + position);
    }
    put_phrase(at[16], ch_lead, in_lead, 0, theme_question, level::lead);
    put_phrase(at[17], ch_lead, in_bright_lead, 0, theme_answer, level::lead);  // the answer in the peak's colour
    put_effect(at[17], 16, ch_lead, 0x04, 0x53);
    put_effect(at[17], 48, ch_lead, 0x04, 0x64);
    put_phrase(at[16], ch_counter, in_strings, 0, "E4:8 C4:8 | C4:8 A3:8 | A3:8 F4:8 | E4:16", level::counter);
    put_phrase(at[17], ch_counter, in_strings, 0, "E4:16 | F4:8 A4:8 | F4:8 D4:8 | B3:8 r:8", level::counter);

    // 18-19: the credits; snare and lead leave, the bell sings the theme. The
    // strings are released first: what 19 voices must start afresh.
    release_strings(at[18], 0);
    for (int position = 18; position <= 19; ++position) {
        const int pass = position - 16;
        Pattern& p = at[static_cast<std::size_t>(position)];
        put_beat(p, ch_kick, in_kick, "X.......X.......", level::kick * 3 / 4);
        put_beat(p, ch_closed_hat, in_closed_hat, "o.x.", level::closed_hat * 3 / 4);
        put_shaker(p, "..x.", level::shaker * 3 / 4);
        humanise(p, ch_closed_hat, 5, 74 + position);
        swing(p, ch_closed_hat, 1);
        chords_by_bar(p, theme_chords[pass], theme_bass[pass], level::pad, level::bass * 3 / 4,
                      position == 19 ? level::strings : 0);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar, theme_chords[pass][bar], 4,
                         "1.3.4.3.", level::pluck * 3 / 4);
        humanise(p, ch_pluck, 4, 76 + position);
    }
    put_note(at[18], 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_phrase(at[18], ch_bell, in_bell, 0, "E5:6 D5:2 C5:4 B4:2 C5:2 | A4:16 | G4:6 E5:2 D5:8 | B4:16", level::bell);
    put_phrase(at[19], ch_bell, in_bell, 0, "E5:2 A5:4 G5:2 E5:8 | C5:16 | F5:8 D5:8 | B4:16", level::bell);
    tom_fill(at[19], 60, "3.4.", level::tom * 2 / 3);

    // 20-21: the small logo; only pad, strings, bass, bell and a soft pulse are left.
    for (int position = 20; position <= 21; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        put_beat(p, ch_kick, in_kick, "x...............", level::kick * 2 / 3);
        put_beat(p, ch_closed_hat, in_closed_hat, "..o.", level::closed_hat / 2);
        put_shaker(p, "......o.", level::shaker / 2);
        humanise(p, ch_closed_hat, 4, 80 + position);
        chords_by_bar(p, position == 21 ? last_chords : chords,
                      position == 21 ? "R.......R......." : "R...............", level::pad, level::bass * 2 / 3,
                      level::strings * 3 / 4);
    }
    put_note(at[20], 0, ch_cymbal, note_number("C4"), in_crash, level::crash * 3 / 4);
    put_phrase(at[20], ch_bell, in_bell, 4, "A5:12 | F5:16 | E5:8 G5:8 | D5:16", level::bell * 3 / 4);
    put_phrase(at[21], ch_bell, in_bell, 4, "C6:12 | A5:16 | G5:8 E5:8 | G#5:8 B5:8", level::bell * 3 / 4);
    // The last bar leans on the dominant: the lead returns, a fill and a swell lead home.
    put_phrase(at[21], ch_lead, in_lead, 32, "C5:8 A4:8 | B4:8 G#4:8", level::lead * 3 / 4);
    put_effect(at[21], 56, ch_lead, 0x04, 0x53);
    put_beat(at[21], ch_snare, in_snare, "o.o.x.xX", level::snare * 3 / 4, 56, 63);
    tom_fill(at[21], 58, "1.2.3.", level::tom * 3 / 4);
    swell_into(at[21], 0, level::swell);
}

void compose_ending(std::vector<Pattern>& at) {
    // 22: home to A minor on the closing card; everything lets go by row 12 and dies
    // away, so the show's last row finds the music already silent.
    Pattern& p = at[22];
    put_note(p, 0, ch_kick, note_number("C4"), in_kick, level::kick * 2 / 3);
    put_note(p, 0, ch_cymbal, note_number("C4"), in_crash, level::crash * 2 / 3);
    put_note(p, 0, ch_stab, note_number("A2"), in_stab, level::stab / 2);
    put_note(p, 0, ch_bell, note_number("A5"), in_bell, level::bell);
    put_note(p, 0, ch_chime, note_number("E6"), in_chime, level::chime * 2 / 3);
    put_chord(p, 0, "Am", level::pad);
    double_chord(p, 0, level::strings);
    put_note(p, 0, ch_bass, note_number("A1"), in_bass, level::bass * 2 / 3);
    put_note(p, 0, ch_lead, note_number("A4"), in_lead, level::lead * 3 / 4);
    put_effect(p, 0, ch_lead, 0x04, 0x43);
    put_note(p, 0, ch_counter, note_number("E3"), in_strings, level::counter * 2 / 3);
    put_arpeggio(p, ch_pluck, in_pluck, 0, 8, "Am", 4, "1.2.3.5.", level::pluck / 2);
    // Lead and tenor go first, then the chord, then the bells: each fades on its own.
    put_key_off(p, 6, ch_lead);
    put_key_off(p, 8, ch_counter);
    release_chord(p, 10);
    release_strings(p, 10);
    put_key_off(p, 10, ch_bass);
    for (int channel : {ch_bell, ch_chime, ch_stab}) put_key_off(p, 14, channel);
}

}  // namespace compose
