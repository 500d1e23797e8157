// platform/audio.h: the sound output the player mixes into. One output at a
// time; it pulls interleaved stereo signed 16-bit frames from a callback.
// Frames are counted once, here: frame n is the n-th frame pulled since the
// output opened (a stop's drop takes the count back), and every pull says
// which frame it starts at.
#pragma once
#include <cstdint>

namespace platform {

// Fills `count` stereo frames at the output's rate, the first of them frame
// `first_frame`. Runs on the output's thread with the output locked (see
// audio_lock); under the simulated clock on whichever thread locks it.
using audio_pull = void (*)(void* user, std::int64_t first_frame, std::int16_t* frames, int count);

struct audio_output {
    int rate_hz;        // frames per second, never above 49170
    int buffer_frames;  // frames asked of each pull, at most
    bool silent;        // no sound device: silence at the real-time rate, or the simulated clock's pull
};

// Opens the first output to be had, in this order: the user's sound server
// through our own client, a sound card through ALSA (AUDIODEV names it),
// whatever SDL2 audio offers, and silence: the mix is still pulled at the
// real-time rate, kept to the clock, on a thread of our own that needs no
// device. SDL_AUDIODRIVER picks among them as it does for SDL.
// Under the simulated clock no device is opened: the mix is pulled as
// simulated time passes, on the reader's thread. Library noise on standard
// error is kept from the user. Silence is always to be had, so an output
// always opens. Called by the player's init, on the main thread.
void audio_open(int rate_hz, int buffer_frames, audio_pull pull, void* user, audio_output* got);

// While locked the pull callback does not run: the state it shares with the
// main thread may be read and changed. Must not be held across a wait.
void audio_lock();
void audio_unlock();

// The frame leaving the speaker now: what was pulled less what is still on
// its way (our queue, the device's buffer, the sound server's own latency as
// it reports it). Never goes back, never past the last frame pulled. Call
// with the output locked. Under the simulated clock it first pulls what
// simulated time has made due.
std::int64_t audio_frame_heard();

// A quick way to silence on an output that mixes ahead of the speaker (the
// sound server's or ALSA's stream): the next `fade_frames` frames to be
// written ramp down to zero, and everything mixed behind them is dropped, so
// the ramp is the next thing heard (audio_close plays it before closing; a
// sound server gets it written over what it holds, so it is heard within a
// few milliseconds rather than behind the server's whole buffer).
// The next pull starts at the end of the ramp, which it returns. -1 on any
// other output, which mixes no more ahead than its device holds (fade in the
// mix instead). Call with the output locked.
std::int64_t audio_fade_and_drop(int fade_frames);

// Stops pulling and closes the device: no thread of the output is left
// running. The sound server's stream or the ALSA card first plays the last
// sound it was given (on a server, the ramp written over its buffer),
// waiting at most its latency, a piece and a margin (some 45 ms); silence
// queued behind it is dropped. Harmless when nothing is open.
void audio_close();

}  // namespace platform
