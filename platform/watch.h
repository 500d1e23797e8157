// platform/watch.h: lets a recorder see and hear exactly what a viewer would:
// the picture in force at each retrace and every frame of sound the moment the
// player mixes it. One watcher of each kind; nullptr stops watching.
#pragma once
#include <cstdint>

namespace platform {

// Called once per retrace, just after it is counted, on the thread running the
// retrace, with the newest handed-over picture (320x200 palette indices and the
// 6-bit palette): what the window shows from this retrace on. Set it before the
// retrace cycle starts. (retrace.cpp)
using picture_watcher = void (*)(const std::uint8_t* pixels, const std::uint8_t (*palette)[3]);
void watch_pictures(picture_watcher watcher);

// Called with every block of interleaved stereo frames pulled from the player
// while the output is driven by the simulated clock, in order, with the output
// locked, from the next pull on. (audio_silence.cpp)
using sound_watcher = void (*)(const std::int16_t* frames, int count);
void watch_sound(sound_watcher watcher);

}  // namespace platform
