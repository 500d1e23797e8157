// tests/platform/vga_clock_test.cpp: the VGA's own clock on real X servers.
// Run once per display (see CMakeLists.txt): Xorg's dummy driver at 60 Hz and
// at 144 Hz, which report a rate (without a GPU the window scales on the CPU
// there; xorg60-gl asks for SDL's GL renderer, whose presents are vsync'd),
// and Xvfb, which reports no rate. On
// each: the display's rate is the VGA's, the window made ready ahead is shown
// at once by the mode switch, the show's loop keeps the VGA's pace while the
// window presents, and a slow fade seen in the window's pixels lasts its
// retraces on the VGA's clock, whatever the monitor.
#include <allegro.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/retrace.h"
#include "shell/frame_clock.h"
#include "tests/support/x11_grab.h"
#include "tests/support/x_server_by_name.h"

namespace {

constexpr int wait_ms = 10000;

// ThreadSanitizer slows the instrumented threads several times over and
// AddressSanitizer about twice: the VGA's thread and the window's then miss
// their times for reasons of the build, not of the code. Under them these
// tests run every thread as usual but leave the clock's figures unchecked.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool timing_distorted = true;
#else
constexpr bool timing_distorted = false;
#endif
constexpr double vga_period_us = 1e9 / platform::vga_refresh_mhz;

// Which server this run of the program is on: "xorg60", "xorg144" or "xvfb".
std::string which_display;
int monitor_hz = 0;  // 0: the display reports no rate (Xvfb)
std::unique_ptr<test_support::x_server_by_name> server;
std::string display_error;
unsigned long window = 0;

// One monitor frame, the tolerance of anything seen on screen; under Xvfb,
// which has no monitor, one VGA frame.
double screen_frame_us() { return monitor_hz ? 1e6 / monitor_hz : vga_period_us; }

class VgaClock : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server) GTEST_SKIP() << display_error;
    }
};

// The first test opens the window the others use: the order is the program's
// own (rate, prompt, mode switch).
TEST_F(VgaClock, TheRateIsTheVgasAndTheModeSwitchShowsTheReadyWindowAtOnce) {
    EXPECT_EQ(platform::display_refresh_mhz(), 70086);
    ASSERT_EQ(platform::start_allegro(), 0);
    // A person reads the prompt: meanwhile the window is made ready, hidden.
    unsigned long ready = 0;
    for (int waited = 0; waited < wait_ms && !ready; waited += 20) {
        platform::delay(20);
        ready = test_support::find_hidden_window("Doridaduzadi");
    }
    ASSERT_NE(ready, 0ul) << "no window made ready before the mode switch";
    platform::delay(500);  // its first, hidden, frame drawn
    EXPECT_EQ(test_support::find_window("Doridaduzadi", 0), 0ul) << "the window showed before the mode switch";

    const platform::microseconds before = platform::clock_now();
    ASSERT_EQ(set_gfx_mode(GFX_VGA, 320, 200, 0, 0), 0) << allegro_error;
    const platform::microseconds took = platform::clock_now() - before;
    // set_gfx_mode returns once the first frame has been presented: the
    // window is on screen then, and it is the one made ready.
    window = test_support::find_window("Doridaduzadi", 0);
    EXPECT_EQ(window, ready) << "the mode switch made a window of its own";
    ASSERT_NE(window, 0ul) << "set_gfx_mode returned before the window was shown";
    test_support::rgb_image img;
    ASSERT_TRUE(test_support::grab_window(window, img));
    EXPECT_EQ(img.at(img.width / 2, img.height / 2)[0], 0) << "the VGA's first frame is black";
    std::printf(
        "[ figures  ] %s: set_gfx_mode (first frame presented, the mode's palette loaded at a retrace):"
        " %.1f ms\n",
        which_display.c_str(), took / 1000.0);
}

// The show's loop: hand over, poll, wait for the tick, draw. While it runs and
// every pass gives the window a new picture to present, the VGA retraces
// 70.086 times a second, whatever the monitor. (How many of those retraces
// the loop catches depends on the processor it gets: bench/shell/pass_rate
// measures that.)
// Each retrace's time, noted by the retrace itself before the tick: read only
// after retrace_stop, which promises the callback has finished.
std::vector<platform::microseconds> retrace_times;
void note_and_tick() {
    retrace_times.push_back(platform::clock_now());
    on_pre_retrace();
}

TEST_F(VgaClock, TheVgaKeepsItsRateWhileTheLoopRunsAndTheWindowPresents) {
    ASSERT_NE(window, 0ul);
    retrace_times.clear();
    retrace_times.reserve(1000);
    platform::retrace_start(platform::vga_refresh_mhz, note_and_tick);
    std::vector<platform::microseconds> passes;
    const platform::microseconds start = platform::clock_now();
    const std::uint32_t retraces_before = platform::retrace_count();
    PALETTE p;
    get_palette(p);
    for (int i = 0; platform::clock_now() - start < 4'000'000; ++i) {
        platform::kbhit();
        poll_play_status();
        wait_next_tick();
        passes.push_back(platform::clock_now());
        p[1].r = i & 63;
        set_palette_range(p, 1, 1, FALSE);
        rectfill(screen, 0, 0, 319, 199, 1);
    }
    const std::uint32_t retraces = platform::retrace_count() - retraces_before;
    const platform::microseconds lasted = platform::clock_now() - start;
    platform::retrace_stop();
    const double pass_rate = (passes.size() - 1) * 1e6 / double(passes.back() - passes.front());
    const double retrace_rate = retraces * 1e6 / double(lasted);
    std::printf("[ figures  ] %s: %.3f retraces a second, %.3f passes a second\n", which_display.c_str(), retrace_rate,
                pass_rate);
    EXPECT_LE(passes.size(), retraces + 1) << "the loop ran more passes than there were retraces";
    if (timing_distorted) return;
    EXPECT_NEAR(retrace_rate, 70.086, 0.5);
    // The rate alone would hold if the retraces came in bursts (a thread held
    // up by each present, then running the ones it owes): each comes on time,
    // within 2 ms of its place on the VGA's grid. (Measured against the grid,
    // not the one before it, a wake the desktop delayed once counts once.)
    ASSERT_GT(retrace_times.size(), 200u);
    std::size_t on_time = 0;
    for (const platform::microseconds t : retrace_times) {
        const double since_grid = std::fmod(double(t), vga_period_us);
        if (since_grid < 2000 || vga_period_us - since_grid < 2000) ++on_time;
    }
    std::printf("[ figures  ] %s: %zu of %zu retraces within 2 ms of their place on the grid\n", which_display.c_str(),
                on_time, retrace_times.size());
    EXPECT_GE(on_time * 100, retrace_times.size() * 95)
        << on_time << " of " << retrace_times.size() << " retraces within 2 ms of their place on the grid";
}

// A uniform picture fades out slowly (fade_out(1): 129 palette loads, each at
// a retrace). Read back from the window, the time from its first darker level
// to black is that many VGA frames, within one frame of the monitor. (A main
// thread kept from its processor past a retrace waits for the next one, on
// the VGA as here: the fade is longer by the retraces it missed.)
TEST_F(VgaClock, ASlowFadeSeenInTheWindowLastsItsRetracesOnTheVgasClock) {
    ASSERT_NE(window, 0ul);
    PALETTE full;
    for (auto& c : full) c.r = c.g = c.b = 0;
    full[1].r = full[1].g = full[1].b = 63;
    rectfill(screen, 0, 0, 319, 199, 1);
    set_palette(full);
    platform::delay(300);

    // The loads fade_out(1) makes, in order, as Allegro computes them.
    std::vector<int> levels;
    for (int pos = 0; pos < 64; ++pos) {
        PALETTE level;
        fade_interpolate(full, black_palette, level, pos, 1, 1);
        levels.push_back(level[1].r);
        levels.push_back(level[1].r);
    }
    levels.push_back(0);
    int first_darker = -1;
    int first_black = -1;
    for (int i = 0; i < int(levels.size()); ++i) {
        if (first_darker < 0 && levels[i] != 63) first_darker = i;
        if (first_black < 0 && levels[i] == 0) first_black = i;
    }

    // The window's middle pixel, read every half millisecond: often enough to
    // see each change, seldom enough to leave the program its processor.
    struct seen {
        platform::microseconds at;
        std::uint32_t retrace;  // the VGA's count when it was seen
        int red;
    };
    std::vector<seen> changes;
    std::atomic<bool> watching{true};
    std::atomic<bool> saw_black{false};
    std::thread watcher([&] {
        test_support::pixel_watch watch(window);
        int last = -1;
        while (watching.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            std::uint8_t rgb[3];
            if (!watch.read(480, 360, rgb) || rgb[0] == last) continue;
            last = rgb[0];
            changes.push_back({platform::clock_now(), platform::retrace_count(), last});
            if (last == 0) saw_black.store(true);
        }
    });
    vsync();
    const std::uint32_t retraces_before = platform::retrace_count();
    fade_out(1);
    const std::uint32_t retraces = platform::retrace_count() - retraces_before;
    // A loaded machine may keep the window's thread waiting: give it time.
    for (int waited = 0; waited < wait_ms && !saw_black.load(); waited += 20) platform::delay(20);
    watching.store(false);
    watcher.join();

    ASSERT_GE(retraces, levels.size());
    const std::uint32_t missed = retraces - std::uint32_t(levels.size());
    const seen* darker = nullptr;
    const seen* black = nullptr;
    for (const seen& s : changes) {
        if (!darker && s.red != 255) darker = &s;
        if (!black && s.red == 0) black = &s;
    }
    ASSERT_TRUE(darker) << "the fade never showed";
    ASSERT_TRUE(black) << "the fade never reached black";
    const double lasted_us = double(black->at - darker->at);
    // On the VGA the same stretch took this many retraces: the levels', and
    // any the main thread missed in between.
    const std::uint32_t vga_frames = black->retrace - darker->retrace;
    std::printf(
        "[ figures  ] %s: fade_out(1) on screen %.1f ms; %u VGA frames on the VGA (%.1f ms), %d without a"
        " miss; %u retraces missed in the whole fade\n",
        which_display.c_str(), lasted_us / 1000, vga_frames, vga_frames * vga_period_us / 1000,
        first_black - first_darker, missed);
    if (timing_distorted) return;
    EXPECT_GE(vga_frames + 1, std::uint32_t(first_black - first_darker)) << "the fade was shortened";
    EXPECT_LE(vga_frames, std::uint32_t(first_black - first_darker) + missed + 1);
    // The window showed it for as long as the VGA did (the count is read
    // when the change is seen: up to one VGA frame of rounding).
    EXPECT_NEAR(lasted_us, vga_frames * vga_period_us, screen_frame_us() + vga_period_us);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* which = std::getenv("VGA_CLOCK_DISPLAY");
    which_display = which ? which : "xvfb";
    server = std::make_unique<test_support::x_server_by_name>(which_display);  // always a private one
    monitor_hz = server->refresh_hz();
    if (!server->ok()) {
        display_error = server->error();
        server.reset();
    }
    const int result = RUN_ALL_TESTS();
    if (window) allegro_exit();
    server.reset();
    return result;
}
