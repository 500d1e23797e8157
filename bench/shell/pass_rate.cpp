// bench/shell/pass_rate.cpp: the main loop's pace on the real clock. Plays the
// module with the retrace timer at the 70 Hz fallback and runs the loop's
// poll / tick wait / dispatch for ten seconds with a dispatch that only notes
// the time. Reports passes per second and the gaps between passes.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "shell/frame_clock.h"

int main(int argc, char** argv) {
    const char* module = argc > 1 ? argv[1] : DZD_MODULE;
    player_startup();
    player_init();
    player_module* song = player_load_module(module);
    if (!song) {
        std::fprintf(stderr, "%s\n", player_error_message(player_last_error()));
        return 1;
    }
    player_set_timer_callbacks(70000, 1, on_pre_retrace, nullptr, nullptr);
    play_handle = player_play_module(song, 1);

    std::vector<platform::microseconds> at;
    const platform::microseconds start = platform::clock_now();
    while (platform::clock_now() - start < 10'000'000) {
        poll_play_status();
        wait_next_tick();
        at.push_back(platform::clock_now());
    }
    player_stop_module(play_handle);
    player_free_module(song);
    player_remove_timer_callbacks();
    player_close();

    std::vector<double> gaps_ms;
    for (std::size_t i = 1; i < at.size(); ++i) gaps_ms.push_back((at[i] - at[i - 1]) / 1000.0);
    std::sort(gaps_ms.begin(), gaps_ms.end());
    const double seconds = (at.back() - at.front()) / 1e6;
    std::printf(
        "passes: %zu in %.2f s = %.2f per second; gap median %.3f ms, p99 %.3f ms, largest %.3f ms"
        " (ideal 14.286 ms); last position %d row %d\n",
        at.size(), seconds, (at.size() - 1) / seconds, gaps_ms[gaps_ms.size() / 2], gaps_ms[gaps_ms.size() * 99 / 100],
        gaps_ms.back(), cur_position, cur_row);
}
