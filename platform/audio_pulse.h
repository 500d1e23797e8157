// platform/audio_pulse.h: a playback stream on the sound server (PulseAudio,
// or PipeWire's PulseAudio interface). Used only by the sound output, from
// the one thread that writes to it.
#pragma once
#include <cstdint>

namespace platform {

struct pulse_stream;

// Connects to the user's sound server and opens a stereo signed 16-bit stream
// whose whole way to the speaker (its buffer and the server's) aims at
// target_frames. nullptr when there is no server.
pulse_stream* pulse_open(int rate_hz, int target_frames);
// Blocks until the server has room; false when the connection is lost.
bool pulse_write(pulse_stream* s, const std::int16_t* frames, int count);
// Microseconds from now until a frame written now leaves the speaker, as the
// server reports it (the stream's buffer and the server's own latency).
std::int64_t pulse_latency_us(pulse_stream* s);
// Waits until everything written has been played.
void pulse_drain(pulse_stream* s);
void pulse_close(pulse_stream* s);

}  // namespace platform
