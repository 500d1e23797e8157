// notation.cpp: turns the short text of the arrangement into pattern cells.
#include "tools/compose/notation.h"

#include <array>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace compose {
namespace {

// Every parse or range error throws std::invalid_argument with the offending text. The `return`
// statements that follow the calls to fail only satisfy the compiler.
void fail(const std::string& what) { throw std::invalid_argument(what); }

// Accepts only uppercase natural letters, as semitones above C. Any other character throws, so
// lowercase note names are rejected.
int pitch_class(char letter) {
    switch (letter) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
    }
    fail(std::string("not a note letter: ") + letter);
    return 0;
}

// Root pitch class and the intervals of a chord name such as "Am", "Fmaj7", "E7", "Bb".
struct ChordShape {
    int root;
    std::vector<int> intervals;
};

// Reads the root letter, then an optional '#' or 'b', then treats the rest as an exact quality
// suffix. For example, "Fmaj7" gives root 5 and intervals {0,4,7,11}.
ChordShape parse_chord(std::string_view name) {
    if (name.empty()) fail("empty chord name");
    int root = pitch_class(name[0]);
    std::size_t i = 1;
    if (i < name.size() && (name[i] == '#' || name[i] == 'b')) root += name[i++] == '#' ? 1 : -1;
    // Wraps accidentals past either end, so "Cb" gives -1 → 11 and "B#" gives 12 → 0. This keeps
    // the root in 0..11.
    root = (root + 12) % 12;
    const std::string_view quality = name.substr(i);
    // An empty suffix means a plain major triad. Every shape below has 7 at index 2, which
    // put_bass relies on for its 'F' step.
    if (quality == "") return {root, {0, 4, 7}};
    if (quality == "m") return {root, {0, 3, 7}};
    if (quality == "7") return {root, {0, 4, 7, 10}};
    if (quality == "m7") return {root, {0, 3, 7, 10}};
    if (quality == "maj7") return {root, {0, 4, 7, 11}};
    if (quality == "sus4") return {root, {0, 5, 7}};
    if (quality == "sus2") return {root, {0, 2, 7}};
    // Lowercase "maj", "dim", "add9" and similar suffixes all land here and throw.
    fail("unknown chord quality: " + std::string(name));
    return {};
}

// The three pitch classes a three-voice pad plays: four-note chords drop the fifth.
std::array<int, 3> pad_pitch_classes(const ChordShape& shape) {
    // Example: "E7" has root 4 and intervals {0,4,7,10}, so it keeps indices 0, 1 and 3 and gives
    // {4, 8, 2} (E, G#, D).
    const auto& v = shape.intervals;
    if (v.size() == 4) return {(shape.root + v[0]) % 12, (shape.root + v[1]) % 12, (shape.root + v[3]) % 12};
    return {(shape.root + v[0]) % 12, (shape.root + v[1]) % 12, (shape.root + v[2]) % 12};
}

// Accepts digits only, with no sign, so "08" reads as 8. "0" gives a zero length, which in
// put_phrase leaves the row where it is, so the next word writes the same row.
int parse_count(std::string_view text) {
    int value = 0;
    if (text.empty()) fail("missing length");
    for (char c : text) {
        if (c < '0' || c > '9') fail("bad length: " + std::string(text));
        value = value * 10 + (c - '0');
    }
    return value;
}

// Only the space character separates words, and runs of spaces or leading and trailing spaces
// produce no empty words. The views point into `text`, so they live only as long as the caller's
// string.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Maps to the XM volume column: no_volume becomes 0 (the column is left empty) and 0..64 becomes
// 0x10..0x50. For example, 32 becomes 0x30.
std::uint8_t volume_byte(int volume) {
    if (volume == no_volume) return 0;
    if (volume < 0 || volume > 64) fail("volume must be 0..64");
    return static_cast<std::uint8_t>(0x10 + volume);
}

// The pad's voicing so far; 0 where a voice is silent. Chords are voiced against it.
std::array<int, 3> pad_voicing{};
// Both arrays are file-scope state shared by put_chord, double_chord, the release functions and
// forget_voicing. They carry over from one pattern to the next, so chords must be written in
// playing order.
std::array<int, 3> strings_voicing{};  // what the strings channels hold, 0 when released

}  // namespace

// Number = 12 × octave + semitone + 1. For example, "A4" gives 48 + 9 + 1 = 58, and "B7" gives 96,
// the top. "Cb0" would give 0 and throws.
int note_number(std::string_view name) {
    if (name.size() < 2) fail("bad note: " + std::string(name));
    int semitone = pitch_class(name[0]);
    std::size_t i = 1;
    // Reading name[1] is in bounds because of the size check above. After an optional accidental,
    // exactly one character, the octave digit, must remain, and the short-circuit in the next
    // check tests that before reading it.
    if (name[i] == '#' || name[i] == 'b') semitone += name[i++] == '#' ? 1 : -1;
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '7') fail("bad note: " + std::string(name));
    const int note = 12 * (name[i] - '0') + semitone + 1;
    if (note < 1 || note > 96) fail("note out of range: " + std::string(name));
    return note;
}

// The range check repeats note_number's check because callers also pass computed numbers, such as
// a root plus an interval. The effect column is left untouched.
void put_note(Pattern& pattern, int row, int channel, int note, int instrument, int volume) {
    if (note < 1 || note > 96) fail("note out of range");
    Cell& cell = cell_at(pattern, row, channel);
    cell.note = static_cast<std::uint8_t>(note);
    cell.instrument = static_cast<std::uint8_t>(instrument);
    cell.volume = volume_byte(volume);
}

// Clears the instrument but leaves the volume and effect columns as they were.
void put_key_off(Pattern& pattern, int row, int channel) {
    Cell& cell = cell_at(pattern, row, channel);
    cell.note = key_off;
    cell.instrument = 0;
}

void put_effect(Pattern& pattern, int row, int channel, std::uint8_t effect, std::uint8_t param) {
    Cell& cell = cell_at(pattern, row, channel);
    cell.effect = effect;
    cell.param = param;
}

// Sets only the volume column. This lets a held note change loudness without being struck again;
// no_volume empties the column.
void put_volume(Pattern& pattern, int row, int channel, int volume) {
    cell_at(pattern, row, channel).volume = volume_byte(volume);
}

// Each word is "pitch:length", and the row advances by its length. Example: "E5:6 D5:2 |" from row
// 0 puts E5 at row 0 and D5 at row 6, then fails because row 8 is not a bar start.
int put_phrase(Pattern& pattern, int channel, int instrument, int first_row, std::string_view phrase, int volume) {
    int row = first_row;
    for (std::string_view word : split_words(phrase)) {
        if (word == "|") {
            // The bar check uses the absolute row, so a phrase may start mid-bar as long as each
            // "|" falls on a multiple of rows_per_bar.
            if (row % rows_per_bar != 0) fail("bar line off the bar in: " + std::string(phrase));
            continue;
        }
        const std::size_t colon = word.find(':');
        if (colon == std::string_view::npos) fail("missing length in: " + std::string(word));
        const std::string_view pitch = word.substr(0, colon);
        const int length = parse_count(word.substr(colon + 1));
        // The check runs before writing, so a phrase may end exactly on the last row, and the
        // returned row then equals pattern.rows.
        if (row + length > pattern.rows) fail("phrase runs past the pattern: " + std::string(phrase));
        if (pitch == "r")
            put_key_off(pattern, row, channel);
        else
            put_note(pattern, row, channel, note_number(pitch), instrument, volume);
        row += length;
    }
    return row;
}

// Spaces are removed, and the steps repeat counting from first_row through last_row inclusive.
// With loud 40, 'x' gives 40 × 3 / 4 = 30 and 'o' gives 40 × 2 / 5 = 16. Every hit is note C4
// (49).
void put_beat(Pattern& pattern, int channel, int instrument, std::string_view hits, int loud, int first_row,
              int last_row) {
    std::string steps;
    for (char c : hits)
        if (c != ' ') steps.push_back(c);
    if (steps.empty()) fail("empty beat");
    for (int row = first_row; row <= last_row; ++row) {
        const char hit = steps[static_cast<std::size_t>(row - first_row) % steps.size()];
        switch (hit) {
            case 'X': put_note(pattern, row, channel, note_number("C4"), instrument, loud); break;
            case 'x': put_note(pattern, row, channel, note_number("C4"), instrument, loud * 3 / 4); break;
            case 'o': put_note(pattern, row, channel, note_number("C4"), instrument, loud * 2 / 5); break;
            case '.': break;
            default: fail(std::string("bad beat step: ") + hit);
        }
    }
}

// Tries each inversion of the three pad classes, stacks the voices upward, and keeps the candidate
// with the lowest cost. Voices whose note did not change are only given the new volume.
void put_chord(Pattern& pattern, int row, std::string_view chord, int volume) {
    const std::array<int, 3> classes = pad_pitch_classes(parse_chord(chord));
    constexpr int lowest = 46, highest = 57;  // A-3 .. G#4 for the bottom voice
    const bool voiced_before = pad_voicing[0] != 0;

    std::array<int, 3> best{};
    int best_cost = std::numeric_limits<int>::max();
    for (int inversion = 0; inversion < 3; ++inversion) {
        for (int bottom = lowest; bottom <= highest; ++bottom) {
            // The range 46..57 is twelve consecutive numbers, so it holds exactly one bottom note
            // per pitch class. Each inversion therefore yields a single candidate, three in all.
            if ((bottom - 1) % 12 != classes[static_cast<std::size_t>(inversion)]) continue;
            std::array<int, 3> voicing{bottom, 0, 0};
            for (int k = 1; k < 3; ++k) {
                int n = voicing[static_cast<std::size_t>(k - 1)] + 1;
                while ((n - 1) % 12 != classes[static_cast<std::size_t>((inversion + k) % 3)]) ++n;
                voicing[static_cast<std::size_t>(k)] = n;
            }
            int cost = 0;
            // Only voice 0 is tested, because release_chord and forget_voicing zero all three
            // together.
            if (voiced_before)
                for (int k = 0; k < 3; ++k)
                    cost += std::abs(voicing[static_cast<std::size_t>(k)] - pad_voicing[static_cast<std::size_t>(k)]);
            else
                cost = std::abs(voicing[0] + voicing[1] + voicing[2] - 3 * note_number("E4"));
            // The comparison is strict, so on a tie the earliest inversion tried is kept.
            if (cost < best_cost) {
                best_cost = cost;
                best = voicing;
            }
        }
    }
    static constexpr std::uint8_t spread[3] = {0x50, 0x80, 0xB0};  // low voice left, high voice right
    for (int k = 0; k < 3; ++k) {
        const int channel = ch_pad1 + k;
        // A voice whose note stays the same is not restruck and keeps ringing through the chord
        // change. After a release, every voice differs from 0 and is struck.
        if (best[static_cast<std::size_t>(k)] != pad_voicing[static_cast<std::size_t>(k)]) {
            put_note(pattern, row, channel, best[static_cast<std::size_t>(k)], in_pad, volume);
            put_effect(pattern, row, channel, 0x08, spread[k]);
        } else
            put_volume(pattern, row, channel, volume);
    }
    // double_chord reads this stored voicing, so it must come after put_chord on the same row.
    pad_voicing = best;
}

void release_chord(Pattern& pattern, int row) {
    for (int k = 0; k < 3; ++k) put_key_off(pattern, row, ch_pad1 + k);
    // Zeroing the voicing makes the next put_chord use the centring cost instead of voice leading.
    pad_voicing = {};
}

// Doubles the stored pad voicing an octave up. As with the pad, strings whose note is unchanged
// get only a volume change.
void double_chord(Pattern& pattern, int row, int volume) {
    static constexpr std::uint8_t spread[3] = {0x30, 0xD0, 0x80};  // wider than the pad
    for (int k = 0; k < 3; ++k) {
        const std::size_t voice = static_cast<std::size_t>(k);
        const int note = pad_voicing[voice] == 0 ? 0 : pad_voicing[voice] + 12;
        const int channel = ch_strings1 + k;
        // A silent pad voice leaves its strings channel and strings_voicing entry untouched.
        if (note == 0) continue;
        if (note != strings_voicing[voice]) {
            put_note(pattern, row, channel, note, in_strings, volume);
            put_effect(pattern, row, channel, 0x08, spread[k]);
        } else
            put_volume(pattern, row, channel, volume);
        strings_voicing[voice] = note;
    }
}

void release_strings(Pattern& pattern, int row) {
    for (int k = 0; k < 3; ++k) put_key_off(pattern, row, ch_strings1 + k);
    strings_voicing = {};
}

// Only resets the shared state and writes no key-offs, so notes already in patterns keep sounding
// as written.
void forget_voicing() {
    pad_voicing = {};
    strings_voicing = {};
}

// Returns the first note at or above E1 (17) with the chord's root class, so the result is within
// 17..28. For example, "A" gives 22 (A1) and "D#" gives 28.
int bass_root(std::string_view chord) {
    const int root = parse_chord(chord).root;
    const int lowest = note_number("E1");
    int note = lowest;
    while ((note - 1) % 12 != root) ++note;
    return note;
}

// Same search from the caller's floor. For example, "Dm" from A2 (34) steps up to 39 (D3).
int chord_root_near(std::string_view chord, int lowest_note) {
    const int root = parse_chord(chord).root;
    int note = lowest_note;
    while ((note - 1) % 12 != root) ++note;
    return note;
}

// Steps repeat from first_row over `rows` rows. 'F' adds intervals[2], which is 7 for every shape
// parse_chord returns, so for "A" the root is 22 and the fifth is 29.
void put_bass(Pattern& pattern, int first_row, int rows, std::string_view chord, std::string_view rhythm, int volume) {
    const ChordShape shape = parse_chord(chord);
    const int root = bass_root(chord);
    std::string steps;
    for (char c : rhythm)
        if (c != ' ') steps.push_back(c);
    if (steps.empty()) fail("empty bass rhythm");
    for (int i = 0; i < rows; ++i) {
        const int row = first_row + i;
        switch (steps[static_cast<std::size_t>(i) % steps.size()]) {
            case 'R': put_note(pattern, row, ch_bass, root, in_bass, volume); break;
            case 'O': put_note(pattern, row, ch_bass, root + 12, in_bass, volume); break;
            case 'F': put_note(pattern, row, ch_bass, root + shape.intervals[2], in_bass, volume); break;
            case '^': put_key_off(pattern, row, ch_bass); break;
            case '.': break;
            default: fail("bad bass step in: " + std::string(rhythm));
        }
    }
}

// The root uses note_number's formula, 12 × octave + class + 1.
void put_arpeggio(Pattern& pattern, int channel, int instrument, int first_row, int rows, std::string_view chord,
                  int root_octave, std::string_view figure, int volume) {
    const ChordShape shape = parse_chord(chord);
    const int root = 12 * root_octave + shape.root + 1;
    std::string steps;
    for (char c : figure)
        if (c != ' ') steps.push_back(c);
    if (steps.empty()) fail("empty figure");
    const int tones = static_cast<int>(shape.intervals.size());
    for (int i = 0; i < rows; ++i) {
        const char step = steps[static_cast<std::size_t>(i) % steps.size()];
        if (step == '.') continue;
        if (step < '1' || step > '9') fail("bad figure step in: " + std::string(figure));
        const int index = step - '1';
        // Digit '1'..'9' becomes index 0..8. The index modulo the tone count picks the interval,
        // and the quotient adds octaves. For "Am" at octave 4 the root is 58, so '4' gives 70 (A5)
        // and '5' gives 58 + 3 + 12 = 73.
        const int note = root + shape.intervals[static_cast<std::size_t>(index % tones)] + 12 * (index / tones);
        put_note(pattern, first_row + i, channel, note, instrument, volume);
    }
}

}  // namespace compose
