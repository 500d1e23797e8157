// platform/desktop/audio/audio_stream.h: the outputs with a stream of their own between
// the mix and the speaker (the sound server's, a sound card's through ALSA).
// Both are fed from one premix queue, which keeps the mix well ahead of the
// speaker, and report their latency to it; this is what each implements.
// Only the audio_*.cpp files include it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/audio_outputs.h"

namespace platform {

struct stream_device {
    // Opens the stream for stereo signed 16-bit at rate_hz, aiming at
    // target_frames between what it is handed and the speaker, and starts
    // serving it with stream_take from a thread of its own. False when it
    // cannot be had. Called with nothing locked.
    bool (*open)(int rate_hz, int target_frames);
    // From stream_close, once the queue has stopped: hands over the last
    // sound (all stream_take gives now), waits until it is heard
    // (stream_us_to_last_sound), then drops whatever is left and closes; no
    // thread of its own is left. Every wait is bounded by
    // stream_stop_limit_us(). Called with nothing locked.
    void (*close)();
};

// The stream outputs as the choice tries them: the device's open and close
// around the queue's.
bool stream_open(const stream_device& device, int want_rate, audio_output* got);
void stream_close();
std::int64_t stream_frame_heard();                   // output locked
std::int64_t stream_fade_and_drop(int fade_frames);  // output locked

// For the devices, from their own threads; each takes the output's lock.
// Takes up to max_frames frames off the head of the queue into out, mixing
// more first to keep it full; once stopped, only what is left of the last
// sound (0 when it has all gone out).
int stream_take(std::int16_t* out, int max_frames);
// Once stopped, the stop's fade made over again from frame `from` on, so
// that it is heard next rather than behind all the device holds: into out,
// the fade, then silence up to the end of what was handed over (to_end: a
// device that keeps what lies beyond a write) or a piece of it (a device
// whose stream ends where the write ends). It becomes the last sound, and
// the fade queued behind goes. The frames to write at `from`; 0 when that
// is not possible (from was not kept or is already past), and the queued
// fade stays; 0 too when all from `from` on is silence already.
int stream_refade(std::int64_t from, bool to_end, std::vector<std::int16_t>& out);
// Once stopped: the frame after the last sound.
std::int64_t stream_last_sound_end();
// The device's report after handing over: the last frame handed over, less
// `unwritten` frames it holds back still, leaves the speaker in latency_us.
void stream_note_latency(std::int64_t latency_us, int unwritten);
// The stream has failed for good (the server went away, the card was
// unplugged): nothing more is taken, and the music goes on unheard at the
// clock's pace.
void stream_note_failed();
// Microseconds until the end of the last sound is heard; 0 or less: heard.
std::int64_t stream_us_to_last_sound();
// Whether the stop's last sound may still be on its way to the speaker, by
// any count: false when the music was never heard (a stop at the prompt,
// before the music starts) or ended a whole stop's wait ago. A stream that
// may leave part of its way out of its reported latency waits for the
// server's word only then.
bool stream_sound_in_flight();
// The longest a stop waits for the last sound: the stream's latency, the
// stop's fade and a margin. Nothing waits for a stream that does not play.
std::int64_t stream_stop_limit_us();

}  // namespace platform
