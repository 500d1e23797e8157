// platform/audio_alsa.cpp: a sound card through ALSA, which (unlike SDL's
// ALSA output) closes at once.
#include "platform/audio_alsa.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

namespace platform {

// rate_hz is kept so that alsa_latency_us can turn the driver's delay, counted in frames, into
// microseconds.
struct alsa_stream {
    snd_pcm_t* pcm;
    int rate_hz;
};

alsa_stream* alsa_open(int rate_hz, int target_frames) {
    const char* name = std::getenv("AUDIODEV");
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name && *name ? name : "default", SND_PCM_STREAM_PLAYBACK, 0) != 0) return nullptr;
    // Widened to 64 bits before multiplying; for example, 1440 frames at 48000 Hz gives 1440 *
    // 1'000'000 / 48000 = 30000 µs.
    const unsigned latency_us = static_cast<unsigned>(std::int64_t{target_frames} * 1'000'000 / rate_hz);
    // The 1 lets ALSA resample when the card cannot run at rate_hz.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                           static_cast<unsigned>(rate_hz), 1, latency_us) != 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return new alsa_stream{pcm, rate_hz};
}

bool alsa_write(alsa_stream* s, const std::int16_t* frames, int count) {
    while (count > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(s->pcm, frames, static_cast<snd_pcm_uframes_t>(count));
        // A recovery that returns 0 leaves n at 0, so the loop writes the same frames again.
        if (n < 0) n = snd_pcm_recover(s->pcm, static_cast<int>(n), 1);  // an underrun: carry on
        if (n < 0) return false;
        // Each frame is two int16 samples, one per channel.
        frames += 2 * n;
        count -= static_cast<int>(n);
    }
    return true;
}

std::int64_t alsa_latency_us(alsa_stream* s) {
    snd_pcm_sframes_t delay = 0;
    // A failed or negative delay counts as no latency.
    if (snd_pcm_delay(s->pcm, &delay) != 0 || delay < 0) return 0;
    return std::int64_t{delay} * 1'000'000 / s->rate_hz;
}

void alsa_close(alsa_stream* s) {
    snd_pcm_close(s->pcm);
    delete s;
}

}  // namespace platform
