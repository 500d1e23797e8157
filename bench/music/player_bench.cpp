// bench/music/player_bench.cpp: what the player costs and how closely the row
// it reports follows the music being heard.
//   mixing cost: a real-sized module mixed on the simulated clock, as a share
//     of one core (the song itself when it has been built, else a fixture);
//   heard offset: on SDL's dummy driver (disk:0) and its disk driver
//     (disk:1), the times at which each new row is reported, against a
//     steady timeline fitted to them;
//   status read: one player_get_status while the audio thread mixes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "music/player.h"
#include "platform/clock.h"
#include "tests/music/xm_fixture.h"
#include "tests/support/work_dir.h"

namespace {

using platform::microseconds;

// The song when the build has made it, else 8 busy channels of 16-bit voices.
std::string module_to_mix(const test_support::work_dir& dir) {
#ifdef DZD_MODULE_PATH
    if (std::filesystem::exists(DZD_MODULE_PATH)) return DZD_MODULE_PATH;
#endif
    xm_fixture::write_file(dir.file("busy.xm"), xm_fixture::bytes(xm_fixture::busy_song(8, 24, 64)));
    return dir.file("busy.xm");
}

// Mixing on the simulated clock runs on the calling thread, so its CPU time is
// the mixer's. One iteration mixes one second of music.
void mixing_cost(benchmark::State& state) {
    platform::clock_use_simulated();
    test_support::work_dir dir;
    const std::string path = module_to_mix(dir);
    player_startup();
    player_init();
    player_module* song = player_load_module(path.c_str());
    const int handle = song ? player_play_module(song, 1) : 0;
    if (handle == 0) {
        state.SkipWithError("cannot play the module");
        player_close();
        return;
    }
    PlayStatus status{};
    for (auto _ : state) {
        platform::clock_advance(1'000'000);
        player_get_status(handle, &status);
        benchmark::DoNotOptimize(status);
    }
    // CPU seconds per second of music, as a percentage of one core.
    state.counters["core_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(path.find("busy.xm") != std::string::npos ? "fixture: 8 channels" : path);
    player_close();
}

// One pattern of 256 rows at speed 1, 125 BPM: a new row every 20 ms.
constexpr double row_ms = 20.0;

xm_fixture::song row_clock_song() {
    xm_fixture::song s;
    s.speed = 1;
    s.bpm = 125;
    s.orders = {0};
    s.patterns = {xm_fixture::empty_pattern(256, 2)};
    for (int r = 0; r < 256; r += 8) s.patterns[0].at(r, 0) = {49, 1, 0, 0, 0};
    s.instruments = {xm_fixture::square_instrument()};
    return s;
}

struct live_song {
    test_support::work_dir dir;
    player_module* song = nullptr;
    int handle = 0;
    // dummy: the silent output; disk: SDL's file writer, which stands in
    // for a sound card (a device that plays behind what it was given).
    bool start(const char* driver = "dummy") {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
        xm_fixture::write_file(dir.file("rows.xm"), xm_fixture::bytes(row_clock_song()));
        player_startup();
        if (player_init() != 1) return false;
        song = player_load_module(dir.file("rows.xm").c_str());
        handle = song ? player_play_module(song, 1) : 0;
        return handle != 0;
    }
    ~live_song() { player_close(); }
};

// Polls for 3 s, noting when each new row is first reported; fits a line
// (start, row length) to those times and reports how far they stray from it.
// A change is timed between the poll before and the poll that saw it; where
// the poller itself was held up by the machine (that span over 1 ms), the
// change is left out, so the figures are the player's, not the scheduler's.
// Were the player to report the newest mixed row instead of the heard one,
// rows would come in bursts at each 32 ms pull and stray by up to a buffer.
void heard_offset(benchmark::State& state) {
    for (auto _ : state) {
        live_song live;
        if (!live.start(state.range(0) == 0 ? "dummy" : "disk")) {
            state.SkipWithError("cannot play the module");
            return;
        }
        std::vector<double> rows, times;
        PlayStatus st{};
        int last_row = -1;
        int left_out = 0;
        microseconds previous_before = platform::clock_now();
        const microseconds end = previous_before + 3'000'000;
        while (platform::clock_now() < end) {
            usleep(100);  // leave the audio thread its share of a busy machine
            const microseconds before = platform::clock_now();
            player_get_status(live.handle, &st);
            const microseconds after = platform::clock_now();
            if (st.row != last_row) {
                if (last_row >= 0 && st.row == last_row + 1) {  // a whole row seen from its start
                    if (after - previous_before <= 1000) {
                        rows.push_back(st.row);
                        times.push_back(static_cast<double>(previous_before + after) / 2000.0);
                    } else {
                        ++left_out;
                    }
                }
                last_row = st.row;
            }
            previous_before = before;
        }
        state.counters["rows_left_out"] = left_out;
        const double n = static_cast<double>(rows.size());
        if (n < 10) {
            state.SkipWithError("too few rows seen");
            return;
        }
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            sx += rows[i];
            sy += times[i];
            sxx += rows[i] * rows[i];
            sxy += rows[i] * times[i];
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double intercept = (sy - slope * sx) / n;
        double worst = 0, squares = 0, nominal_worst = 0;
        const double nominal_intercept = [&] {  // the same, with the row length the module gives
            double s = 0;
            for (std::size_t i = 0; i < rows.size(); ++i) s += times[i] - row_ms * rows[i];
            return s / n;
        }();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double off = times[i] - (intercept + slope * rows[i]);
            worst = std::max(worst, std::abs(off));
            squares += off * off;
            nominal_worst = std::max(nominal_worst, std::abs(times[i] - (nominal_intercept + row_ms * rows[i])));
        }
        state.counters["rows_seen"] = n;
        state.counters["offset_max_ms"] = worst;
        state.counters["offset_rms_ms"] = std::sqrt(squares / n);
        state.counters["offset_max_ms_at_module_tempo"] = nominal_worst;
        state.counters["tempo_ratio"] = row_ms / slope;  // music time per real time
    }
}

void status_read(benchmark::State& state) {
    live_song live;
    if (!live.start()) {
        state.SkipWithError("cannot play the module");
        return;
    }
    PlayStatus st{};
    for (auto _ : state) {
        player_get_status(live.handle, &st);
        benchmark::DoNotOptimize(st);
    }
}

}  // namespace

// Real-clock benchmarks first: the simulated clock, once on, stays on.
BENCHMARK(heard_offset)->Arg(0)->Arg(1)->ArgName("disk")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(status_read);
BENCHMARK(mixing_cost)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
