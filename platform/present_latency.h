// platform/present_latency.h: how long a handed-over picture takes to reach
// the screen, as the window has lately seen it. The heard position looks this
// far ahead, so it is measured on the machine rather than assumed: a GPU, a
// software rasteriser and a compositor each take their own time.
#pragma once
#include "platform/clock.h"

namespace platform {

// The most recent pictures' times from hand-over to the present's return.
struct present_latency {
    static constexpr int kept = 16;
    microseconds samples[kept] = {};
    int count = 0;  // up to kept
    int next = 0;   // where the next sample goes
};

void latency_forget(present_latency& l);
void latency_add(present_latency& l, microseconds sample);

// The median of the kept samples: a picture that waited behind a slow one, or
// a present the desktop held back, moves it little. when_none before any.
microseconds latency_median(const present_latency& l, microseconds when_none);

}  // namespace platform
