// platform/common/clock.cpp: the one clock, real (steady) or simulated, and the way
// simulated time runs the retraces it passes.
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/internal.h"

namespace platform {
namespace {

using steady = std::chrono::steady_clock;

std::atomic<bool> simulated{false};
std::atomic<microseconds> sim_now{0};

// One thread, whose host lends it time (see clock_use_single_thread).
host_now single_now = nullptr;
host_yield_until single_yield = nullptr;

// One step of simulated time at a time: a retrace is run whole before time
// moves on, whichever thread moves it.
std::mutex sim_step_mutex;

steady::time_point epoch() {
    static const steady::time_point first = steady::now();
    return first;
}

// Moves simulated time to t, running every retrace on the way. A retrace that
// falls exactly on t is run too: a wait for a retrace ends once it has begun.
void sim_move_to(microseconds t) {
    for (;;) {
        std::lock_guard lock(sim_step_mutex);
        const microseconds now = sim_now.load();
        if (now >= t) return;
        const microseconds next = cycle_next_retrace_after(now);
        if (next <= t) {
            sim_now.store(next);
            cycle_run_retrace();
        } else {
            sim_now.store(t);
        }
    }
}

// One thread: waits for t by giving control back to the host, and runs each
// retrace the moment it falls due on the way, as the cycle's thread would.
void single_move_to(microseconds t) {
    for (;;) {
        const microseconds now = single_now();
        const microseconds next = cycle_run_due(now);
        if (now >= t) return;
        single_yield(next >= 0 && next < t ? next : t);
    }
}

}  // namespace

void clock_use_simulated() { simulated.store(true); }

bool clock_is_simulated() { return simulated.load(); }

void clock_use_single_thread(host_now now, host_yield_until yield_until) {
    single_now = now;
    single_yield = yield_until;
}

bool clock_is_single_thread() { return single_now != nullptr; }

microseconds clock_now() {
    if (simulated.load()) return sim_now.load();
    if (single_now) return single_now();
    return std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - epoch()).count();
}

void clock_sleep_until(microseconds t) {
    if (simulated.load()) {
        sim_move_to(t);
        return;
    }
    if (single_now) {
        single_move_to(t);
        return;
    }
    std::this_thread::sleep_until(epoch() + std::chrono::microseconds(t));
}

void clock_sleep_until_signal(microseconds t) {
    // steady_clock is CLOCK_MONOTONIC: an absolute wake-up on it is as exact
    // as the sleep above, and a signal ends it (EINTR) where the sleep above
    // would go on.
    const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        (epoch() + std::chrono::microseconds(t)).time_since_epoch())
                        .count();
    const timespec wake{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
}

void clock_advance(microseconds dt) {
    if (!simulated.load() || dt <= 0) return;
    sim_move_to(sim_now.load() + dt);
}

}  // namespace platform
