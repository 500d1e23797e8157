// bench/music/stop_bench.cpp: the sound's part of a way out during the show.
// The player plays a module on each output in turn (a private PulseAudio
// daemon through its client, an ALSA device, silence); then the show's
// release order (stop, free, remove timer callbacks, close) is timed, fade
// and last sound included: median and max over the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "music/player.h"
#include "tests/music/xm_fixture.h"
#include "tests/support/pulse_server.h"
#include "tests/support/work_dir.h"

namespace {

using clock_type = std::chrono::steady_clock;

void set_environment(const std::vector<std::string>& env) {
    for (const std::string& e : env) {
        const std::size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

double one_run(const std::string& song) {
    player_startup();
    player_init();
    player_module* m = player_load_module(song.c_str());
    const int handle = m ? player_play_module(m, 1) : 0;
    if (handle == 0) return -1;
    player_set_timer_callbacks(
        70000, 1, [] {}, nullptr, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto t0 = clock_type::now();
    player_stop_module(handle);
    player_free_module(m);
    player_remove_timer_callbacks();
    player_close();
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    test_support::work_dir dir;
    const std::string song = dir.file("song.xm");
    xm_fixture::write_file(song, xm_fixture::bytes(xm_fixture::busy_song(4, 2, 64)));
    test_support::pulse_server server;
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    std::vector<std::string> alsa = server.client_environment();
    alsa.back() = "SDL_AUDIODRIVER=alsa";
    alsa.push_back("AUDIODEV=pulse");
    const std::vector<std::pair<const char*, std::vector<std::string>>> paths = {
        {"sound server", server.client_environment()},
        {"ALSA", alsa},
        {"no sound", {"SDL_AUDIODRIVER=alsa", "AUDIODEV=bench-no-such-device"}},
    };
    for (const auto& [name, env] : paths) {
        set_environment(env);
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            const double t = one_run(song);
            if (t < 0) return 1;
            ms.push_back(t);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("music playing to player closed, %-12s over %zu runs: median %5.1f ms, max %5.1f ms\n", name,
                    ms.size(), ms[ms.size() / 2], ms.back());
        unsetenv("AUDIODEV");
    }
}
