// platform/audio_outputs.h: what the sound outputs share: the player's pull
// with the one count of frames, the lock of our own outputs, and the
// operations each output gives the choice in audio.cpp. Only the audio_*.cpp
// files include it.
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/audio.h"
#include "platform/clock.h"

namespace platform {

constexpr int lowest_rate_hz = 4000;  // the mixer's range
constexpr int highest_rate_hz = 49170;
constexpr int bytes_per_frame = 4;  // stereo, signed 16-bit

// The player's pull and what has been pulled. Output locked.
struct pull_state {
    audio_pull pull = nullptr;
    void* user = nullptr;
    int rate_hz = 0;
    int buffer_frames = 0;
    std::int64_t frames_pulled = 0;  // the next pull starts at this frame
    std::int64_t sound_ends_at = 0;  // the frame after the last one that was not silence
};
extern pull_state mix;

// Pulls the next `count` frames into `frames` and counts them. Output locked.
void pull_into(std::int16_t* frames, int count);

// Frames at the output's rate in `us` microseconds, and back.
std::int64_t frames_in_us(std::int64_t us);
std::int64_t us_in_frames(std::int64_t frames);

// The lock of our own outputs (the streams, silence, the simulated clock's
// pull); SDL's device lock stands for it on SDL's device.
extern std::mutex output_mutex;
void lock_own_output();
void unlock_own_output();

// One output, as the choice tries it. `open` sets mix.rate_hz and
// mix.buffer_frames and starts pulling; the rest are called only while it is
// open, `frame_heard` and `fade_and_drop` with the output locked.
struct output_kind {
    const char* driver;  // the SDL_AUDIODRIVER name it answers to; nullptr: any
    bool (*open)(int want_rate, int want_frames, audio_output* got);
    void (*lock)();
    void (*unlock)();
    std::int64_t (*frame_heard)();                   // may run ahead or behind: the caller bounds it
    std::int64_t (*fade_and_drop)(int fade_frames);  // -1: not this output's way
    void (*close)();
};

extern const output_kind pulse_output;         // audio_pulse.cpp
extern const output_kind alsa_output;          // audio_alsa.cpp
extern const output_kind sdl_output;           // audio_sdl.cpp
extern const output_kind silent_output;        // audio_silence.cpp
extern const output_kind clock_driven_output;  // audio_silence.cpp

std::int64_t no_fade_and_drop(int fade_frames);  // -1

}  // namespace platform
