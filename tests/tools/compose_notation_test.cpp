// compose_notation_test.cpp: the arrangement's short text becomes the right cells.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/compose/notation.h"

namespace {

using namespace compose;

// The expected numbers follow octave × 12 + semitone + 1, so C0 is 1 and B7 is 96. Among the bad
// names, C8 lies past B7, Cb0 lies below C0, C has no octave digit, A44 has an extra one, H4 uses
// an unknown letter and A-4 carries a sign.
TEST(Notation, NoteNamesFollowTheXmScale) {
    const std::pair<const char*, int> names[] = {{"C0", 1},   {"C4", 49}, {"A4", 58}, {"C#5", 62},
                                                 {"Bb3", 47}, {"B7", 96}, {"E1", 17}};
    for (const auto& [name, number] : names) EXPECT_EQ(note_number(name), number) << name;
    for (const char* bad : {"H4", "C8", "C", "Cb0", "A-4", "A44"})
        EXPECT_THROW(note_number(bad), std::invalid_argument) << bad;
}

TEST(Notation, PhrasePlacesNotesByLengthAndReleasesAtRests) {
    Pattern p = make_pattern(channel_count);
    // Trace from row 8: E5 fills rows 8–13 and D5 fills rows 14–15. The bar line falls at row 16,
    // where the rest writes a key off and fills rows 16–19. A4 then fills rows 20–21, and the
    // returned end is the next free row, 22.
    const int end = put_phrase(p, ch_lead, in_lead, 8, "E5:6 D5:2 | r:4 A4:2", 40);
    EXPECT_EQ(end, 22);
    EXPECT_EQ(cell_at(p, 8, ch_lead).note, note_number("E5"));
    EXPECT_EQ(cell_at(p, 8, ch_lead).instrument, in_lead);
    // The volume column stores 0x10 plus the volume, so a volume of 40 is written as 0x38.
    EXPECT_EQ(cell_at(p, 8, ch_lead).volume, 0x10 + 40);
    EXPECT_EQ(cell_at(p, 14, ch_lead).note, note_number("D5"));
    EXPECT_EQ(cell_at(p, 16, ch_lead).note, key_off);
    EXPECT_EQ(cell_at(p, 16, ch_lead).instrument, 0);
    EXPECT_EQ(cell_at(p, 20, ch_lead).note, note_number("A4"));
    // Only a note's first row is written. The rows it holds, the row before the phrase and the
    // returned end row all stay empty.
    for (int row : {7, 9, 13, 15, 17, 21, 22}) EXPECT_EQ(cell_at(p, row, ch_lead).note, 0) << row;
}

TEST(Notation, PhraseMistakesAreCaughtNotWritten) {
    Pattern p = make_pattern(channel_count);
    EXPECT_THROW(put_phrase(p, ch_lead, in_lead, 0, "E5:6 | D5:2", 40), std::invalid_argument);  // bar line at row 6
    EXPECT_THROW(put_phrase(p, ch_lead, in_lead, 60, "E5:6", 40), std::invalid_argument);        // past row 63
    EXPECT_THROW(put_phrase(p, ch_lead, in_lead, 0, "E5", 40), std::invalid_argument);           // no length
}

TEST(Notation, BeatRepeatsItsBarWithThreeStrengths) {
    Pattern p = make_pattern(channel_count);
    // Each character is one row and the space takes none, so o lands on row 12 rather than 13. The
    // eight-row bar starts at rows 8 and 16 and reaches row 23. X, x and o write volumes 40, 30
    // and 16.
    put_beat(p, ch_snare, in_snare, "X.x. o...", 40, 8, 23);
    for (int row : {8, 16}) EXPECT_EQ(cell_at(p, row, ch_snare).volume, 0x10 + 40) << row;
    for (int row : {10, 18}) EXPECT_EQ(cell_at(p, row, ch_snare).volume, 0x10 + 30) << row;
    for (int row : {12, 20}) EXPECT_EQ(cell_at(p, row, ch_snare).volume, 0x10 + 16) << row;
    for (int row : {0, 7, 9, 11, 13, 24}) EXPECT_EQ(cell_at(p, row, ch_snare).note, 0) << row;
}

TEST(Notation, ChordsMoveTheFewestVoicesAndHoldCommonTones) {
    Pattern p = make_pattern(channel_count);
    release_chord(p, 0);  // forget any voicing left by an earlier test
    put_chord(p, 1, "Am", 30);
    put_chord(p, 2, "F", 30);
    put_chord(p, 3, "E7", 30);
    auto notes_at = [&](int row) {
        std::string s;
        for (int ch = ch_pad1; ch <= ch_pad3; ++ch) s += std::to_string(cell_at(p, row, ch).note) + " ";
        return s;
    };
    // A minor centred on E-4: C4 E4 A4. F major keeps C4 and A4 sounding and moves E4 up to F4.
    EXPECT_EQ(notes_at(1), "49 53 58 ");
    // A zero means that voice writes nothing, so C4 and A4 keep sounding from row 1; only one
    // voice moves, by one semitone.
    EXPECT_EQ(notes_at(2), "0 54 0 ");
    // E7 without its fifth: D4 E4 G#4, each voice a step or two from C4 F4 A4.
    EXPECT_EQ(notes_at(3), "51 53 57 ");
}

TEST(Notation, BassAndArpeggioPickChordTones) {
    Pattern p = make_pattern(channel_count);
    // R, O and F pick the root, its octave and the fifth of D minor (D2, D3 and A2), and ^ writes
    // a key off.
    put_bass(p, 0, 8, "Dm", "R.O.F.^.", 40);
    EXPECT_EQ(cell_at(p, 0, ch_bass).note, note_number("D2"));
    EXPECT_EQ(cell_at(p, 2, ch_bass).note, note_number("D3"));
    EXPECT_EQ(cell_at(p, 4, ch_bass).note, note_number("A2"));
    EXPECT_EQ(cell_at(p, 6, ch_bass).note, key_off);
    // With base octave 4, digits 1 to 4 climb E7's tones E4, G#4, B4 and D5. Digit 5 wraps to the
    // root an octave up, and the dot leaves row 5 empty.
    put_arpeggio(p, ch_pluck, in_pluck, 0, 6, "E7", 4, "12345.", 20);
    const char* expected[] = {"E4", "G#4", "B4", "D5", "E5"};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(cell_at(p, row, ch_pluck).note, note_number(expected[row])) << row;
    EXPECT_EQ(cell_at(p, 5, ch_pluck).note, 0);
}

}  // namespace
