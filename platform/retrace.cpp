// platform/retrace.cpp: the retrace cycle (the VGA card and the player's
// retrace timer in one platform thread) and the hand-over of finished pictures.
//
// The platform thread runs while the player's timer is installed or a
// graphics mode is set: the timer needs its callback after allegro_exit()
// has closed the window, and vsync() or a palette load must not hang when a
// mode is set but no timer is installed, because the VGA always retraces.
// When neither holds there is no thread, and a retrace wait sleeps until the
// next retrace on the clock's grid. In simulated time the thread never runs
// retraces itself: whoever moves the clock does (see clock.cpp), and the
// thread only shows what has been handed over.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/display.h"
#include "platform/internal.h"
#include "platform/watch.h"

namespace platform {
namespace {

std::atomic<int> timer_rate_mhz{0};  // 0: no timer yet, the VGA's 70 Hz
std::atomic<bool> sync_wanted{false};

// The callback runs with this held, so retrace_stop can promise that it has
// finished and will not run again.
std::mutex callback_mutex;
retrace_callback pre_retrace = nullptr;

std::atomic<std::uint32_t> counted{0};

// Waiters for the next retrace.
std::mutex wake_mutex;
std::condition_variable wake_cv;
std::uint64_t generation = 0;  // every retrace, under wake_mutex
bool thread_alive = false;     // under wake_mutex as well, so no wake-up is lost

// Who keeps the platform thread alive.
std::mutex control_mutex;
bool timer_on = false;
bool graphics_on = false;
std::thread platform_thread;
std::atomic<bool> thread_stop{false};
bool exit_hook_set = false;

std::mutex picture_mutex;
picture shared_picture{};

// A recorder's eyes: the picture it was last shown, touched only by whoever
// runs the retraces (one thread at a time).
std::atomic<picture_watcher> watcher{nullptr};
picture watched{};

void show_the_watcher() {
    const picture_watcher w = watcher.load();
    if (!w) return;
    picture_take_newest(watched);
    w(watched.pixels, watched.palette);
}

int current_rate_mhz() {
    const int rate = timer_rate_mhz.load();
    return rate > 0 ? rate : fallback_rate_mhz;
}

void platform_thread_main() {
    microseconds last_retrace = clock_now();
    while (!thread_stop.load()) {
        if (clock_is_simulated()) {
            // Time belongs to whoever moves it; wait for a retrace or a while.
            std::unique_lock lock(wake_mutex);
            const std::uint64_t seen = generation;
            wake_cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return generation != seen; });
        } else if (!backend_paces()) {
            clock_sleep_until(cycle_next_retrace_after(clock_now()));
            cycle_run_retrace();
        } else {
            // The vsync'd present below waits for the display. One that does
            // not wait (a hidden window on some desktops) must not let the
            // cycle race: no two retraces closer than half a period.
            const microseconds half_period = 500'000'000 / current_rate_mhz();
            if (clock_now() - last_retrace < half_period) clock_sleep_until(last_retrace + half_period);
            last_retrace = clock_now();
            cycle_run_retrace();
        }
        backend_present();
        backend_service();
    }
    backend_thread_exit();
    {
        std::lock_guard lock(wake_mutex);
        thread_alive = false;
    }
    wake_cv.notify_all();
}

void stop_thread_locked() {
    if (!platform_thread.joinable()) return;
    thread_stop.store(true);
    platform_thread.join();
    thread_stop.store(false);
}

// Called with control_mutex held after timer_on or graphics_on changed.
void update_thread_locked() {
    const bool wanted = timer_on || graphics_on;
    if (wanted && !platform_thread.joinable()) {
        {
            std::lock_guard lock(wake_mutex);
            thread_alive = true;
        }
        platform_thread = std::thread(platform_thread_main);
        if (!exit_hook_set) {
            exit_hook_set = true;
            // A program may exit with the cycle still running.
            std::atexit([] {
                std::lock_guard lock(control_mutex);
                timer_on = graphics_on = false;
                {
                    std::lock_guard cb(callback_mutex);
                    pre_retrace = nullptr;
                }
                stop_thread_locked();
            });
        }
    } else if (!wanted) {
        stop_thread_locked();
    }
}

}  // namespace

void cycle_run_retrace() {
    {
        std::lock_guard lock(callback_mutex);
        if (pre_retrace) pre_retrace();
    }
    counted.fetch_add(1);
    show_the_watcher();
    {
        std::lock_guard lock(wake_mutex);
        ++generation;
    }
    wake_cv.notify_all();
}

microseconds cycle_next_retrace_after(microseconds t) {
    const std::int64_t rate = current_rate_mhz();
    const std::int64_t k = (t * rate) / 1'000'000'000 + 1;
    return (k * 1'000'000'000 + rate - 1) / rate;
}

void cycle_graphics_on() {
    std::lock_guard lock(control_mutex);
    graphics_on = true;
    update_thread_locked();
}

void cycle_graphics_off() {
    std::lock_guard lock(control_mutex);
    graphics_on = false;
    update_thread_locked();
}

bool cycle_thread_running() {
    std::lock_guard lock(wake_mutex);
    return thread_alive;
}

bool cycle_sync_wanted() { return sync_wanted.load(); }

void retrace_start(int rate_mhz, bool display_sync, retrace_callback pre) {
    timer_rate_mhz.store(rate_mhz > 0 ? rate_mhz : fallback_rate_mhz);
    sync_wanted.store(display_sync);
    {
        std::lock_guard lock(callback_mutex);
        pre_retrace = pre;
    }
    std::lock_guard lock(control_mutex);
    timer_on = true;
    update_thread_locked();
}

void retrace_stop() {
    {
        std::lock_guard lock(callback_mutex);
        pre_retrace = nullptr;
    }
    std::lock_guard lock(control_mutex);
    timer_on = false;
    update_thread_locked();
}

std::uint32_t retrace_count() { return counted.load(); }

void watch_pictures(picture_watcher w) { watcher.store(w); }

void wait_retrace() {
    hand_over_picture();
    if (!clock_is_simulated()) {
        std::unique_lock lock(wake_mutex);
        if (thread_alive) {
            const std::uint64_t seen = generation;
            wake_cv.wait(lock, [&] { return generation != seen || !thread_alive; });
            return;
        }
    }
    // Simulated time, or no cycle running: the retrace falls on the clock's grid.
    clock_sleep_until(cycle_next_retrace_after(clock_now()));
}

void hand_over_picture() {
    const std::uint8_t* pixels = vga_screen_pixels();
    if (!pixels) return;
    std::lock_guard lock(picture_mutex);
    // The same picture handed over again is no new picture: the window need
    // not be drawn again (a fade loads each level twice).
    if (shared_picture.serial != 0 &&
        std::memcmp(shared_picture.pixels, pixels, sizeof shared_picture.pixels) == 0 &&
        std::memcmp(shared_picture.palette, vga_palette(), sizeof shared_picture.palette) == 0) {
        return;
    }
    std::memcpy(shared_picture.pixels, pixels, sizeof shared_picture.pixels);
    std::memcpy(shared_picture.palette, vga_palette(), sizeof shared_picture.palette);
    ++shared_picture.serial;
}

bool picture_take_newest(picture& out) {
    std::lock_guard lock(picture_mutex);
    if (shared_picture.serial == out.serial) return false;
    out = shared_picture;
    return true;
}

}  // namespace platform
