// song.cpp: assembles the module - instruments, one pattern per position, the echo.
#include <cstdint>

#include "tools/compose/arrangement.h"
#include "tools/compose/notation.h"
#include "tools/compose/synth.h"

namespace compose {

void add_echo(std::vector<Pattern>& at, int delay_rows, int percent) {
    const int total_rows = static_cast<int>(at.size()) * rows_per_pattern;
    for (int from = 0; from + delay_rows < total_rows; ++from) {
        const Cell& source = cell_at(at[static_cast<std::size_t>(from / rows_per_pattern)], from % rows_per_pattern, ch_lead);
        if (source.note == 0) continue;
        const int to = from + delay_rows;
        Cell& echo = cell_at(at[static_cast<std::size_t>(to / rows_per_pattern)], to % rows_per_pattern, ch_echo);
        echo.note = source.note;
        if (source.note == key_off) continue;
        echo.instrument = source.instrument;
        const int volume = source.volume ? source.volume - 0x10 : 64;
        echo.volume = static_cast<std::uint8_t>(0x10 + volume * percent / 100);
        echo.effect = 0x08;  // set panning: the echo answers from the right
        echo.param = 0xC0;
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
    song.instruments = {make_kick(),  make_snare(), make_closed_hat(), make_open_hat(),
                        make_crash(), make_riser(16 * 0.12), make_bass(), make_pad(),
                        make_lead(),  make_pluck(), make_bell(),  make_stab()};
    for (int position = 0; position < song_positions; ++position) {
        song.patterns.push_back(make_pattern(channel_count));
        song.orders.push_back(static_cast<std::uint8_t>(position));
    }
    compose_opening(song.patterns);
    compose_groove(song.patterns);
    compose_break(song.patterns);
    compose_peak(song.patterns);
    compose_fire(song.patterns);
    compose_poem(song.patterns);
    compose_outro(song.patterns);
    compose_ending(song.patterns);
    add_echo(song.patterns, 3, 45);
    return song;
}

}  // namespace compose
