// platform/audio_sdl.cpp: the sound output. The sound server or a sound card
// through their own libraries (PulseAudio, ALSA), any other output through
// SDL2 audio, silence kept to the clock where there is none, and a
// clock-driven pull under simulated time.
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

#include "platform/audio_alsa.h"
#include "platform/audio_pulse.h"
#include "platform/clock.h"
#include "platform/internal.h"
#include "platform/quiet.h"
#include "platform/watch.h"

namespace platform {
namespace {

constexpr int lowest_rate_hz = 4000;    // the mixer's range
constexpr int highest_rate_hz = 49170;
constexpr int bytes_per_frame = 4;      // stereo, signed 16-bit

// The sound server and ALSA get the mix in small pieces, so that a stop is
// quick, and aim at this much audio between the mix and the speaker. The
// stop waits for the last sound to be heard, so this is part of every way
// out; at 20 ms a very busy machine (eight runnable threads a core) ran dry
// now and then; at 40 ms the way out took longer than 50 ms.
constexpr int stream_piece_ms = 5;
constexpr int stream_latency_ms = 30;
// The mix runs this far ahead of the speaker in our own queue, beyond what
// the stream holds, so that the rows a picture will be shown with are
// already mixed when it is drawn (the picture's way to the screen takes up
// to some 80 ms). A stop drops the queue, so it costs the way out nothing.
constexpr int premix_ms = 120;

// device: an output through SDL. stream: our own thread writes to the sound
// server or to ALSA. silence: our own thread pulls at the real-time rate for
// nobody. clock_driven: pulled as simulated time passes.
enum class output_kind { closed, device, stream, silence, clock_driven };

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
std::int64_t sound_ends_at = 0; // the frame after the last one that was not silence

// The stream's last word: after `written` frames had been handed over, the
// last of them was `latency_us` from the speaker, at `reported_at`.
std::int64_t stream_written = 0;
std::int64_t stream_latency_us = 0;
microseconds stream_reported_at = -1;

// Mixed and not yet written to the stream: frames_pulled - queued_frames is
// the next frame written. Output locked.
std::vector<std::int16_t> queue;
std::int64_t queued_frames = 0;
std::int64_t premix_frames = 0;

// The lock of our own outputs (stream, silence, clock-driven), which SDL's
// device lock stands for on its outputs.
std::mutex output_mutex;

// Our own output thread, and how it is told to stop.
std::thread writer;
std::atomic<bool> stopping{false};
std::condition_variable_any wake_writer;
pulse_stream* server = nullptr;  // one of these two while a stream is open
alsa_stream* card = nullptr;

// Simulated clock: when the output was opened, and a buffer to pull into.
microseconds opened_at = 0;
std::vector<std::int16_t> clock_driven_buffer;
sound_watcher listener = nullptr;  // a recorder hearing every frame pulled

// Silence is heard by nobody, so it keeps to the clock: the frame heard is
// the clock's own, and the pulls only keep the mix ahead of it.
microseconds first_pull_at = -1;

// Every pull goes through here. Output locked.
void pull_into(std::int16_t* frames, int count) {
    pull_callback(pull_user, frames, count * bytes_per_frame);
    for (int i = 2 * count - 1; i >= 0; --i) {
        if (frames[i] != 0) {
            sound_ends_at = frames_pulled + i / 2 + 1;
            break;
        }
    }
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

bool stream_write(const std::int16_t* frames, int count) {
    return server ? pulse_write(server, frames, count) : alsa_write(card, frames, count);
}

std::int64_t stream_latency() { return server ? pulse_latency_us(server) : alsa_latency_us(card); }

void stream_close() {
    if (server) pulse_close(server);
    if (card) alsa_close(card);
    server = nullptr;
    card = nullptr;
}

// The frame leaving the speaker now, from the stream's last report; never
// one that has not been written yet.
std::int64_t frame_heard_from_stream(microseconds now) {
    if (stream_reported_at < 0) return 0;
    const std::int64_t since = (now - stream_reported_at) * rate_hz / 1'000'000;
    return std::min(stream_written - stream_latency_us * rate_hz / 1'000'000 + since, stream_written);
}

// Keeps the queue premix_frames deep, then takes the next piece off its
// head. Output locked.
int next_piece(std::vector<std::int16_t>& piece, int count) {
    while (queued_frames < premix_frames) {
        const std::size_t end = static_cast<std::size_t>(queued_frames) * 2;
        queue.resize(end + static_cast<std::size_t>(count) * 2);
        pull_into(queue.data() + end, count);
        queued_frames += count;
    }
    const int n = static_cast<int>(std::min<std::int64_t>(count, queued_frames));
    std::copy_n(queue.begin(), n * 2, piece.begin());
    queue.erase(queue.begin(), queue.begin() + n * 2);
    queued_frames -= n;
    return n;
}

// Writes n frames and notes the stream's report on them.
bool write_piece(const std::vector<std::int16_t>& piece, int n) {
    if (!stream_write(piece.data(), n)) return false;
    const std::int64_t latency = stream_latency();
    std::lock_guard lock(output_mutex);
    stream_written += n;
    stream_latency_us = latency;
    stream_reported_at = clock_now();
    return true;
}

// The sound left at the head of the queue when told to stop: a stop's fade,
// at most a stream latency of it. Output locked.
int last_sound(std::vector<std::int16_t>& piece) {
    const std::int64_t first_queued = frames_pulled - queued_frames;
    const std::int64_t most = std::int64_t{rate_hz} * stream_latency_ms / 1000;
    const int n = static_cast<int>(std::clamp<std::int64_t>(sound_ends_at - first_queued, 0, std::min(queued_frames, most)));
    piece.resize(static_cast<std::size_t>(std::max(n, 1)) * 2);
    std::copy_n(queue.begin(), n * 2, piece.begin());
    return n;
}

// Hands the mix over piece by piece; the write blocks until there is room,
// which keeps the pace. At the stop the music (faded out by then) is played
// to its last sound; the silence queued behind it is not waited for.
void run_stream() {
    const int count = std::max(1, rate_hz * stream_piece_ms / 1000);
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(count) * 2);
    while (!stopping.load()) {
        int n = 0;
        {
            std::lock_guard lock(output_mutex);
            n = next_piece(buffer, count);
        }
        if (!write_piece(buffer, n)) return;
    }
    int n = 0;
    {
        std::lock_guard lock(output_mutex);
        n = last_sound(buffer);
    }
    if (n > 0 && !write_piece(buffer, n)) return;
    std::int64_t still_to_hear = 0;
    {
        std::lock_guard lock(output_mutex);
        still_to_hear = sound_ends_at - frame_heard_from_stream(clock_now());
    }
    if (still_to_hear > 0) clock_sleep_until(clock_now() + still_to_hear * 1'000'000 / rate_hz + 1000);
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

// The sound server first: SDL's way to it blocks for a second or more when
// closing and does not tell the server's latency. Then ALSA, whose SDL
// output waits four buffers when closing.
bool open_stream(int want_rate, audio_output* got) {
    rate_hz = std::clamp(want_rate, lowest_rate_hz, highest_rate_hz);
    {
        quiet_stderr quiet;
        const int target = rate_hz * stream_latency_ms / 1000;
        if (driver_wanted("pulse")) server = pulse_open(rate_hz, target);
        if (server == nullptr && driver_wanted("alsa")) card = alsa_open(rate_hz, target);
    }
    if (server == nullptr && card == nullptr) return false;
    buffer_frames = rate_hz * stream_piece_ms / 1000;
    stream_written = 0;
    stream_latency_us = 0;
    stream_reported_at = -1;
    queue.clear();
    queued_frames = 0;
    premix_frames = std::int64_t{rate_hz} * premix_ms / 1000;
    *got = {rate_hz, buffer_frames, false, false};
    start_writer(output_kind::stream, run_stream);
    return true;
}

bool current_driver_is_dummy() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr && SDL_strcasecmp(name, "dummy") == 0;
}

bool open_sdl_device(int want_rate, int want_frames, audio_output* got) {
    SDL_AudioSpec have{};
    backend_wait_for_setup();  // SDL starts one subsystem at a time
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
    sound_ends_at = 0;
    latency_frames = 0;
    if (clock_is_simulated()) open_clock_driven(want_rate, want_frames, got);
    else if (!open_stream(want_rate, got) && !open_sdl_device(want_rate, want_frames, got))
        open_silence(want_rate, want_frames, got);
    return true;
}

void watch_sound(sound_watcher watcher) { listener = watcher; }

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
    } else if (kind == output_kind::stream) {
        heard = frame_heard_from_stream(clock_now());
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

std::int64_t audio_fade_and_drop(int fade_frames) {
    if (kind != output_kind::stream) return -1;
    // The ramp starts where the last piece handed to the stream ends, so the
    // wave goes on without a step and falls to zero.
    const std::int64_t ramp = std::min<std::int64_t>(std::max(fade_frames, 1), queued_frames);
    for (std::int64_t i = 0; i < ramp; ++i)
        for (int c = 0; c < 2; ++c) {
            std::int16_t& v = queue[static_cast<std::size_t>(i * 2 + c)];
            v = static_cast<std::int16_t>(v * (ramp - 1 - i) / std::max<std::int64_t>(ramp, 1));
        }
    const std::int64_t dropped = queued_frames - ramp;
    queue.resize(static_cast<std::size_t>(ramp) * 2);
    queued_frames = ramp;
    frames_pulled -= dropped;
    sound_ends_at = std::min(sound_ends_at, frames_pulled);
    return frames_pulled;
}

void audio_close() {
    if (kind == output_kind::device) {
        quiet_stderr quiet;
        SDL_CloseAudioDevice(device);  // waits for the audio thread to end
        device = 0;
        stop_sdl_audio();
    } else if (kind == output_kind::stream || kind == output_kind::silence) {
        {
            std::lock_guard lock(output_mutex);
            stopping.store(true);
        }
        wake_writer.notify_all();
        writer.join();
        stream_close();
    } else if (kind == output_kind::clock_driven) {
        std::lock_guard lock(output_mutex);
        clock_driven_buffer.clear();
    }
    kind = output_kind::closed;
}

}  // namespace platform
