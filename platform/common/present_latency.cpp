// platform/common/present_latency.cpp: the window's recent hand-over-to-screen times.
#include "platform/present_latency.h"

#include <algorithm>

namespace platform {

// Only the count and write position are reset; old samples stay in the array but are never read
// again.
void latency_forget(present_latency& l) {
    l.count = 0;
    l.next = 0;
}

// A ring of kept samples: once it is full, each new sample overwrites the oldest and count stays
// at kept.
void latency_add(present_latency& l, microseconds sample) {
    if (sample < 0) sample = 0;  // the hand-over's clock read raced the present's
    l.samples[l.next] = sample;
    l.next = (l.next + 1) % present_latency::kept;
    l.count = std::min(l.count + 1, present_latency::kept);
}

// The median is taken from a sorted copy; with an even count it is the mean of the two middle
// samples, so 10, 20, 30, 50 give 25.
microseconds latency_median(const present_latency& l, microseconds when_none) {
    if (l.count == 0) return when_none;
    microseconds sorted[present_latency::kept];
    std::copy(l.samples, l.samples + l.count, sorted);
    std::sort(sorted, sorted + l.count);
    const int mid = l.count / 2;
    return l.count % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

}  // namespace platform
