// platform/desktop/audio/audio_silence.cpp: the outputs nobody hears. Silence pulls the mix
// at the real-time rate on a thread of its own, so the music always has an
// output; under the simulated clock the mix is pulled as simulated time
// passes, on whichever thread locks the output, and a recorder hears it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "platform/audio_outputs.h"
#include "platform/watch.h"

namespace platform {
namespace {

// --- silence ---

std::thread puller;
bool stopping = false;  // output locked
std::condition_variable_any wake_puller;

// Silence is heard by nobody, so it keeps to the clock: the frame heard is
// the clock's own, and the pulls only keep the mix ahead of it.
microseconds first_pull_at = -1;

std::int64_t frame_heard_by_silence(microseconds now) {
    return first_pull_at < 0 ? 0 : frames_in_us(now - first_pull_at);
}

void keep_silence_ahead(std::vector<std::int16_t>& buffer) {
    const microseconds now = clock_now();
    // After a long stall (the process stopped, the machine suspended) the
    // music resumes where it was, as it would after a sound card's underrun,
    // rather than mixing the whole gap with the output locked.
    if (first_pull_at < 0 || frame_heard_by_silence(now) > mix.frames_pulled + mix.rate_hz)
        first_pull_at = now - us_in_frames(mix.frames_pulled);
    const std::int64_t wanted = frame_heard_by_silence(now) + 2 * std::int64_t{mix.buffer_frames};
    while (mix.frames_pulled < wanted) {
        const int frames = static_cast<int>(std::min<std::int64_t>(wanted - mix.frames_pulled, mix.buffer_frames));
        pull_into(buffer.data(), frames);
    }
}

void run_silence() {
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(mix.buffer_frames) * 2);
    const auto period = std::chrono::microseconds(us_in_frames(mix.buffer_frames) / 2);
    std::unique_lock lock(output_mutex);
    while (!stopping) {
        keep_silence_ahead(buffer);
        wake_puller.wait_for(lock, period, [] { return stopping; });
    }
}

bool open_silence(int want_rate, int want_frames, audio_output* got) {
    mix.rate_hz = std::clamp(want_rate, lowest_rate_hz, highest_rate_hz);
    mix.buffer_frames = want_frames;
    first_pull_at = -1;
    stopping = false;
    *got = {mix.rate_hz, mix.buffer_frames, true};
    puller = std::thread(run_silence);
    return true;
}

std::int64_t silence_frame_heard() { return frame_heard_by_silence(clock_now()); }

void close_silence() {
    {
        std::lock_guard lock(output_mutex);
        stopping = true;
    }
    wake_puller.notify_all();
    puller.join();
}

// --- the simulated clock's pull ---

microseconds opened_at = 0;
std::vector<std::int16_t> clock_driven_buffer;
sound_watcher listener = nullptr;  // a recorder hearing every frame pulled

// The frame being heard at this simulated moment, counted from the opening.
std::int64_t frame_heard_by_clock() { return frames_in_us(clock_now() - opened_at); }

// Pulls up to and including the frame being heard, and no further, so that
// anything changed under the lock is heard from the next frame on.
void pull_what_is_due() {
    const std::int64_t due = frame_heard_by_clock() + 1;
    while (mix.frames_pulled < due) {
        const int frames = static_cast<int>(std::min<std::int64_t>(due - mix.frames_pulled, mix.buffer_frames));
        pull_into(clock_driven_buffer.data(), frames);
        if (listener) listener(clock_driven_buffer.data(), frames);
    }
}

bool open_clock_driven(int want_rate, int want_frames, audio_output* got) {
    std::lock_guard lock(output_mutex);
    mix.rate_hz = std::clamp(want_rate, lowest_rate_hz, highest_rate_hz);
    mix.buffer_frames = want_frames;
    clock_driven_buffer.assign(static_cast<std::size_t>(want_frames) * 2, 0);
    opened_at = clock_now();
    *got = {mix.rate_hz, mix.buffer_frames, true};
    return true;
}

void lock_clock_driven() {
    output_mutex.lock();
    pull_what_is_due();
}

std::int64_t clock_driven_frame_heard() {
    pull_what_is_due();
    return frame_heard_by_clock();
}

void close_clock_driven() {
    std::lock_guard lock(output_mutex);
    clock_driven_buffer.clear();
}

}  // namespace

void watch_sound(sound_watcher watcher) { listener = watcher; }

const output_kind silent_output = {
    nullptr, open_silence, lock_own_output, unlock_own_output, silence_frame_heard, no_fade_and_drop, close_silence,
};

const output_kind clock_driven_output = {
    nullptr,          open_clock_driven,  lock_clock_driven, unlock_own_output, clock_driven_frame_heard,
    no_fade_and_drop, close_clock_driven,
};

}  // namespace platform
