// platform/audio_sdl.cpp: the sound output on SDL2 audio; SDL's dummy driver
// where there is no sound device; a clock-driven pull under simulated time.
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/quiet.h"
#include "platform/watch.h"

namespace platform {
namespace {

constexpr int lowest_rate_hz = 4000;    // the mixer's range
constexpr int highest_rate_hz = 49170;
constexpr int bytes_per_frame = 4;      // stereo, signed 16-bit

// SDL's dummy driver sleeps a whole number of milliseconds per buffer, so a
// buffer of 1024 frames at 48 kHz (21.33 ms) is pulled every 21 ms and the
// music runs 1 % fast. At 32 kHz the same buffer lasts exactly 32 ms. Nobody
// hears the dummy driver, so the lower rate costs nothing.
constexpr int dummy_rate_hz = 32000;
constexpr int dummy_buffer_frames = 1024;

enum class output_kind { closed, device, clock_driven };

output_kind kind = output_kind::closed;
SDL_AudioDeviceID device = 0;
bool subsystem_started = false;   // SDL_InitSubSystem(SDL_INIT_AUDIO) succeeded
bool dummy_started_alone = false; // SDL_AudioInit("dummy") without the subsystem

audio_pull pull_callback = nullptr;
void* pull_user = nullptr;
int rate_hz = 0;
int buffer_frames = 0;

// A real device asks for the next buffer while about one more is still queued
// ahead of the speaker; the dummy driver "plays" each buffer right after it
// is pulled. Heard frames lag the pulls by this much.
std::int64_t latency_frames = 0;

// Written by the pull with the output locked, read with it locked.
std::int64_t frames_pulled = 0;
std::int64_t last_pull_first_frame = 0;
std::int64_t last_pull_frames = 0;
microseconds last_pull_at = 0;
std::int64_t heard_so_far = 0;  // what we last said was heard: never goes back

// Simulated clock: the lock the device would otherwise give, when the output
// was opened, and a buffer to pull into.
std::mutex clock_driven_mutex;
microseconds opened_at = 0;
std::vector<std::int16_t> clock_driven_buffer;
sound_watcher listener = nullptr;  // a recorder hearing every frame pulled

// The dummy driver sleeps between pulls and never makes up a late wake-up, so
// on a busy machine it falls behind real time (by 1.5 % under load here).
// Nobody hears it, so its pulls serve only as a timer: each one mixes up to
// the clock and one buffer beyond, dropping what SDL does not take, and the
// frame heard is the clock's own. A late wake-up no longer holds the music.
bool silent_device = false;
microseconds first_pull_at = -1;
std::vector<std::int16_t> dropped_buffer;

std::int64_t frame_heard_by_silence(microseconds now) {
    return first_pull_at < 0 ? 0 : (now - first_pull_at) * rate_hz / 1'000'000;
}

void catch_up_with_the_clock(microseconds now, int frames_for_sdl) {
    // After a long stall (the process stopped, the machine suspended) the
    // music resumes where it was, as it would after a sound card's underrun,
    // rather than mixing the whole gap with the output locked.
    if (first_pull_at < 0 || frame_heard_by_silence(now) > frames_pulled + rate_hz)
        first_pull_at = now - frames_pulled * 1'000'000 / rate_hz;
    const std::int64_t wanted = frame_heard_by_silence(now) + 2 * std::int64_t{frames_for_sdl};
    const int chunk = static_cast<int>(dropped_buffer.size() / 2);
    while (frames_pulled + frames_for_sdl < wanted && chunk > 0) {
        const int frames = static_cast<int>(std::min<std::int64_t>(wanted - frames_for_sdl - frames_pulled, chunk));
        pull_callback(pull_user, dropped_buffer.data(), frames * bytes_per_frame);
        frames_pulled += frames;
    }
}

void SDLCALL device_pull(void*, Uint8* stream, int len) {
    last_pull_at = clock_now();
    if (silent_device) catch_up_with_the_clock(last_pull_at, len / bytes_per_frame);
    last_pull_first_frame = frames_pulled;
    last_pull_frames = len / bytes_per_frame;
    pull_callback(pull_user, reinterpret_cast<std::int16_t*>(stream), len);
    frames_pulled += last_pull_frames;
}

// The frame being heard at this simulated moment, counted from the opening.
std::int64_t frame_heard_by_clock() {
    return (clock_now() - opened_at) * rate_hz / 1'000'000;
}

// Pulls up to and including the frame being heard, and no further, so that
// anything changed under the lock is heard from the next frame on.
void pull_what_is_due() {
    const std::int64_t due = frame_heard_by_clock() + 1;
    while (frames_pulled < due) {
        const int frames = static_cast<int>(std::min<std::int64_t>(due - frames_pulled, buffer_frames));
        pull_callback(pull_user, clock_driven_buffer.data(), frames * bytes_per_frame);
        frames_pulled += frames;
        if (listener) listener(clock_driven_buffer.data(), frames);
    }
}

SDL_AudioDeviceID open_device(int want_rate, int want_frames, SDL_AudioSpec* have) {
    SDL_AudioSpec want{};
    want.freq = want_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(want_frames);
    want.callback = device_pull;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        nullptr, 0, &want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id != 0 && (have->freq < lowest_rate_hz || have->freq > highest_rate_hz)) {
        // The device's own rate is out of the mixer's range: let SDL convert.
        SDL_CloseAudioDevice(id);
        id = SDL_OpenAudioDevice(nullptr, 0, &want, have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    return id;
}

bool current_driver_is_dummy() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr && std::strcmp(name, "dummy") == 0;
}

void stop_sdl_audio() {
    if (subsystem_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    else if (dummy_started_alone) SDL_AudioQuit();
    subsystem_started = false;
    dummy_started_alone = false;
}

bool open_clock_driven(int want_rate, int want_frames, audio_output* got) {
    std::lock_guard lock(clock_driven_mutex);
    rate_hz = std::clamp(want_rate, lowest_rate_hz, highest_rate_hz);
    buffer_frames = want_frames;
    clock_driven_buffer.assign(static_cast<std::size_t>(want_frames) * 2, 0);
    opened_at = clock_now();
    latency_frames = 0;
    kind = output_kind::clock_driven;
    *got = {rate_hz, buffer_frames, true, true};
    return true;
}

bool open_sdl_device(int want_rate, int want_frames, audio_output* got) {
    SDL_AudioSpec have{};
    bool silent = false;
    {
        // With no sound card, ALSA and friends complain on standard error.
        quiet_stderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            subsystem_started = true;
            device = current_driver_is_dummy() ? open_device(dummy_rate_hz, dummy_buffer_frames, &have)
                                               : open_device(want_rate, want_frames, &have);
        }
        if (device == 0) {
            // No sound device: SDL's dummy driver pulls the mix at the
            // real-time rate and plays nothing, so the music still advances.
            if (SDL_AudioInit("dummy") == 0) {
                dummy_started_alone = !subsystem_started;
                device = open_device(dummy_rate_hz, dummy_buffer_frames, &have);
            }
        }
        if (device == 0) {
            stop_sdl_audio();
            return false;
        }
        silent = current_driver_is_dummy();
    }
    rate_hz = have.freq;
    buffer_frames = have.samples;
    latency_frames = silent ? 0 : have.samples;
    silent_device = silent;
    first_pull_at = -1;
    dropped_buffer.assign(silent ? static_cast<std::size_t>(have.samples) * 2 : 0, 0);
    kind = output_kind::device;
    *got = {rate_hz, buffer_frames, silent, false};
    SDL_PauseAudioDevice(device, 0);
    return true;
}

}  // namespace

bool audio_open(int want_rate, int want_frames, audio_pull pull, void* user, audio_output* got) {
    audio_close();
    pull_callback = pull;
    pull_user = user;
    frames_pulled = 0;
    last_pull_first_frame = 0;
    last_pull_frames = 0;
    last_pull_at = 0;
    heard_so_far = 0;
    if (clock_is_simulated()) return open_clock_driven(want_rate, want_frames, got);
    return open_sdl_device(want_rate, want_frames, got);
}

void watch_sound(sound_watcher watcher) { listener = watcher; }

void audio_lock() {
    if (kind == output_kind::device) {
        SDL_LockAudioDevice(device);
    } else if (kind == output_kind::clock_driven) {
        clock_driven_mutex.lock();
        pull_what_is_due();
    }
}

void audio_unlock() {
    if (kind == output_kind::device) SDL_UnlockAudioDevice(device);
    else if (kind == output_kind::clock_driven) clock_driven_mutex.unlock();
}

std::int64_t audio_buffered_frames() {
    if (kind == output_kind::clock_driven) {
        pull_what_is_due();
        return frames_pulled - frame_heard_by_clock();
    }
    if (kind != output_kind::device || last_pull_frames == 0) return frames_pulled;
    std::int64_t heard = 0;
    if (silent_device) {
        heard = frame_heard_by_silence(clock_now());
    } else {
        // The last pull's buffer plays from the moment it was pulled, behind
        // what the device still holds; it cannot have got past its end.
        const std::int64_t elapsed =
            std::clamp<std::int64_t>((clock_now() - last_pull_at) * rate_hz / 1'000'000, 0, last_pull_frames);
        heard = last_pull_first_frame + elapsed - latency_frames;
    }
    heard = std::clamp(heard, heard_so_far, frames_pulled);
    heard_so_far = heard;
    return frames_pulled - heard;
}

void audio_close() {
    if (kind == output_kind::device) {
        quiet_stderr quiet;
        SDL_CloseAudioDevice(device);  // waits for the audio thread to end
        device = 0;
        stop_sdl_audio();
    } else if (kind == output_kind::clock_driven) {
        std::lock_guard lock(clock_driven_mutex);
        clock_driven_buffer.clear();
    }
    kind = output_kind::closed;
}

}  // namespace platform
