// bench/music/heard_row.cpp: the row the player reports against the sound
// that reaches the speaker, on each sound server: a private PulseAudio daemon,
// and a private PipeWire through its PulseAudio interface. A song of short notes plays through
// the player while its status is read in a tight loop; the sink's monitor,
// recorded, gives the moment each note left the sink. Each note's offset is
// the moment its row was reported less that moment: positive, the picture
// keyed on it would come late. Mean, sd and largest per run.
//   bench_heard_row [runs, default 5]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "music/player.h"
#include "platform/clock.h"
#include "tests/music/xm_fixture.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/pulse_server.h"
#include "tests/support/work_dir.h"

namespace {

using test_support::monotonic_us;
using test_support::pulse_server;

constexpr int rate_hz = 48000;
constexpr int row_frames = rate_hz / 20;  // speed 2 at 100 BPM: a row every 50 ms
constexpr int loud = 1000;
constexpr int play_ms = 4000;

int first_loud_frame(const std::vector<std::int16_t>& s, std::int64_t from) {
    for (std::size_t i = static_cast<std::size_t>(from) * 2; i < s.size(); i += 2)
        if (std::abs(s[i]) > loud) return static_cast<int>(i / 2);
    return -1;
}

struct change {
    int row;  // from the start of the song
    std::int64_t at_us;
};

// One run's offsets in milliseconds, note by note (the first, reported
// before anything is heard, left out).
std::vector<double> one_run(test_support::sound_server& server, const std::string& song) {
    server.use_in_this_process();
    if (!server.start_recording(rate_hz)) return {};
    player_startup();
    player_init();
    player_module* m = player_load_module(song.c_str());
    const int handle = m ? player_play_module(m, 1) : 0;
    std::vector<change> changes;
    const std::int64_t end = monotonic_us() + play_ms * 1000;
    while (handle != 0 && monotonic_us() < end) {
        PlayStatus st{};
        if (player_get_status(handle, &st) == 1) {
            const int row = st.position * 64 + st.row;
            if (changes.empty() || changes.back().row != row) changes.push_back({row, monotonic_us()});
        }
        platform::clock_sleep_until(platform::clock_now() + 300);
    }
    player_close();
    platform::clock_sleep_until(platform::clock_now() + 100'000);
    const test_support::sound_server::recording rec = server.stop_recording();
    std::vector<double> offsets;
    std::int64_t search_from = 0;
    for (int note = 0;; ++note) {
        const int onset = first_loud_frame(rec.samples, search_from);
        if (onset < 0) break;
        search_from = onset + 2 * row_frames;
        const auto reported =
            std::find_if(changes.begin(), changes.end(), [&](const change& c) { return c.row == note * 4; });
        if (note == 0 || reported == changes.end()) continue;
        offsets.push_back((reported->at_us - rec.capture_time_us(onset)) / 1000.0);
    }
    return offsets;
}

void report(const char* name, int run, const std::vector<double>& o) {
    if (o.empty()) {
        std::printf("%-10s run %d: no notes recorded\n", name, run);
        return;
    }
    double sum = 0, largest = 0;
    for (double x : o) {
        sum += x;
        if (std::abs(x) > std::abs(largest)) largest = x;
    }
    const double mean = sum / static_cast<double>(o.size());
    double var = 0;
    for (double x : o) var += (x - mean) * (x - mean);
    std::printf("%-10s run %d: %2zu notes, offset mean %+6.1f ms, sd %4.1f ms, largest %+6.1f ms\n", name, run,
                o.size(), mean, std::sqrt(var / static_cast<double>(o.size())), largest);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    test_support::work_dir dir;
    const std::string song = dir.file("song.xm");
    xm_fixture::write_file(song, xm_fixture::bytes(xm_fixture::blips_song()));
    std::vector<std::pair<const char*, std::unique_ptr<test_support::sound_server>>> servers;
    servers.emplace_back("PulseAudio", std::make_unique<pulse_server>());
    servers.emplace_back("PipeWire", std::make_unique<test_support::pipewire_server>());
    for (auto& [name, server] : servers) {
        if (!server->ok()) {
            std::fprintf(stderr, "%s: %s\n", name, server->error().c_str());
            return 1;
        }
        for (int run = 1; run <= runs; ++run) report(name, run, one_run(*server, song));
    }
}
