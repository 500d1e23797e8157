// platform/clock.h: the one clock. Every retrace, delay and tick of the program
// comes from here, so that a test or a recording can run it on simulated time.
// Only what keeps to the real clock whatever the show's time does reads the
// system time otherwise: the window's pacing of its presents, the recorder's
// progress line, and the time limits of waits for events, the terminal and
// the sound devices.
#pragma once
#include <cstdint>

namespace platform {

using microseconds = std::int64_t;

// Tests (and an offline renderer) switch to simulated time before anything
// starts. Simulated time stands still until a test moves it with
// clock_advance, or until the main thread blocks in a platform wait (a retrace
// wait, a palette load with retrace, delay): then it jumps straight to the end
// of that wait, running every retrace it passes on the way.
void clock_use_simulated();
bool clock_is_simulated();

// A machine whose program has one thread and gives control back to its host
// to let time pass (a browser's page): real time is `now`, and the one way to
// wait is `yield_until`, which returns once now() >= t or earlier (a key, a
// wake of the host's), never much later. Nothing starts a thread then: the
// retrace cycle runs on whoever waits on the clock, as in simulated time.
// Set once, before anything starts.
using host_now = microseconds (*)();
using host_yield_until = void (*)(microseconds t);
void clock_use_single_thread(host_now now, host_yield_until yield_until);
bool clock_is_single_thread();

// Time since the clock was first read.
microseconds clock_now();

// Blocks until clock_now() >= t.
void clock_sleep_until(microseconds t);

// Real time only: blocks until clock_now() >= t, or until a signal is caught
// on the calling thread, whichever comes first.
void clock_sleep_until_signal(microseconds t);

// Simulated time only: moves time forward by dt, running the retraces that
// fall inside it on the calling thread. Called by tests.
void clock_advance(microseconds dt);

}  // namespace platform
