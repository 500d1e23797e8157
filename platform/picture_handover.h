// platform/picture_handover.h: the main thread's finished pictures on their
// way to the window, and how far ahead of the sound a picture must be chosen
// to be seen on its beat.
#pragma once
#include <cstdint>

namespace platform {

// Hands the finished picture (screen and palette) over to the window without
// waiting; the window shows the newest one handed over. Called wherever the
// main thread lets time pass (a retrace wait, delay, kbhit), so that what it
// drew reaches the window whole.
void hand_over_picture();

// How far ahead of the sound a picture has to be chosen, in microseconds: the
// time from a position report to the picture drawn in answer being on the
// monitor (the wait for the next tick, the palette load's retrace wait, the
// present). 0 without a window and in simulated time, where a picture counts
// as seen at the retrace it was drawn for.
std::int64_t picture_lookahead_us();

}  // namespace platform
