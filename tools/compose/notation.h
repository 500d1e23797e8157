// notation.h: the channel plan of the soundtrack and small helpers that write notes,
// beats, chords and phrases into patterns from short text.
#pragma once
#include <cstdint>
#include <string_view>

#include "tools/compose/xm_file.h"

namespace compose {

// The channels in groups, as the arrangement thinks of them.
// clang-format off
enum Channel : int {
    ch_kick, ch_snare, ch_closed_hat, ch_open_hat, ch_cymbal, ch_bass,
    ch_pad1, ch_pad2, ch_pad3, ch_lead, ch_echo, ch_pluck, ch_bell, ch_stab,
    ch_strings1, ch_strings2, ch_strings3,  // the pad's chord an octave up
    ch_counter,                             // a tenor line under the lead
    ch_pluck_echo, ch_bell_echo,            // echoes from the other side
    ch_shaker, ch_clap, ch_tom, ch_swell,
    ch_chime, ch_chime_echo,
    ch_ride, ch_harmony,                    // the ride over the loud parts, a second lead voice
    channel_count
};
// clang-format on

enum InstrumentNumber : std::uint8_t {
    in_kick = 1,
    in_snare,
    in_closed_hat,
    in_open_hat,
    in_crash,
    in_riser,
    in_bass,
    in_pad,
    in_lead,
    in_pluck,
    in_bell,
    in_stab,
    in_strings,
    in_bright_lead,
    in_chime,
    in_shaker,
    in_clap,
    in_tom,
    in_reverse_cymbal,
    in_ride
};
constexpr int instrument_count = in_ride;

constexpr int rows_per_bar = 16;
constexpr int no_volume = -1;

// "A4", "C#5", "Bb3": the XM note number (C-4 = 49).
int note_number(std::string_view name);

void put_note(Pattern& pattern, int row, int channel, int note, int instrument, int volume = no_volume);
void put_key_off(Pattern& pattern, int row, int channel);
void put_effect(Pattern& pattern, int row, int channel, std::uint8_t effect, std::uint8_t param);
void put_volume(Pattern& pattern, int row, int channel, int volume);

// A phrase from `first_row`: notes with lengths in rows ("E5:6 D5:2"), "r:n" a rest
// that releases the note, "|" a bar line that must fall on a bar. Returns the row after it.
int put_phrase(Pattern& pattern, int channel, int instrument, int first_row, std::string_view phrase, int volume);

// A drum line, one character a row, repeated to fill rows first..last:
// 'X' loud, 'x' three quarters, 'o' ghost, '.' nothing; spaces are ignored.
void put_beat(Pattern& pattern, int channel, int instrument, std::string_view hits, int loud, int first_row = 0,
              int last_row = rows_per_pattern - 1);

// Pad chord on the three pad channels, voiced close to the chord before it; voices
// whose note stays the same are left sounding.
void put_chord(Pattern& pattern, int row, std::string_view chord, int volume);
void release_chord(Pattern& pattern, int row);
// The pad's current chord an octave up on the strings channels.
void double_chord(Pattern& pattern, int row, int volume);
void release_strings(Pattern& pattern, int row);
// Starts a new song: no chord is sounding on the pad or the strings.
void forget_voicing();

// Bass rhythm over `rows` rows: 'R' root, 'O' octave, 'F' fifth, '^' release, '.' nothing.
void put_bass(Pattern& pattern, int first_row, int rows, std::string_view chord, std::string_view rhythm, int volume);

// Arpeggio figure: digits pick chord tones upwards from the root near `root_octave`
// ('1' root, '2' next tone ... then the next octave), '.' nothing.
void put_arpeggio(Pattern& pattern, int channel, int instrument, int first_row, int rows, std::string_view chord,
                  int root_octave, std::string_view figure, int volume);

// The bass note (E1..D#2) and the stab note (around C-3) of a chord's root.
int bass_root(std::string_view chord);
int chord_root_near(std::string_view chord, int lowest_note);

}  // namespace compose
