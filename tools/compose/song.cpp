// song.cpp: assembles the module - instruments, one pattern per position, the echoes.
#include <cstdint>

#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"
#include "tools/compose/synth.h"

namespace compose {

// Treats all patterns as one continuous run of rows, so an echo can cross into the next pattern; a
// source row whose echo would fall after the last row is skipped. Each echo overwrites the `to`
// channel's cell at its row.
void add_echo(std::vector<Pattern>& at, int from, int to, int delay_rows, int percent, std::uint8_t panning) {
    const int total_rows = static_cast<int>(at.size()) * rows_per_pattern;
    for (int source_row = 0; source_row + delay_rows < total_rows; ++source_row) {
        const Cell& source =
            cell_at(at[static_cast<std::size_t>(source_row / rows_per_pattern)], source_row % rows_per_pattern, from);
        if (source.note == 0) continue;
        const int to_row = source_row + delay_rows;
        Cell& echo = cell_at(at[static_cast<std::size_t>(to_row / rows_per_pattern)], to_row % rows_per_pattern, to);
        echo.note = source.note;
        // A key off is copied as a note only, so the echo is released when its source is.
        if (source.note == key_off) continue;
        echo.instrument = source.instrument;
        // Volume-column values 0x10 to 0x50 set volume 0 to 64; any other value counts as full 64.
        // E.g. 0x40 (48) at 45 percent gives 48 * 45 / 100 = 21, written as 0x25.
        const int volume = source.volume >= 0x10 && source.volume <= 0x50 ? source.volume - 0x10 : 64;
        echo.volume = static_cast<std::uint8_t>(0x10 + volume * percent / 100);
        // Effect 0x08 sets panning, so each echo sits on its own side of the stereo field.
        echo.effect = 0x08;
        echo.param = panning;
    }
}

Song compose_song() {
    Song song;
    song.name = "vaeaerae";
    song.tracker = "doridaduzadi compose";
    song.channels = channel_count;
    song.speed = 6;
    song.bpm = 125;
    song.restart = 0;
    // Riser and reverse-cymbal lengths are rows times 0.12 s: at speed 6 and 125 BPM a tick lasts
    // 2.5 / 125 = 0.02 s, so a row of 6 ticks is 0.12 s, and the riser spans 16 rows.
    song.instruments = {make_kick(),
                        make_snare(),
                        make_closed_hat(),
                        make_open_hat(),
                        make_crash(),
                        make_riser(16 * 0.12),
                        make_bass(),
                        make_pad(),
                        make_lead(),
                        make_pluck(),
                        make_bell(),
                        make_stab(),
                        make_strings(),
                        make_bright_lead(),
                        make_chime(),
                        make_shaker(),
                        make_clap(),
                        make_tom(),
                        make_reverse_cymbal(8 * 0.12),
                        make_ride()};
    forget_voicing();
    // One empty pattern per position, and the order list plays them 0, 1, 2 and so on.
    for (int position = 0; position < song_positions; ++position) {
        song.patterns.push_back(make_pattern(channel_count));
        song.orders.push_back(static_cast<std::uint8_t>(position));
    }
    // Sections are written in song order, and each writes into the shared pattern vector.
    compose_opening(song.patterns);
    compose_groove(song.patterns);
    compose_break(song.patterns);
    compose_peak(song.patterns);
    compose_fire(song.patterns);
    compose_poem(song.patterns);
    compose_outro(song.patterns);
    compose_ending(song.patterns);
    // The lead answers itself from the right, the arpeggios and bells from the left,
    // the chimes from the far right.
    add_echo(song.patterns, ch_lead, ch_echo, 3, 45, 0xC0);
    // Echoes come after every section so they copy the source channels' final notes; lead and
    // pluck answer 3 rows (0.36 s) later, bells and chimes 6 rows (0.72 s).
    add_echo(song.patterns, ch_pluck, ch_pluck_echo, 3, 40, 0x30);
    add_echo(song.patterns, ch_bell, ch_bell_echo, 6, 40, 0x40);
    add_echo(song.patterns, ch_chime, ch_chime_echo, 6, 35, 0xD0);
    // Headroom for the peak's downbeats, where nearly every voice strikes at once.
    put_effect(song.patterns[0], 0, ch_kick, 0x10, global_volume);
    return song;
}

}  // namespace compose
