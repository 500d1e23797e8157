// tests/music/sound_server_test.cpp: the player through a real sound server.
// A private server with a null sink takes the output: PulseAudio, and
// PipeWire (Debian's default) through its PulseAudio interface. The sink's
// monitor, recorded, is what a listener would hear, with the moment each
// piece of it left the sink. Both ways to a server are tried: the server's
// own client, and an ALSA device (the way a desktop's ALSA default goes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "music/player.h"
#include "platform/clock.h"
#include "tests/music/xm_fixture.h"
#include "tests/support/correlation.h"
#include "tests/support/module_render.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/pulse_server.h"
#include "tests/support/sound_server.h"
#include "tests/support/work_dir.h"

namespace {

using test_support::correlation;
using test_support::monotonic_us;
using test_support::pulse_server;
using test_support::server_kind;
using test_support::sound_server;

// ThreadSanitizer slows the mixer several times over, AddressSanitizer about
// twice: a 30 ms stream then runs dry now and then, which these tests would
// rightly call a gap. Under them only the checks that do not hang on timing
// are made (the threads still run).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool timing_distorted = true;
#else
constexpr bool timing_distorted = false;
#endif

constexpr int rate_hz = 48000;
constexpr int row_frames = rate_hz / 20;  // speed 2 at 100 BPM: a row every 50 ms
constexpr int loud = 1000;

// A tone that never rests: stopped at any moment, it stops at full level.
xm_fixture::song drone_song() {
    xm_fixture::song s = xm_fixture::blips_song();
    s.patterns = {xm_fixture::empty_pattern(64, 2)};
    s.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    return s;
}

// The module as libxmp renders it on its own: the sound the output must carry.
std::vector<std::int16_t> render(const std::string& path, int frames) {
    const test_support::render_limit limit{.max_frames = static_cast<std::size_t>(frames), .until_loop = false};
    std::vector<std::int16_t> out = test_support::render_module(path, rate_hz, limit).stereo;
    out.resize(static_cast<std::size_t>(frames) * 2);
    return out;
}

// Left channel only: both carry the same note here.
int first_loud_frame(const std::vector<std::int16_t>& s, std::int64_t from = 0) {
    for (std::size_t i = static_cast<std::size_t>(from) * 2; i < s.size(); i += 2)
        if (std::abs(s[i]) > loud) return static_cast<int>(i / 2);
    return -1;
}

int rows_from_start(const PlayStatus& st) { return st.position * 64 + st.row; }

// Two ways to the server: its own client library, and an ALSA device: the
// server's plugin, as a desktop's ALSA default is (and standing in for a sound
// card, which this machine lacks). PulseAudio's is ALSA's pulse plugin;
// PipeWire's is its own (package pipewire-alsa), which Debian's PipeWire
// desktop makes the default.
struct sound_path {
    const char* name;
    const char* sdl_driver;  // nullptr: as the server's environment says
    const char* alsa_device;
};

// A server and a way to it.
struct case_of {
    server_kind kind;
    sound_path path;
};

std::string name_of(const case_of& c) { return std::string(test_support::name_of(c.kind)) + c.path.name; }

void PrintTo(const case_of& c, std::ostream* os) { *os << name_of(c); }

class SoundServer : public ::testing::TestWithParam<case_of> {
protected:
    // Each server is started when a test first needs it, and kept for the
    // others of the program.
    static void TearDownTestSuite() {
        for (sound_server*& s : servers) {
            delete s;
            s = nullptr;
        }
    }
    void SetUp() override {
        const std::string kept_out = test_support::server_kept_out(GetParam().kind);
        if (!kept_out.empty()) GTEST_SKIP() << kept_out;
        sound_server*& started = servers[static_cast<int>(GetParam().kind)];
        if (!started) started = test_support::start_sound_server(GetParam().kind).release();
        server = started;
        ASSERT_TRUE(server->ok()) << server->error();
        server->use_in_this_process();
        if (GetParam().path.sdl_driver) setenv("SDL_AUDIODRIVER", GetParam().path.sdl_driver, 1);
        if (GetParam().path.alsa_device) setenv("AUDIODEV", GetParam().path.alsa_device, 1);
        if (GetParam().kind == server_kind::pipewire && GetParam().path.alsa_device) {
            std::string why;
            const std::string config = test_support::pipewire_server::alsa_config_path(dir.path.string(), why);
            ASSERT_FALSE(config.empty()) << why;
            setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        }
        player_startup();
    }
    void TearDown() override {
        player_close();
        unsetenv("PULSE_SERVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("AUDIODEV");
        unsetenv("ALSA_CONFIG_PATH");
    }

    // Plays the song for `ms` while recording the monitor; `poll` is called
    // in a tight loop meanwhile with the play handle.
    template <typename F>
    sound_server::recording play_and_record(const xm_fixture::song& s, int ms, F poll) {
        xm_fixture::write_file(dir.file("song.xm"), xm_fixture::bytes(s));
        EXPECT_TRUE(server->start_recording(rate_hz));
        EXPECT_EQ(player_init(), 1);
        player_module* m = player_load_module(dir.file("song.xm").c_str());
        const int handle = m ? player_play_module(m, 1) : 0;
        EXPECT_NE(handle, 0);
        const std::int64_t end = monotonic_us() + ms * 1000;
        while (handle != 0 && monotonic_us() < end) {
            poll(handle);
            platform::clock_sleep_until(platform::clock_now() + 300);
        }
        stopped_at_us = monotonic_us();
        player_close();  // fades out and plays the stream to its end
        platform::clock_sleep_until(platform::clock_now() + 100'000);
        return server->stop_recording();
    }

    static sound_server* servers[2];
    sound_server* server = nullptr;
    test_support::work_dir dir;
    std::int64_t stopped_at_us = 0;  // when play_and_record closed the player
};

sound_server* SoundServer::servers[2] = {};

// The best match of want[from, from + n) in the recording, searching lags
// (recording frame minus render frame) within [low, high].
struct match {
    int lag;
    double c;
};
match best_match(const sound_server::recording& rec, const std::vector<std::int16_t>& want, int from, int n, int low,
                 int high) {
    match best{low, -2.0};
    for (int lag = low; lag <= high; ++lag) {
        if (from + lag < 0 || from + lag + n > rec.frames()) continue;
        const double c = correlation(rec.samples.data() + 2 * (from + lag), want.data() + 2 * from, 2 * n);
        if (c > best.c) best = {lag, c};
    }
    return best;
}

// What reaches the speaker is the module as libxmp renders it: whole, in
// order, with no gap: every 200 ms stretch (one note and its rest) matches
// the render at the lag the first one found (give or take the server's
// resampling).
//
// A machine so busy that our stream's thread waits longer than the stream
// holds makes a real gap, on either server (libpulse then reports an
// underflow, and the gap is whole graph cycles long on PipeWire): that
// failure is the test's to report.
TEST_P(SoundServer, TheMonitorCarriesTheModulesOwnRender) {
    const sound_server::recording rec = play_and_record(xm_fixture::blips_song(), 2500, [](int) {});
    if (timing_distorted) GTEST_SKIP() << "timing under ThreadSanitizer";
    const std::vector<std::int16_t> want = render(dir.file("song.xm"), rate_hz * 2);
    const int start = first_loud_frame(rec.samples);
    const int start_in_render = first_loud_frame(want);
    ASSERT_GE(start, 0) << "nothing loud was recorded";
    ASSERT_GE(start_in_render, 0);
    const int stretch = rate_hz / 5;
    const int rough = start - start_in_render;
    const match first = best_match(rec, want, start_in_render, stretch, rough - 2000, rough + 2000);
    ASSERT_GT(first.c, 0.95);
    int checked = 0;
    for (int from = start_in_render; from + stretch < rate_hz * 2; from += stretch, ++checked) {
        const match m = best_match(rec, want, from, stretch, first.lag - 3, first.lag + 3);
        EXPECT_GT(m.c, 0.95) << "at " << (from - start_in_render) * 1000 / rate_hz << " ms into the music";
    }
    EXPECT_GE(checked, 8);
}

// The row the player reports changes when that row's sound leaves the sink:
// each note's start in the recording against the moment its row was reported.
//
// On PipeWire the heard frame comes from libpulse's interpolation between
// timing reports that move a graph cycle (256 frames, 5.3 ms here) at a
// time: the offsets wander by a few milliseconds within a run (means of 0
// to -4 ms, single notes up to 8 ms off, with or without busy loops by it).
TEST_P(SoundServer, TheReportedRowIsTheOneBeingHeard) {
    struct change {
        int row;
        std::int64_t at_us;
    };
    std::vector<change> changes;
    int last = 0;
    const sound_server::recording rec = play_and_record(xm_fixture::blips_song(), 2500, [&](int handle) {
        PlayStatus st{};
        if (player_get_status(handle, &st) == 1 && rows_from_start(st) != last) {
            last = rows_from_start(st);
            changes.push_back({last, monotonic_us()});
        }
    });
    if (timing_distorted) GTEST_SKIP() << "timing under ThreadSanitizer";
    std::vector<double> offsets_ms;
    std::int64_t search_from = 0;
    for (int note = 0;; ++note) {
        const int onset = first_loud_frame(rec.samples, search_from);
        if (onset < 0) break;
        search_from = onset + 2 * row_frames;  // past this note and its cut
        const auto reported =
            std::find_if(changes.begin(), changes.end(), [&](const change& c) { return c.row == note * 4; });
        if (note == 0 || reported == changes.end()) continue;  // row 0 is reported before anything is heard
        offsets_ms.push_back((reported->at_us - rec.capture_time_us(onset)) / 1000.0);
    }
    ASSERT_GE(offsets_ms.size(), 8u);
    double sum = 0, worst = 0;
    for (double o : offsets_ms) {
        sum += o;
        worst = std::max(worst, std::abs(o));
    }
    const double mean = sum / static_cast<double>(offsets_ms.size());
    std::printf("%s: reported row against the recorded sound over %zu notes: mean %+.1f ms, max |offset| %.1f ms\n",
                name_of(GetParam()).c_str(), offsets_ms.size(), mean, worst);
    EXPECT_LT(std::abs(mean), 5.0);
    std::sort(offsets_ms.begin(), offsets_ms.end());
    EXPECT_LT(std::abs(offsets_ms[offsets_ms.size() / 2]), 5.0);
}

// Stopped mid-note, the music fades over a few milliseconds: in the last half
// millisecond before the silence no sample is more than a fifth of the tone
// (a cut would be at the tone's full level). The fade is what follows the
// sound already on its way to the speaker, not what the output had mixed
// ahead: the silence comes within the stream's latency and the fade of the
// stop (mixed-ahead music played out first would take over 100 ms more).
TEST_P(SoundServer, TheMusicStopsWithoutAClick) {
    const sound_server::recording rec = play_and_record(drone_song(), 700, [](int) {});
    std::int64_t end = rec.frames();
    while (end > 0 && std::abs(rec.samples[2 * (end - 1)]) <= 8) --end;  // the sink's silence after the stream
    ASSERT_GT(end, rate_hz / 10) << "the tone was not recorded";
    auto peak = [&](std::int64_t from, std::int64_t to) {
        int p = 0;
        for (std::int64_t i = std::max<std::int64_t>(from, 0); i < to; ++i)
            p = std::max({p, std::abs(int(rec.samples[2 * i])), std::abs(int(rec.samples[2 * i + 1]))});
        return p;
    };
    const int tone = peak(end - rate_hz / 20, end - rate_hz / 50);  // 50..20 ms before the end
    const int at_the_cut = peak(end - rate_hz / 2000, end);
    std::printf("%s: tone peak %d, peak in the last half millisecond %d\n", name_of(GetParam()).c_str(), tone,
                at_the_cut);
    ASSERT_GT(tone, loud);
    EXPECT_LT(at_the_cut, tone / 5);
    if (timing_distorted) GTEST_SKIP() << "timing under ThreadSanitizer";
    const double silent_after_ms = (rec.capture_time_us(end) - stopped_at_us) / 1000.0;
    std::printf("%s: silent %.1f ms after the stop\n", name_of(GetParam()).c_str(), silent_after_ms);
    EXPECT_LT(silent_after_ms, 80.0);
}

// The sound server goes away in the middle of the music (a desktop's sound
// server restarted, say): the music goes on unheard at its own pace, as on
// silence, so the show does not stop on the last row heard; and the way out
// does not wait for a server that is not there.
TEST(SoundServerGone, TheMusicGoesOnAtItsPaceAndTheWayOutIsQuick) {
    const std::string kept_out = test_support::server_kept_out(server_kind::pulseaudio);
    if (!kept_out.empty()) GTEST_SKIP() << kept_out;
    auto server = std::make_unique<pulse_server>();
    ASSERT_TRUE(server->ok()) << server->error();
    server->use_in_this_process();
    test_support::work_dir dir;
    xm_fixture::write_file(dir.file("song.xm"), xm_fixture::bytes(xm_fixture::blips_song()));
    player_startup();
    ASSERT_EQ(player_init(), 1);
    player_module* m = player_load_module(dir.file("song.xm").c_str());
    const int handle = m ? player_play_module(m, 1) : 0;
    ASSERT_NE(handle, 0);
    auto row_now = [&] {
        PlayStatus st{};
        EXPECT_EQ(player_get_status(handle, &st), 1);
        return rows_from_start(st);
    };
    auto play_for = [&](int ms) {
        const std::int64_t end = monotonic_us() + ms * 1000;
        while (monotonic_us() < end) {
            row_now();  // the player is read as the show reads it
            platform::clock_sleep_until(platform::clock_now() + 5000);
        }
    };
    play_for(1000);
    server.reset();  // the daemon ends
    play_for(300);   // the loss is noticed
    const int before = row_now();
    const std::int64_t from = monotonic_us();
    play_for(1500);
    const int rows = row_now() - before;
    const double expected = (monotonic_us() - from) / 1000.0 / 50.0;  // a row every 50 ms
    EXPECT_NEAR(rows, expected, 3.0) << "rows moved on over " << (monotonic_us() - from) / 1000 << " ms";
    const std::int64_t close_from = monotonic_us();
    player_close();
    EXPECT_LT(monotonic_us() - close_from, 1'000'000) << "the way out waited for a server that is gone";
    unsetenv("PULSE_SERVER");
    unsetenv("SDL_AUDIODRIVER");
}

constexpr sound_path server_client{"ServerClient", nullptr, nullptr};
constexpr sound_path pulse_plugin{"AlsaDevice", "alsa", "pulse"};
constexpr sound_path pipewire_plugin{"AlsaDevice", "alsa", "pipewire_test"};
INSTANTIATE_TEST_SUITE_P(Paths, SoundServer,
                         ::testing::Values(case_of{server_kind::pulseaudio, server_client},
                                           case_of{server_kind::pulseaudio, pulse_plugin},
                                           case_of{server_kind::pipewire, server_client},
                                           case_of{server_kind::pipewire, pipewire_plugin}),
                         [](const ::testing::TestParamInfo<case_of>& info) { return name_of(info.param); });

}  // namespace
