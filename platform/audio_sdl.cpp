// platform/audio_sdl.cpp: the sound output. The sound server through its own
// client library, a sound card through SDL2 audio, silence kept to the clock
// where there is neither, and a clock-driven pull under simulated time.
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_pulse.h"
#include "platform/clock.h"
#include "platform/quiet.h"

namespace platform {
namespace {

constexpr int lowest_rate_hz = 4000;    // the mixer's range
constexpr int highest_rate_hz = 49170;
constexpr int bytes_per_frame = 4;      // stereo, signed 16-bit

// The sound server gets the mix in small pieces, so that a stop is quick,
// and aims at this much audio between the mix and the speaker.
constexpr int server_piece_ms = 5;
constexpr int server_latency_ms = 20;

// device: a sound card through SDL. server: our own thread writes to the
// sound server. silence: our own thread pulls at the real-time rate for
// nobody. clock_driven: pulled as simulated time passes.
enum class output_kind { closed, device, server, silence, clock_driven };

output_kind kind = output_kind::closed;
SDL_AudioDeviceID device = 0;
bool subsystem_started = false;  // SDL_InitSubSystem(SDL_INIT_AUDIO) succeeded

audio_pull pull_callback = nullptr;
void* pull_user = nullptr;
int rate_hz = 0;
int buffer_frames = 0;

// A sound card asks for the next buffer while about one more is still queued
// ahead of the speaker. Heard frames lag the pulls by this much.
std::int64_t latency_frames = 0;

// Written by the pull with the output locked, read with it locked.
std::int64_t frames_pulled = 0;
std::int64_t last_pull_first_frame = 0;
std::int64_t last_pull_frames = 0;
microseconds last_pull_at = 0;
std::int64_t heard_so_far = 0;  // what we last said was heard: never goes back

// The server's last word: after `written` frames had been handed over, the
// last of them was `latency_us` from the speaker, at `reported_at`.
std::int64_t server_written = 0;
std::int64_t server_latency_us = 0;
microseconds server_reported_at = -1;

// The lock of our own outputs (server, silence, clock-driven), which SDL's
// device lock stands for on a sound card.
std::mutex output_mutex;

// Our own output thread, and how it is told to stop.
std::thread writer;
std::atomic<bool> stopping{false};
std::condition_variable_any wake_writer;
pulse_stream* server = nullptr;

// Simulated clock: when the output was opened, and a buffer to pull into.
microseconds opened_at = 0;
std::vector<std::int16_t> clock_driven_buffer;

// Silence is heard by nobody, so it keeps to the clock: the frame heard is
// the clock's own, and the pulls only keep the mix ahead of it.
microseconds first_pull_at = -1;

// Every pull goes through here. Output locked.
void pull_into(std::int16_t* frames, int count) {
    pull_callback(pull_user, frames, count * bytes_per_frame);
    frames_pulled += count;
}

std::int64_t frame_heard_by_silence(microseconds now) {
    return first_pull_at < 0 ? 0 : (now - first_pull_at) * rate_hz / 1'000'000;
}

void keep_silence_ahead(std::vector<std::int16_t>& buffer) {
    const microseconds now = clock_now();
    // After a long stall (the process stopped, the machine suspended) the
    // music resumes where it was, as it would after a sound card's underrun,
    // rather than mixing the whole gap with the output locked.
    if (first_pull_at < 0 || frame_heard_by_silence(now) > frames_pulled + rate_hz)
        first_pull_at = now - frames_pulled * 1'000'000 / rate_hz;
    const std::int64_t wanted = frame_heard_by_silence(now) + 2 * std::int64_t{buffer_frames};
    while (frames_pulled < wanted) {
        const int frames = static_cast<int>(std::min<std::int64_t>(wanted - frames_pulled, buffer_frames));
        pull_into(buffer.data(), frames);
    }
}

void run_silence() {
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(buffer_frames) * 2);
    const auto period = std::chrono::microseconds(std::int64_t{buffer_frames} * 1'000'000 / rate_hz / 2);
    std::unique_lock lock(output_mutex);
    while (!stopping.load()) {
        keep_silence_ahead(buffer);
        wake_writer.wait_for(lock, period, [] { return stopping.load(); });
    }
}

// Hands the mix to the server piece by piece; the server's write blocks
// until it has room, which keeps the pace. At the stop the stream is played
// to its end (the music has faded out by then) before the thread returns.
void run_server() {
    const int count = std::max(1, rate_hz * server_piece_ms / 1000);
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(count) * 2);
    for (;;) {
        const bool last = stopping.load();
        {
            std::lock_guard lock(output_mutex);
            pull_into(buffer.data(), count);
        }
        if (!pulse_write(server, buffer.data(), count)) break;
        const std::int64_t latency = pulse_latency_us(server);
        {
            std::lock_guard lock(output_mutex);
            server_written += count;
            server_latency_us = latency;
            server_reported_at = clock_now();
        }
        if (last) {
            pulse_drain(server);
            break;
        }
    }
}

std::int64_t frame_heard_from_server(microseconds now) {
    if (server_reported_at < 0) return 0;
    const std::int64_t since = (now - server_reported_at) * rate_hz / 1'000'000;
    return server_written - server_latency_us * rate_hz / 1'000'000 + since;
}

void SDLCALL device_pull(void*, Uint8* stream, int len) {
    last_pull_at = clock_now();
    last_pull_first_frame = frames_pulled;
    last_pull_frames = len / bytes_per_frame;
    pull_into(reinterpret_cast<std::int16_t*>(stream), len / bytes_per_frame);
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

// SDL_AUDIODRIVER names the drivers the user wants, as SDL reads it; our own
// client stands for SDL's "pulseaudio". Unset: any.
bool driver_wanted(const char* name) {
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    return asked == nullptr || *asked == '\0' || SDL_strcasestr(asked, name) != nullptr;
}

void stop_sdl_audio() {
    if (subsystem_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_started = false;
}

void open_clock_driven(int want_rate, int want_frames, audio_output* got) {
    std::lock_guard lock(output_mutex);
    rate_hz = std::clamp(want_rate, lowest_rate_hz, highest_rate_hz);
    buffer_frames = want_frames;
    clock_driven_buffer.assign(static_cast<std::size_t>(want_frames) * 2, 0);
    opened_at = clock_now();
    latency_frames = 0;
    kind = output_kind::clock_driven;
    *got = {rate_hz, buffer_frames, true, true};
}

void start_writer(output_kind k, void (*run)()) {
    stopping.store(false);
    kind = k;
    writer = std::thread(run);
}

bool open_server(int want_rate, int want_frames, audio_output* got) {
    if (!driver_wanted("pulse")) return false;
    rate_hz = std::clamp(want_rate, lowest_rate_hz, highest_rate_hz);
    {
        quiet_stderr quiet;
        server = pulse_open(rate_hz, rate_hz * server_latency_ms / 1000);
    }
    if (server == nullptr) return false;
    buffer_frames = want_frames;
    server_written = 0;
    server_latency_us = 0;
    server_reported_at = -1;
    *got = {rate_hz, buffer_frames, false, false};
    start_writer(output_kind::server, run_server);
    return true;
}

bool current_driver_is_dummy() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr && SDL_strcasecmp(name, "dummy") == 0;
}

bool open_sdl_device(int want_rate, int want_frames, audio_output* got) {
    SDL_AudioSpec have{};
    {
        // With no sound card, ALSA and friends complain on standard error.
        quiet_stderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            subsystem_started = true;
            // Nobody hears SDL's dummy driver, and it lingers when closed:
            // our own silence does its work.
            if (!current_driver_is_dummy()) device = open_device(want_rate, want_frames, &have);
        }
        if (device == 0) stop_sdl_audio();
    }
    if (device == 0) return false;
    rate_hz = have.freq;
    buffer_frames = have.samples;
    latency_frames = have.samples;
    kind = output_kind::device;
    *got = {rate_hz, buffer_frames, false, false};
    SDL_PauseAudioDevice(device, 0);
    return true;
}

// Silence needs no device, so the music always has an output.
void open_silence(int want_rate, int want_frames, audio_output* got) {
    rate_hz = std::clamp(want_rate, lowest_rate_hz, highest_rate_hz);
    buffer_frames = want_frames;
    first_pull_at = -1;
    *got = {rate_hz, buffer_frames, true, false};
    start_writer(output_kind::silence, run_silence);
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
    latency_frames = 0;
    if (clock_is_simulated()) open_clock_driven(want_rate, want_frames, got);
    else if (!open_server(want_rate, want_frames, got) && !open_sdl_device(want_rate, want_frames, got))
        open_silence(want_rate, want_frames, got);
    return true;
}

void audio_lock() {
    if (kind == output_kind::device) {
        SDL_LockAudioDevice(device);
    } else if (kind != output_kind::closed) {
        output_mutex.lock();
        if (kind == output_kind::clock_driven) pull_what_is_due();
    }
}

void audio_unlock() {
    if (kind == output_kind::device) SDL_UnlockAudioDevice(device);
    else if (kind != output_kind::closed) output_mutex.unlock();
}

std::int64_t audio_buffered_frames() {
    if (kind == output_kind::clock_driven) {
        pull_what_is_due();
        return frames_pulled - frame_heard_by_clock();
    }
    std::int64_t heard = 0;
    if (kind == output_kind::silence) {
        heard = frame_heard_by_silence(clock_now());
    } else if (kind == output_kind::server) {
        heard = frame_heard_from_server(clock_now());
    } else if (kind == output_kind::device && last_pull_frames != 0) {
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
    } else if (kind == output_kind::server || kind == output_kind::silence) {
        {
            std::lock_guard lock(output_mutex);
            stopping.store(true);
        }
        wake_writer.notify_all();
        writer.join();
        if (server != nullptr) pulse_close(server);
        server = nullptr;
    } else if (kind == output_kind::clock_driven) {
        std::lock_guard lock(output_mutex);
        clock_driven_buffer.clear();
    }
    kind = output_kind::closed;
}

}  // namespace platform
