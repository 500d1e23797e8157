// sections_second.cpp: positions 8 to 15 - the fullest part under the photograph
// flashes, the half-time change of colour under the fire, and the calm poem.
#include <utility>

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
    static const char* const chords[2][4] = {{"Am", "G", "F", "E"}, {"Am", "G", "Fmaj7", "E7"}};
    static const char* const bass_rhythms[2] = {"R.O.R.O.R.O.R.O.", "R.O.R.ORFR.O.ROF"};
    for (int position = 8; position <= 9; ++position) {
        const int pass = position - 8;
        Pattern& p = at[static_cast<std::size_t>(position)];
        put_beat(p, ch_kick, in_kick, "X...X...X...X..o", level::kick);
        put_beat(p, ch_snare, in_snare, "....X..o....X.o.", level::snare, 0, position == 9 ? 55 : 63);
        put_beat(p, ch_clap, in_clap, "....X.......X...", level::clap);
        put_beat(p, ch_closed_hat, in_closed_hat, "xoxo", level::closed_hat);
        put_beat(p, ch_open_hat, in_open_hat, "..X.", level::open_hat);
        put_shaker(p, "x.xo", level::shaker);
        put_beat(p, ch_ride, in_ride, "..x.X.x.x.x.X.x.", level::ride);  // the crash has the downbeat
        humanise(p, ch_ride, 5, 48 + position);
        humanise(p, ch_closed_hat, 5, 40 + position);
        humanise(p, ch_shaker, 6, 42 + position);
        humanise(p, ch_snare, 3, 44 + position);
        flash_hits(p, chords[pass]);
        chords_by_bar(p, chords[pass], bass_rhythms[pass], level::pad, level::bass, level::strings);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar, chords[pass][bar], 4,
                         position == 8 ? "1345 3454" : "5431 3454", level::pluck);
        humanise(p, ch_pluck, 5, 46 + position);
    }
    // The lead changes colour for the peak: the bright saw voice, with vibrato on the long notes.
    put_phrase(at[8], ch_lead, in_bright_lead, 0,
               "A5:4 G5:2 A5:2 C6:4 B5:2 A5:2 | B5:6 G5:2 D5:4 G5:4 | A5:4 G5:2 F5:2 E5:4 F5:2 A5:2 | "
               "G#5:8 E5:4 B4:4",
               level::lead);
    put_phrase(at[9], ch_lead, in_bright_lead, 0,
               "E6:6 D6:2 C6:4 B5:2 A5:2 | B5:4 G5:4 D6:6 C6:2 | A5:8 F5:4 A5:2 C6:2 | B5:4 G#5:4 E5:6 r:2",
               level::lead);
    put_effect(at[8], 48, ch_lead, 0x04, 0x64);
    put_effect(at[9], 0, ch_lead, 0x04, 0x53);
    put_effect(at[9], 32, ch_lead, 0x04, 0x64);
    put_phrase(at[8], ch_counter, in_strings, 0, "A3:16 | B3:8 D4:8 | C4:16 | B3:8 G#3:8", level::counter);
    put_phrase(at[9], ch_counter, in_strings, 0, "C4:8 E4:8 | D4:16 | C4:8 A3:8 | G#3:8 B3:8", level::counter);
    // Under the lead, a second voice in the lead's other colour holds the chord tones.
    put_phrase(at[8], ch_harmony, in_lead, 0, "E5:8 C5:8 | D5:8 B4:8 | C5:8 A4:8 | B4:8 G#4:8", level::lead / 2);
    put_phrase(at[9], ch_harmony, in_lead, 0, "C5:8 E5:8 | D5:8 G5:8 | F5:8 E5:8 | D5:8 B4:6 r:2", level::lead / 2);
    put_effect(at[8], 0, ch_harmony, 0x08, 0x40);
    put_roll(at[9], 56, 63, 1, level::snare / 2, level::snare);
    tom_fill(at[9], 56, "1122334.", level::tom);
    swell_into(at[9], 0, level::swell);
}

void compose_fire(std::vector<Pattern>& at) {
    // 10: E minor in half time, heavier and darker; the flames start on a big hit.
    static const char* const chords10[4] = {"Em", "C", "Am", "B"};
    static const char* const chords11[4] = {"Em", "C", "D", "D"};
    for (int position = 10; position <= 11; ++position) {
        Pattern& p = at[static_cast<std::size_t>(position)];
        const int last_drum_row = position == 11 ? 47 : 28;
        put_beat(p, ch_kick, in_kick, "X.........x.....", level::kick, 0, last_drum_row);
        put_beat(p, ch_snare, in_snare, "........X......o", level::snare, 0, last_drum_row);
        put_beat(p, ch_closed_hat, in_closed_hat, "x...x...x.o.x.o.", level::closed_hat, 0, last_drum_row);
        chords_by_bar(p, position == 10 ? chords10 : chords11, position == 10 ? "R.........R....." : "R.....R...R...O.",
                      level::pad, level::bass);
        for (int bar = 0; bar < 4; ++bar)
            put_arpeggio(p, ch_pluck, in_pluck, bar * rows_per_bar, rows_per_bar,
                         (position == 10 ? chords10 : chords11)[bar], 4, "1.3.4.3.2.3.4.3.", level::pluck);
        humanise(p, ch_pluck, 4, 50 + position);
        humanise(p, ch_closed_hat, 5, 52 + position);
    }
    Pattern& p10 = at[10];
    release_strings(p10, 0);  // the fire is darker: no strings, no tenor line
    put_key_off(p10, 0, ch_counter);
    put_note(p10, 0, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p10, 0, ch_stab, chord_root_near("Em", note_number("A2")), in_stab, level::stab);
    put_phrase(p10, ch_bell, in_bell, 4, "B5:12 | G5:16 | E5:5", level::bell);
    put_phrase(p10, ch_lead, in_lead, 16, "E4:8 G4:8 | A4:5", level::lead * 3 / 4);

    // The fire burns out about row 37: the drums hold their breath while a reversed
    // cymbal swells, then a hit, and the groove comes back on toms and hats.
    swell_into(p10, 37, level::swell);
    put_note(p10, 37, ch_stab, chord_root_near("Am", note_number("A2")), in_stab, level::stab);
    put_note(p10, 37, ch_cymbal, note_number("C4"), in_crash, level::crash);
    put_note(p10, 37, ch_kick, note_number("C4"), in_kick, level::kick);
    put_note(p10, 37, ch_tom, note_number("E3"), in_tom, level::tom);
    put_note(p10, 37, ch_chime, note_number("E6"), in_chime, level::chime);  // the swell has just ended
    put_phrase(p10, ch_bell, in_bell, 37, "C6:11 | D#6:16", level::bell);
    put_beat(p10, ch_kick, in_kick, "X.........x.....", level::kick, 48, 63);
    put_beat(p10, ch_closed_hat, in_closed_hat, "x.o.", level::closed_hat, 40, 63);
    put_beat(p10, ch_tom, in_tom, "...o...x", level::tom * 2 / 3, 40, 63);
    put_beat(p10, ch_snare, in_snare, "........X.......", level::snare, 48, 63);
    put_phrase(p10, ch_lead, in_lead, 40, "C5:8 | B4:12 r:4", level::lead * 3 / 4);
    put_effect(p10, 48, ch_lead, 0x04, 0x44);

    Pattern& p11 = at[11];
    put_note(p11, 0, ch_cymbal, note_number("C4"), in_crash, level::crash * 3 / 4);
    put_phrase(p11, ch_lead, in_lead, 0, "E5:8 D5:4 B4:4 | C5:8 G4:8 | A4:8 B4:4 D5:4 | r:16", level::lead * 3 / 4);
    put_effect(p11, 24, ch_lead, 0x04, 0x44);
    put_note(p11, 48, ch_bell, note_number("A5"), in_bell, level::bell);
    put_note(p11, 56, ch_bell, note_number("F#5"), in_bell, level::bell * 3 / 4);
    slide_volume(p11, ch_pad1, 48, 63, -1);  // the fire's last chord sinks into the poem
    slide_volume(p11, ch_pad2, 48, 63, -1);
    slide_volume(p11, ch_pad3, 48, 63, -1);
}

void compose_poem(std::vector<Pattern>& at) {
    // 12-15: G major, quiet on purpose. Each poem line gets its own phrase, starting at
    // rows 4 and 36 with the line: the chord changes there, a chime and a bell sound.
    static const char* const chords[4][2] = {{"G", "Em"}, {"C", "D"}, {"Em", "Bm"}, {"C", "E"}};
    static const char* const phrases[4][2] = {
        {"B4:4 D5:4 G5:8 F#5:4 E5:4 D5:6 r:2", "E5:4 G5:4 B5:6 A5:2 G5:4 F#5:2 E5:4 r:2"},
        {"E5:4 G5:4 E5:4 C5:8 D5:4 E5:4 r:4", "F#5:4 A5:4 D6:8 C6:4 B5:4 A5:2 r:2"},
        {"G5:4 F#5:2 E5:6 B4:8 E5:4 G5:4 r:4", "F#5:4 D5:4 B4:8 C#5:2 D5:2 F#5:4 r:4"},
        {"E5:4 G5:4 C6:8 B5:4 A5:4 G5:4 r:4", "B5:8 G#5:4 E5:4 F#5:2 G#5:2 B5:4 r:4"}};
    static const char* const bells[4][2] = {{"B5", "E6"}, {"E6", "F#6"}, {"G6", "F#6"}, {"E6", "B6"}};
    static const char* const bass_rhythms[4] = {"R.......F.......", "R...........O...", "R.......F...R...",
                                                "R.......O...F..."};
    for (int i = 0; i < 4; ++i) {
        Pattern& p = at[static_cast<std::size_t>(12 + i)];
        // The hats take a breath in the two rows before each line.
        for (const auto& [first, last] : {std::pair{0, 1}, std::pair{4, 33}, std::pair{36, 63}})
            put_beat(p, ch_closed_hat, in_closed_hat, "o.o.", level::closed_hat / 2, first, last);
        put_beat(p, ch_snare, in_snare, "............o...", level::snare / 4);
        put_shaker(p, "..o.", level::shaker / 2);
        humanise(p, ch_closed_hat, 3, 60 + i);
        for (int half = 0; half < 2; ++half) {
            const int row = half * 32 + 4;
            put_chord(p, row, chords[i][half], level::pad / 4);
            slide_volume(p, ch_pad1, row + 1, row + 8, 1);
            slide_volume(p, ch_pad2, row + 1, row + 8, 1);
            slide_volume(p, ch_pad3, row + 1, row + 8, 1);
            if (i >= 2) double_chord(p, row, level::strings / 2);  // the second verse warms up
            put_bass(p, row, 28, chords[i][half], bass_rhythms[i], level::bass * 2 / 5);
            put_arpeggio(p, ch_pluck, in_pluck, row, 28, chords[i][half], 4, "1...3...4...3...", level::pluck / 3);
            put_phrase(p, ch_lead, in_lead, row, phrases[i][half], level::lead * 2 / 5);
            put_note(p, row, ch_bell, note_number(bells[i][half]), in_bell, level::bell * 2 / 3);
            put_note(p, row, ch_chime, note_number(bells[i][half]), in_chime, level::chime * 4 / 3);
        }
        humanise(p, ch_pluck, 3, 64 + i);
    }
    // The last line hands over to the greetings: a soft roll and a swell into the groove.
    put_roll(at[15], 56, 63, 1, level::snare / 5, level::snare * 2 / 3);
    tom_fill(at[15], 60, "2.3.", level::tom / 2);
    swell_into(at[15], 0, level::swell * 2 / 3);
}

}  // namespace compose
