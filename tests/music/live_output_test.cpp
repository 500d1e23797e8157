// tests/music/live_output_test.cpp: the player on the real clock, through SDL
// audio or silence. This machine has no sound card, so these run on silence
// (what SDL's dummy driver asks for), which pulls the mix at the real-time
// rate, or on SDL's disk driver.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "music/player.h"
#include "platform/clock.h"
#include "tests/music/xm_fixture.h"
#include "tests/support/work_dir.h"

namespace {

using platform::microseconds;

// Two 64-row patterns, speed 2 at 100 BPM: a row every 50 ms.
constexpr microseconds row_length = 50'000;

xm_fixture::song steady_song() {
    xm_fixture::song s;
    s.speed = 2;
    s.bpm = 100;
    s.orders = {0, 1};
    s.patterns = {xm_fixture::empty_pattern(64, 2), xm_fixture::empty_pattern(64, 2)};
    for (auto& p : s.patterns)
        for (int r = 0; r < 64; r += 4) p.at(r, 0) = {static_cast<std::uint8_t>(40 + r / 4), 1, 0, 0, 0};
    s.instruments = {xm_fixture::square_instrument()};
    return s;
}

void sleep_for(microseconds dt) { platform::clock_sleep_until(platform::clock_now() + dt); }

int rows_from_start(const PlayStatus& st) { return st.position * 64 + st.row; }

int threads_running() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

class PlayerLive : public ::testing::Test {
protected:
    void SetUp() override {
        xm_fixture::write_file(dir.file("song.xm"), xm_fixture::bytes(steady_song()));
        player_startup();
    }
    void TearDown() override {
        player_close();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("AUDIODEV");
        unsetenv("PULSE_SERVER");
    }

    // Starts the song on the given SDL driver. no_card: a sound card that
    // cannot be opened (ALSA, asked for a device that does not exist), as on
    // this machine, which has none.
    static constexpr const char* no_card = "alsa";
    int start_song(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        if (driver == no_card) setenv("AUDIODEV", "music-test-no-such-device", 1);
        if (player_init() != 1) return 0;
        song = player_load_module(dir.file("song.xm").c_str());
        return song ? player_play_module(song, 1) : 0;
    }

    test_support::work_dir dir;
    player_module* song = nullptr;
};

// The sound card does not open: the player falls back to silent output, the
// music advances, and the console sees nothing of ALSA's complaints.
TEST_F(PlayerLive, WithoutASoundCardPlaysSilentlyAndQuietly) {
    const std::string captured = dir.file("stderr.txt");
    const int saved = dup(2);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);

    const int handle = start_song(no_card);
    sleep_for(300'000);
    PlayStatus st{};
    const int read = handle ? player_get_status(handle, &st) : 0;
    player_close();

    dup2(saved, 2);
    close(saved);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(read, 1);
    EXPECT_GT(rows_from_start(st), 2);
    const int check = open(captured.c_str(), O_RDONLY);
    char byte = 0;
    EXPECT_EQ(::read(check, &byte, 1), 0) << "something was written to standard error";
    close(check);
}

// Whatever output cannot be had, the player still plays: silently, on its
// own clock, with rows that advance. No library is needed for silence, so
// player_init cannot fail for want of a sound device.
TEST_F(PlayerLive, WithNoOutputAtAllThePlayerStillPlaysSilently) {
    struct setup {
        const char* what;
        const char* driver;  // SDL_AUDIODRIVER
        const char* server;  // PULSE_SERVER
    };
    const setup setups[] = {
        {"a sound server named but not running", "pulseaudio", "unix:/nonexistent/pulse/native"},
        {"an audio driver SDL does not have", "music-test-no-such-driver", "unix:/nonexistent/pulse/native"},
        {"SDL's dummy driver asked for", "dummy", nullptr},
    };
    for (const setup& s : setups) {
        SCOPED_TRACE(s.what);
        if (s.server) setenv("PULSE_SERVER", s.server, 1);
        const int handle = start_song(s.driver);
        ASSERT_NE(handle, 0) << player_error_message(player_last_error());
        sleep_for(400'000);
        PlayStatus st{};
        ASSERT_EQ(player_get_status(handle, &st), 1);
        EXPECT_GE(rows_from_start(st), 5);  // 8 rows in 400 ms; the allowance is for a busy machine
        EXPECT_LE(rows_from_start(st), 9);
        player_close();
        unsetenv("PULSE_SERVER");
    }
}

// Rows follow the module's tempo against the clock on silence, which keeps
// to the clock. The allowance covers the device
// buffer and one row; mixing at the wrong rate (48 kHz into 32 kHz) would be
// 500 ms off.
TEST_F(PlayerLive, SilentOutputKeepsTheModulesTempo) {
    const int handle = start_song("dummy");
    ASSERT_NE(handle, 0);
    sleep_for(200'000);
    PlayStatus first{}, second{};
    const microseconds t1 = platform::clock_now();
    ASSERT_EQ(player_get_status(handle, &first), 1);
    sleep_for(1'500'000);
    const microseconds t2 = platform::clock_now();
    ASSERT_EQ(player_get_status(handle, &second), 1);

    const microseconds music_time = (rows_from_start(second) - rows_from_start(first)) * row_length;
    EXPECT_NEAR(static_cast<double>(music_time), static_cast<double>(t2 - t1), 120'000.0);
}

// SDL's disk driver stands in for a sound card: it takes each buffer, writes
// it to a file and sleeps. Its pace is loose (it never makes up a late
// wake-up, and a busy disk holds it back), but what it plays must be the
// music, and the rows reported must follow it, never run ahead of the clock.
TEST_F(PlayerLive, ADeviceReceivesTheMusicAndRowsFollowIt) {
    const std::string out = dir.file("out.raw");
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    const int handle = start_song("disk");
    ASSERT_NE(handle, 0);
    PlayStatus first{}, second{};
    const microseconds t1 = platform::clock_now();
    ASSERT_EQ(player_get_status(handle, &first), 1);
    sleep_for(600'000);
    const microseconds t2 = platform::clock_now();
    ASSERT_EQ(player_get_status(handle, &second), 1);
    player_close();
    unsetenv("SDL_DISKAUDIOFILE");

    const microseconds music_time = (rows_from_start(second) - rows_from_start(first)) * row_length;
    EXPECT_GT(music_time, 0);
    EXPECT_LE(music_time, t2 - t1 + row_length);

    std::FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::int16_t> samples(48000);
    samples.resize(std::fread(samples.data(), sizeof(std::int16_t), samples.size(), f));
    std::fclose(f);
    ASSERT_GT(samples.size(), 4096u);
    int loud = 0;
    for (std::int16_t v : samples)
        if (v > 1000 || v < -1000) ++loud;
    EXPECT_GT(loud, static_cast<int>(samples.size()) / 10);
}

// Stopped mid-note, the music ramps to silence before the device stops: in
// what the device received, the last millisecond of sound is a ramp down
// from the tone's level, and the step from its last sample into the silence
// is a small fraction of the tone.
TEST_F(PlayerLive, AStopRampsTheMusicDownBeforeTheDeviceStops) {
    const std::string out = dir.file("out.raw");
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    const int handle = start_song("disk");
    ASSERT_NE(handle, 0);
    sleep_for(400'000);
    ASSERT_EQ(player_stop_module(handle), 1);
    player_close();
    unsetenv("SDL_DISKAUDIOFILE");

    std::FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::int16_t> samples(48000 * 4);
    samples.resize(std::fread(samples.data(), sizeof(std::int16_t), samples.size(), f));
    std::fclose(f);
    std::size_t end = samples.size();
    while (end > 0 && samples[end - 1] == 0) --end;  // the silence after the stop
    const std::size_t ms = 2 * 48;                   // samples in a millisecond, both channels
    ASSERT_GT(end, 40 * ms) << "no music was played";
    auto peak = [&](std::size_t from, std::size_t to) {
        int p = 0;
        for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(int(samples[i])));
        return p;
    };
    const int tone = peak(end - 40 * ms, end - 10 * ms);
    int largest_step = std::abs(int(samples[end - 1]));  // into the silence
    for (std::size_t i = end - ms; i < end; ++i)
        largest_step = std::max(largest_step, std::abs(samples[i] - samples[i - 2]));
    std::printf("tone peak %d; last millisecond: peak %d, largest step %d\n", tone, peak(end - ms, end), largest_step);
    ASSERT_GT(tone, 1000);
    EXPECT_LT(peak(end - ms, end), tone / 4);
    EXPECT_LT(largest_step, tone / 10);
}

// Read over and over while the audio thread mixes: the reported place never
// moves backwards (and ThreadSanitizer sees no race).
TEST_F(PlayerLive, StatusReadsWhileMixingNeverGoBack) {
    const int handle = start_song("dummy");
    ASSERT_NE(handle, 0);
    PlayStatus previous{}, st{};
    ASSERT_EQ(player_get_status(handle, &previous), 1);
    int reads = 0, changes = 0;
    const microseconds end = platform::clock_now() + 600'000;
    while (platform::clock_now() < end) {
        ASSERT_EQ(player_get_status(handle, &st), 1);
        ASSERT_GE(std::tie(st.loop_count, st.position, st.row),
                  std::tie(previous.loop_count, previous.position, previous.row));
        if (st.row != previous.row) ++changes;
        previous = st;
        ++reads;
    }
    EXPECT_GT(changes, 5);
    EXPECT_GT(reads, changes);
}

// On the fallback output, after ALSA has been started and given up.
TEST_F(PlayerLive, StopFreeRemoveCloseLeaveNoThreadRunning) {
    // ThreadSanitizer's runtime starts a helper thread of its own with the
    // first thread the program starts: have it running before counting.
    std::thread([] {}).join();
    const int before = threads_running();
    const int handle = start_song(no_card);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(player_set_timer_callbacks(
                  70000, 1, [] {}, nullptr, nullptr),
              1);
    sleep_for(100'000);
    EXPECT_GT(threads_running(), before);  // the audio thread and the retrace timer

    EXPECT_EQ(player_stop_module(handle), 1);
    EXPECT_EQ(player_free_module(song), 1);
    EXPECT_EQ(player_remove_timer_callbacks(), 1);
    EXPECT_EQ(player_close(), 1);
    // A thread just joined may still be listed for a moment while the kernel
    // lets it go; one left running stays listed.
    for (int i = 0; i < 100 && threads_running() != before; ++i) sleep_for(10'000);
    EXPECT_EQ(threads_running(), before);
}

}  // namespace
