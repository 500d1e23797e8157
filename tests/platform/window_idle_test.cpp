// tests/platform/window_idle_test.cpp: what the window's thread costs while
// the picture stands still. A retrace whose picture and palette equal the
// last one shown wakes nobody: the window's thread sleeps until a new picture
// (or an event from the desktop) comes. Counted as the thread's context
// switches, from /proc: each time it sleeps and wakes is one.
#include <allegro.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/allegro_vga.h"
#include "platform/display_backend.h"
#include "platform/retrace.h"
#include "tests/support/x11_grab.h"

namespace {

// The thread of this process with this name; 0 when there is none.
int thread_named(const std::string& name) {
    int found = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) found = std::atoi(e->d_name);
    }
    closedir(dir);
    return found;
}

// Times the thread has gone to sleep or been put aside so far.
long switches_of(int tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            status >> value;
            total += value;
        }
    }
    return total;
}

// The thread's CPU time so far, in nanoseconds: the scheduler's account.
double cpu_ns_of(int tid) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double ns = -1;
    schedstat >> ns;
    return ns;
}

void show_palette_step(int step) {
    PALETTE p;
    for (int c = 0; c < PAL_SIZE; ++c) {
        p[c].r = (c + step) & 63;
        p[c].g = (c / 4) & 63;
        p[c].b = 20;
    }
    set_palette_range(p, 0, 255, FALSE);
}

// Before the mode is set (the prompt), the window is made ready, hidden, and
// its thread waits to be shown: asleep, not looking again and again.
TEST(WindowIdle, AWindowMadeReadyButNotShownSleeps) {
    ASSERT_GT(platform::display_refresh_mhz(), 0) << "no display";
    platform::backend_wait_for_setup();
    const int window = thread_named("window");
    ASSERT_NE(window, 0) << "no thread named \"window\"";
    usleep(200'000);  // its first frame, drawn unseen, done
    const double before = cpu_ns_of(window);
    const long switches_before = switches_of(window);
    usleep(1'000'000);
    // A thread that sleeps until it is woken takes well under a millisecond
    // here; one that goes round its loop without sleeping takes the second.
    EXPECT_LT(cpu_ns_of(window) - before, 50e6) << "the hidden window's thread is busy";
    EXPECT_LE(switches_of(window) - switches_before, 6) << "the hidden window's thread keeps waking";
    platform::backend_close();
}

TEST(WindowIdle, AnUnchangedPictureWakesTheWindowNotAtAllAndEachNewOneWakesIt) {
    platform::start_allegro();
    ASSERT_EQ(set_gfx_mode(GFX_VGA, 320, 200, 0, 0), 0) << allegro_error;
    ASSERT_NE(test_support::find_window("Doridaduzadi", 10000), 0u);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) putpixel(screen, x, y, (x + y) & 255);
    show_palette_step(0);
    for (int i = 0; i < 35; ++i) platform::wait_retrace();  // shown, settled
    const int window = thread_named("window");
    ASSERT_NE(window, 0) << "no thread named \"window\"";

    // Two seconds of retraces, each handing over the same picture again.
    const long before_still = switches_of(window);
    for (int i = 0; i < 140; ++i) platform::wait_retrace();
    const long still = switches_of(window) - before_still;
    // Looking at the window's events every 10 ms would be 200 here.
    EXPECT_LE(still, 6) << "the window's thread woke while nothing changed";

    // Two seconds of a new palette at every retrace: the thread wakes for them.
    const long before_moving = switches_of(window);
    for (int i = 1; i <= 140; ++i) {
        show_palette_step(i);
        platform::wait_retrace();
    }
    EXPECT_GE(switches_of(window) - before_moving, 40) << "new pictures did not wake the window's thread";
    allegro_exit();
}

}  // namespace
