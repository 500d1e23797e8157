// platform/desktop/audio/audio_sdl.cpp: any sound output SDL2 audio offers, for the
// machines where neither our own sound server client nor ALSA can play.
// SDL's callback pulls the mix on SDL's audio thread.
#include <SDL.h>

#include <algorithm>

#include "platform/audio_outputs.h"
#include "platform/display_backend.h"
#include "platform/desktop/quiet.h"

namespace platform {
namespace {

SDL_AudioDeviceID device = 0;
bool subsystem_started = false;  // SDL_InitSubSystem(SDL_INIT_AUDIO) succeeded

// A sound card asks for the next buffer while about one more is still queued
// ahead of the speaker. Heard frames lag the pulls by this much.
std::int64_t latency_frames = 0;

// The last pull, with the device locked.
std::int64_t last_pull_first_frame = 0;
std::int64_t last_pull_frames = 0;
microseconds last_pull_at = 0;

void SDLCALL device_pull(void*, Uint8* stream, int len) {
    last_pull_at = clock_now();
    last_pull_first_frame = mix.frames_pulled;
    last_pull_frames = len / bytes_per_frame;
    pull_into(reinterpret_cast<std::int16_t*>(stream), len / bytes_per_frame);
}

SDL_AudioDeviceID open_device(int want_rate, int want_frames, SDL_AudioSpec* have) {
    SDL_AudioSpec want{};
    want.freq = want_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(want_frames);
    want.callback = device_pull;
    SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id != 0 && (have->freq < lowest_rate_hz || have->freq > highest_rate_hz)) {
        // The device's own rate is out of the mixer's range: let SDL convert.
        SDL_CloseAudioDevice(id);
        id = SDL_OpenAudioDevice(nullptr, 0, &want, have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    return id;
}

void stop_sdl_audio() {
    if (subsystem_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_started = false;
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
    mix.rate_hz = have.freq;
    mix.buffer_frames = have.samples;
    latency_frames = have.samples;
    last_pull_first_frame = 0;
    last_pull_frames = 0;
    last_pull_at = 0;
    *got = {mix.rate_hz, mix.buffer_frames, false};
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void lock_device() { SDL_LockAudioDevice(device); }
void unlock_device() { SDL_UnlockAudioDevice(device); }

// The last pull's buffer plays from the moment it was pulled, behind what the
// device still holds; it cannot have got past its end.
std::int64_t device_frame_heard() {
    if (last_pull_frames == 0) return 0;
    const std::int64_t elapsed =
        std::clamp<std::int64_t>(frames_in_us(clock_now() - last_pull_at), 0, last_pull_frames);
    return last_pull_first_frame + elapsed - latency_frames;
}

void close_device() {
    quiet_stderr quiet;
    SDL_CloseAudioDevice(device);  // waits for the audio thread to end
    device = 0;
    stop_sdl_audio();
}

}  // namespace

// SDL reads SDL_AUDIODRIVER itself.
const output_kind sdl_output = {
    nullptr, open_sdl_device, lock_device, unlock_device, device_frame_heard, no_fade_and_drop, close_device,
};

}  // namespace platform
