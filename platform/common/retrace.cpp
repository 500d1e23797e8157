// platform/common/retrace.cpp: the retrace cycle: the VGA card and the player's
// retrace timer in one platform thread, on the steady clock at the VGA's rate.
// The pictures drawn between retraces reach the window through
// picture_handover.cpp.
//
// The platform thread runs while the player's timer is installed or a
// graphics mode is set: the timer needs its callback after allegro_exit()
// has closed the window, and vsync() or a palette load must not hang when a
// mode is set but no timer is installed, because the VGA always retraces.
// When neither holds there is no thread, and a retrace wait sleeps until the
// next retrace on the clock's grid. In simulated time the thread never runs
// retraces itself: whoever moves the clock does (see clock.cpp).
//
// The window presents on its own thread at the monitor's pace, so nothing the
// monitor or the desktop does (a vsync'd present, a hidden window whose
// present returns at once) can move a retrace.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/internal.h"
#include "platform/picture_handover.h"
#include "platform/real_time.h"
#include "platform/retrace.h"
#include "platform/watch.h"

namespace platform {
namespace {

std::atomic<int> timer_rate_mhz{0};  // 0: no timer yet, the VGA's own rate

// The lock order. A thread holding one of these locks takes only those
// further down the list, never one above it:
//   control_mutex   who keeps the thread alive; held while the thread is
//                   started and joined, so the thread never takes it
//   (sim_step_mutex in clock.cpp: simulated time runs a retrace under it)
//   wake_mutex      a whole retrace; the waiters for the next one
//   callback_mutex  the pre-retrace callback runs under it: a callback takes
//                   no lock of ours and never starts or stops the timer (the
//                   program's only counts a tick)
//   stop_mutex      the thread's sleep in simulated time until its stop
// The picture hand-over's picture_mutex (picture_handover.cpp) comes after
// all of them and is held by nothing that takes another: a retrace shows
// its recorder the newest picture after wake_mutex is let go, and a
// hand-over tells the window only once picture_mutex is let go.

// The callback runs with this held, so retrace_stop can promise that it has
// finished and will not run again.
std::mutex callback_mutex;
retrace_callback pre_retrace = nullptr;

std::atomic<std::uint32_t> counted{0};

// Waiters for the next retrace. A whole retrace (callback, count, wake) runs
// under wake_mutex: whoever saw the callback's tick and then waits for a
// retrace waits for the next one, never for the end of the same one.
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
std::mutex stop_mutex;  // with stop_cv: the thread in simulated time sleeps until its stop
std::condition_variable stop_cv;
bool exit_hook_set = false;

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
    return rate > 0 ? rate : vga_refresh_mhz;
}

// Retrace k of the grid at rate: ceil(k * 1e9 / rate) microseconds.
microseconds retrace_time(std::int64_t k, std::int64_t rate) { return (k * 1'000'000'000 + rate - 1) / rate; }

// The first retrace index strictly after t.
std::int64_t retrace_index_after(microseconds t, std::int64_t rate) { return (t * rate) / 1'000'000'000 + 1; }

// Retraces follow one another on the grid. A thread woken late (a loaded
// machine, a sanitizer's slowness) runs the retraces it owes at once, so none
// is skipped; after a stall of more than half a second (the process stopped)
// it rejoins the grid instead of racing through them.
constexpr std::int64_t most_retraces_owed = 35;

// The stop wakes the thread from its sleep until the next retrace with a
// signal of its own, so that a stop (the program on its way out) does not
// wait out the retrace. A condition variable's or a poll's timed wait would
// do the same without a signal, but here woke one retrace in four or five
// more than 2 ms late, where the plain sleep keeps to the grid.
int wake_signal() { return SIGRTMIN + 1; }
void on_wake_signal(int) {}

void catch_wake_signal() {
    struct sigaction action {};
    action.sa_handler = on_wake_signal;  // no SA_RESTART: the sleep ends
    sigemptyset(&action.sa_mask);
    sigaction(wake_signal(), &action, nullptr);
}

// Sleeps until retrace time t, or less if the thread is told to stop. Any
// other signal that lands on this thread only ends one sleep early.
void sleep_until_retrace(microseconds t) {
    while (!thread_stop.load() && clock_now() < t) clock_sleep_until_signal(t);
}

void platform_thread_main() {
    pthread_setname_np(pthread_self(), "vga retrace");  // for top, perf and a debugger
    // The VGA's retrace and the timer's interrupt came whatever the processor
    // was doing: a busy desktop must not delay the cycle. Its work each
    // retrace is a few atomic steps.
    claim_real_time();
    int rate = current_rate_mhz();
    std::int64_t next = retrace_index_after(clock_now(), rate);
    while (!thread_stop.load()) {
        if (clock_is_simulated()) {
            // Time belongs to whoever moves it: nothing to do until the stop.
            std::unique_lock lock(stop_mutex);
            stop_cv.wait(lock, [] { return thread_stop.load(); });
            continue;
        }
        if (current_rate_mhz() != rate) {
            rate = current_rate_mhz();
            next = retrace_index_after(clock_now(), rate);
        }
        sleep_until_retrace(retrace_time(next, rate));
        if (thread_stop.load()) break;
        cycle_run_retrace();
        ++next;
        const std::int64_t due = retrace_index_after(clock_now(), rate);
        if (due - next > most_retraces_owed) next = due;
    }
    {
        std::lock_guard lock(wake_mutex);
        thread_alive = false;
    }
    wake_cv.notify_all();
}

void stop_thread_locked() {
    if (!platform_thread.joinable()) return;
    {
        std::lock_guard lock(stop_mutex);
        thread_stop.store(true);
    }
    stop_cv.notify_all();
    // A signal that comes just before the sleep begins is missed: the stop
    // then waits out that one retrace.
    pthread_kill(platform_thread.native_handle(), wake_signal());
    platform_thread.join();
    thread_stop.store(false);
}

// One thread (the browser): no thread of the cycle's own. Whoever waits on
// the clock runs the retraces as they fall due (cycle_run_due), on the grid
// the thread keeps. Touched by that one thread only.
bool waiter_runs_cycle = false;
int waiter_rate = 0;
std::int64_t waiter_next = 0;  // the next retrace to run

// Called with control_mutex held after timer_on or graphics_on changed.
void update_thread_locked() {
    const bool wanted = timer_on || graphics_on;
    if (clock_is_single_thread()) {
        if (wanted && !waiter_runs_cycle) waiter_rate = 0;  // joins the grid at the next retrace
        waiter_runs_cycle = wanted;
        return;
    }
    if (wanted && !platform_thread.joinable()) {
        static const bool caught = (catch_wake_signal(), true);
        static_cast<void>(caught);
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
        std::lock_guard wake(wake_mutex);
        {
            std::lock_guard lock(callback_mutex);
            if (pre_retrace) pre_retrace();
        }
        counted.fetch_add(1);
        ++generation;
    }
    wake_cv.notify_all();
    show_the_watcher();
}

microseconds cycle_run_due(microseconds now) {
    if (!waiter_runs_cycle) return -1;
    const int rate = current_rate_mhz();
    const std::int64_t due = retrace_index_after(now, rate);  // the first not yet due
    if (rate != waiter_rate) {
        waiter_rate = rate;
        waiter_next = due;
    }
    if (due - waiter_next > most_retraces_owed) waiter_next = due - 1;  // back on the grid after a stall
    while (waiter_runs_cycle && retrace_time(waiter_next, rate) <= now) {
        cycle_run_retrace();
        ++waiter_next;
    }
    return retrace_time(waiter_next, rate);
}

microseconds cycle_next_retrace_after(microseconds t) {
    const std::int64_t rate = current_rate_mhz();
    return retrace_time(retrace_index_after(t, rate), rate);
}

microseconds cycle_period() { return 1'000'000'000 / current_rate_mhz(); }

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

void retrace_start(int rate_mhz, retrace_callback pre) {
    timer_rate_mhz.store(rate_mhz > 0 ? rate_mhz : vga_refresh_mhz);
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

void wait_tick(const std::atomic<std::uint32_t>& ticks, std::uint32_t seen) {
    if (!clock_is_single_thread()) {
        ticks.wait(seen, std::memory_order_relaxed);
        return;
    }
    // The tick comes from a retrace this very thread runs while it waits.
    while (ticks.load(std::memory_order_relaxed) == seen) clock_sleep_until(cycle_next_retrace_after(clock_now()));
}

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

}  // namespace platform
