// platform/audio_alsa.h: a playback stream on a sound card through ALSA. Used
// only by the sound output, from the one thread that writes to it.
#pragma once
#include <cstdint>

namespace platform {

struct alsa_stream;

// Opens the card AUDIODEV names ("default" when unset) for stereo signed
// 16-bit at rate_hz (ALSA converts when the card cannot), with a buffer of
// about target_frames. nullptr when it cannot be opened.
alsa_stream* alsa_open(int rate_hz, int target_frames);
// Blocks until the card has room; false when the card is gone.
bool alsa_write(alsa_stream* s, const std::int16_t* frames, int count);
// Microseconds from now until a frame written now is heard, as the driver
// reports it.
std::int64_t alsa_latency_us(alsa_stream* s);
void alsa_close(alsa_stream* s);

}  // namespace platform
