// platform/desktop/audio/audio_alsa.cpp: a sound card through ALSA (AUDIODEV names it,
// "default" when unset), which unlike SDL's ALSA output closes at once. The
// card is opened non-blocking: our thread waits for room a few milliseconds
// at a time, so a stop never waits on the card for longer than that.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/desktop/audio/audio_stream.h"
#include "platform/desktop/quiet.h"
#include "platform/real_time.h"

namespace platform {
namespace {

// The longest one wait for room lasts: how long a stop may wait for the
// writer to notice it.
constexpr int room_wait_ms = 5;

snd_pcm_t* pcm = nullptr;
int rate = 0;
// What the stream aims to hold between the mix and the speaker.
snd_pcm_sframes_t target_frames = 0;
// The last serve took less than it had room for, to keep to the target.
bool held_back = false;
std::thread writer;
std::atomic<bool> quitting{false};

// Taken from the queue and not yet accepted by the card.
std::vector<std::int16_t> held;
std::size_t held_at = 0;  // frames of `held` already written
int held_frames = 0;

std::int64_t card_latency_us() {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) != 0 || delay < 0) return 0;
    return std::int64_t{delay} * 1'000'000 / rate;
}

// Writes what the card takes now of the held frames; false when the card is
// gone. An underrun is recovered from and the music goes on.
bool write_held() {
    while (held_at < static_cast<std::size_t>(held_frames)) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, held.data() + held_at * 2, held_frames - held_at);
        if (n == -EAGAIN) return true;
        if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
        if (n < 0) return false;
        held_at += static_cast<std::size_t>(n);
    }
    return true;
}

// Frames the card may take before it holds `target_frames` between the mix
// and the speaker, by its own count. Behind a sound server (ALSA's pulse
// plugin) that count takes in the server's latency, which the card's room
// does not see: filling the room would put that much more sound in front
// of a stop's fade, and the way out would wait for it.
snd_pcm_sframes_t frames_short_of_target() {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) != 0) return target_frames;
    return std::max<snd_pcm_sframes_t>(target_frames - std::max<snd_pcm_sframes_t>(delay, 0), 0);
}

// Takes as much from the queue as the card has room for (a piece at most;
// while the music plays, no more than keeps it at its target) and writes
// it. Returns the frames the card took, -1 when it is gone.
int serve(int piece_frames, bool keep_to_target) {
    held_back = false;
    if (held_at == static_cast<std::size_t>(held_frames)) {
        snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
        if (room < 0) room = snd_pcm_recover(pcm, static_cast<int>(room), 1) < 0 ? -1 : 0;
        if (room < 0) return -1;
        if (keep_to_target) {
            // Never more than a piece short of full, though: a server with a
            // long latency of its own must not leave the card nearly empty,
            // where a late turn of this thread would break the music.
            const snd_pcm_sframes_t allowed = std::max(frames_short_of_target(), room - piece_frames);
            held_back = allowed < std::min<snd_pcm_sframes_t>(room, piece_frames);
            room = std::min(room, allowed);
        }
        held_frames = stream_take(held.data(), static_cast<int>(std::min<snd_pcm_sframes_t>(room, piece_frames)));
        held_at = 0;
        if (held_frames == 0) return 0;
    }
    const std::size_t before = held_at;
    if (!write_held()) return -1;
    stream_note_latency(card_latency_us(), held_frames - static_cast<int>(held_at));
    return static_cast<int>(held_at - before);
}

// Writes piece after piece while the card has room (catching up at once
// after a stall), then waits for more room. A busy desktop must not let the
// card run dry (a gap in the music): the writer claims a real-time priority
// where it may, as sound servers do; each turn it hands over a few
// milliseconds, mixed ahead. The card starts once it holds its target, which
// may be short of its own start threshold.
void run_writer(int piece_frames) {
    claim_real_time();
    while (!quitting.load()) {
        const int took = serve(piece_frames, true);
        if (took < 0) {
            stream_note_failed();
            return;
        }
        if (took == piece_frames) continue;
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
        // A card held back by its target has room, so a wait for room would
        // return at once.
        if (held_back)
            clock_sleep_until(clock_now() + room_wait_ms * 1000);
        else
            snd_pcm_wait(pcm, room_wait_ms);
    }
}

bool open_alsa(int rate_hz, int want_frames) {
    const char* name = std::getenv("AUDIODEV");
    quiet_stderr quiet;
    if (snd_pcm_open(&pcm, name && *name ? name : "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) != 0)
        return false;
    const unsigned latency_us = static_cast<unsigned>(std::int64_t{want_frames} * 1'000'000 / rate_hz);
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 2, static_cast<unsigned>(rate_hz), 1,
                           latency_us) != 0) {
        snd_pcm_close(pcm);
        pcm = nullptr;
        return false;
    }
    rate = rate_hz;
    target_frames = want_frames;
    const int piece_frames = std::max(1, want_frames / 6);
    held.assign(static_cast<std::size_t>(piece_frames) * 2, 0);
    held_at = 0;
    held_frames = 0;
    quitting.store(false);
    writer = std::thread(run_writer, piece_frames);
    return true;
}

// The writer ends within a wait for room; the last sound then goes out, the
// card starts even short of its start threshold, and the stop waits for it
// to be heard before dropping what is left.
void close_alsa() {
    const microseconds give_up = clock_now() + stream_stop_limit_us();
    quitting.store(true);
    writer.join();
    const int piece_frames = static_cast<int>(held.size() / 2);
    bool alive = serve(piece_frames, false) >= 0;
    if (alive && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
    for (;;) {
        const std::int64_t left = stream_us_to_last_sound();
        if (!alive || left <= 0 || clock_now() >= give_up) break;
        clock_sleep_until(std::min(clock_now() + std::min<std::int64_t>(left, 2000), give_up));
        alive = serve(piece_frames, false) >= 0;
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    pcm = nullptr;
}

const stream_device alsa_device = {open_alsa, close_alsa};

bool open_alsa_output(int want_rate, int, audio_output* got) { return stream_open(alsa_device, want_rate, got); }

}  // namespace

const output_kind alsa_output = {
    "alsa",       open_alsa_output, lock_own_output, unlock_own_output, stream_frame_heard, stream_fade_and_drop,
    stream_close,
};

}  // namespace platform
