// platform/audio.h: the sound output the player mixes into. One output at a
// time; it pulls interleaved stereo signed 16-bit frames from a callback.
#pragma once
#include <cstdint>

namespace platform {

// Fills `bytes` bytes (bytes / 4 stereo frames) at the output's rate. Runs on
// the audio thread with the output locked (see audio_lock); under the
// simulated clock it runs on whichever thread locks the output.
using audio_pull = void (*)(void* user, std::int16_t* frames, int bytes);

struct audio_output {
    int rate_hz;        // frames per second, never above 49170
    int buffer_frames;  // frames asked of each pull
    bool silent;        // no sound device: pulled at the real-time rate, heard by nobody
    bool clock_driven;  // simulated clock: pulled as simulated time passes
};

// Opens an output and starts pulling: the user's sound server (unless
// SDL_AUDIODRIVER names other drivers only), else a sound card through SDL,
// else silence: the mix is still pulled at the real-time rate, kept to the
// clock, on a thread of our own that needs no device.
// Under the simulated clock no device is opened: the mix is pulled as
// simulated time passes, on the reader's thread. Library noise on standard
// error is kept from the user. Silence is always to be had, so it returns
// true. Called by the player's init, on the main thread.
bool audio_open(int rate_hz, int buffer_frames, audio_pull pull, void* user,
                audio_output* got);

// While locked the pull callback does not run: the state it shares with the
// main thread may be read and changed. Must not be held across a wait.
void audio_lock();
void audio_unlock();

// Frames pulled so far that the listener has not heard yet: the device's
// buffer ahead of the speaker, and the sound server's own latency as it
// reports it. Call with the output locked. Under the
// simulated clock it first pulls what simulated time has made due.
std::int64_t audio_buffered_frames();

// A quick way to silence on an output that mixes ahead of the speaker (the
// sound server's or ALSA's stream): the next `fade_frames` frames to be
// written ramp down to zero, and everything mixed behind them is dropped, so
// the ramp is the next thing heard (audio_close plays it before closing).
// Frames pulled from now on are counted on
// from the end of the ramp, which it returns. -1 on any other output, which
// mixes no more ahead than its device holds (fade in the mix instead). Call
// with the output locked.
std::int64_t audio_fade_and_drop(int fade_frames);

// Stops pulling and closes the device: no audio thread is left running. The
// sound server or ALSA card first plays the last sound it was given (at most
// its latency, some 30 ms); silence queued behind it is dropped. Harmless
// when nothing is open.
void audio_close();

}  // namespace platform
