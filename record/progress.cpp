// record/progress.cpp: the progress line, redrawn in place on standard error.
#include "record/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace record {
namespace {

using wall = std::chrono::steady_clock;

// Set only by progress_start; while it is false, every drawing call returns at once, so nothing is
// written to an error stream that is not a terminal.
bool shown = false;
wall::time_point started;
wall::time_point last_drawn;
std::int64_t length_us = 0;

double seconds_since(wall::time_point t) { return std::chrono::duration<double>(wall::now() - t).count(); }

void print_time(char* out, std::size_t size, double seconds) {
    // Seconds are truncated, not rounded: 75.9 gives "1:15".
    const int whole = int(seconds);
    std::snprintf(out, size, "%d:%02d", whole / 60, whole % 60);
}

}  // namespace

void progress_start() {
    shown = isatty(STDERR_FILENO) == 1;
    started = wall::now();
    // Dated a second back so the first update draws at once, past the quarter-second limit.
    last_drawn = started - std::chrono::seconds(1);
}

bool progress_shown() { return shown; }

void progress_know_length(std::int64_t show_us) { length_us = show_us; }

void progress_update(std::int64_t show_us, int position, int row) {
    if (!shown || seconds_since(last_drawn) < 0.25) return;
    last_drawn = wall::now();
    char at[16], total[16], left[16];
    print_time(at, sizeof at, show_us / 1e6);
    // A length of 0 or less means the probe has not answered yet, so only the place in the music
    // is drawn.
    if (length_us <= 0) {
        std::fprintf(stderr, "\rrecording: %s, position %2d row %2d\033[K", at, position, row);
        return;
    }
    const double done = std::min(1.0, double(show_us) / double(length_us));
    print_time(total, sizeof total, length_us / 1e6);
    // Time left is the elapsed wall time scaled by what remains over what is done: 10 s at 40 %
    // gives 10 * 0.6 / 0.4 = 15 s, shown as "0:15".
    print_time(left, sizeof left, done > 0 ? seconds_since(started) * (1 - done) / done : 0);
    std::fprintf(stderr, "\rrecording: %3d %%  %s of %s, position %2d row %2d, %s left\033[K", int(done * 100), at,
                 total, position, row, left);
}

void progress_end(bool done) {
    if (!shown) return;
    if (done) {
        char took[16];
        print_time(took, sizeof took, seconds_since(started));
        std::fprintf(stderr, "\rrecorded in %s\033[K\n", took);
    } else {
        // On failure the last drawn line stays as it was and is only ended.
        std::fprintf(stderr, "\n");
    }
}

}  // namespace record
