// platform/desktop/audio/audio.cpp: the choice of sound output, and the one count of the
// frames pulled from the player, which every output pulls through.
#include "platform/audio.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

#include <cstring>

#include "platform/audio_outputs.h"

namespace platform {

pull_state mix;
std::mutex output_mutex;

namespace {

// In the order tried. Our own client first: SDL's way to the sound server
// blocks for a second or more when closing and does not tell the server's
// latency; then ALSA, whose SDL output waits four buffers when closing; then
// whatever SDL offers (it reads SDL_AUDIODRIVER itself); silence always opens.
const output_kind* const outputs_in_order[] = {
    &pulse_output,
    &alsa_output,
    &sdl_output,
    &silent_output,
};

const output_kind* current = nullptr;
std::int64_t heard_so_far = 0;  // what we last said was heard: never goes back

// SDL_AUDIODRIVER names the drivers the user wants, as SDL reads it (a list,
// any case); our own client stands for SDL's "pulseaudio". Unset: any.
bool driver_wanted(const char* name) {
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (name == nullptr || asked == nullptr || *asked == '\0') return true;
    for (const char* p = asked; *p != '\0'; ++p)
        if (strncasecmp(p, name, std::strlen(name)) == 0) return true;
    return false;
}

}  // namespace

void pull_into(std::int16_t* frames, int count) {
    mix.pull(mix.user, mix.frames_pulled, frames, count);
    for (int i = 2 * count - 1; i >= 0; --i) {
        if (frames[i] != 0) {
            mix.sound_ends_at = mix.frames_pulled + i / 2 + 1;
            break;
        }
    }
    mix.frames_pulled += count;
}

std::int64_t frames_in_us(std::int64_t us) { return us * mix.rate_hz / 1'000'000; }
std::int64_t us_in_frames(std::int64_t frames) { return frames * 1'000'000 / mix.rate_hz; }

void lock_own_output() { output_mutex.lock(); }
void unlock_own_output() { output_mutex.unlock(); }
std::int64_t no_fade_and_drop(int) { return -1; }

void audio_open(int want_rate, int want_frames, audio_pull pull, void* user, audio_output* got) {
    audio_close();
    mix = pull_state{};
    mix.pull = pull;
    mix.user = user;
    heard_so_far = 0;
    if (clock_is_simulated()) {
        current = &clock_driven_output;
        current->open(want_rate, want_frames, got);
        return;
    }
    // Silence comes last, answers to any driver and always opens.
    for (const output_kind* o : outputs_in_order) {
        if (driver_wanted(o->driver) && o->open(want_rate, want_frames, got)) {
            current = o;
            return;
        }
    }
}

void audio_lock() {
    if (current) current->lock();
}

void audio_unlock() {
    if (current) current->unlock();
}

std::int64_t audio_frame_heard() {
    if (!current) return 0;
    const std::int64_t heard = current->frame_heard();
    heard_so_far = std::clamp(heard, heard_so_far, std::max(heard_so_far, mix.frames_pulled));
    return heard_so_far;
}

std::int64_t audio_fade_and_drop(int fade_frames) { return current ? current->fade_and_drop(fade_frames) : -1; }

void audio_close() {
    if (current) current->close();
    current = nullptr;
}

}  // namespace platform
