// platform/common/presented_frames.cpp: presents waiting for the display's
// report of when they reached the screen.
#include "platform/presented_frames.h"

#include <algorithm>

namespace platform {

const char* present_measure_name(present_measure m) {
    return m == present_measure::display_report ? "the display's report of the frame presented"
                                                : "the present's return";
}

void frames_forget(presented_frames& f) { f = presented_frames{}; }

// When the list is full, the oldest waiting present is dropped to make room; ids keep rising
// regardless.
std::uint64_t frames_ask(presented_frames& f, microseconds handed_at) {
    if (f.count == presented_frames::kept) {
        std::copy(f.waiting + 1, f.waiting + f.count, f.waiting);
        --f.count;
    }
    const std::uint64_t id = f.next_id++;
    f.waiting[f.count++] = {id, handed_at, false};
    return id;
}

// Returns 0 for an id no longer waiting. Otherwise it writes the screen time of that present and
// of every earlier one marked discarded, each clamped at 0, and removes all entries up to the
// match. For example, waiting ids 3 (discarded), 4 and 5 with a report for 5 give two times and an
// empty list.
int frames_presented(presented_frames& f, std::uint64_t id, microseconds at,
                     microseconds (&ways)[presented_frames::kept]) {
    int found = -1;
    for (int i = 0; i < f.count; ++i)
        if (f.waiting[i].id == id) found = i;
    if (found < 0) return 0;
    int n = 0;
    for (int i = 0; i <= found; ++i)
        if (i == found || f.waiting[i].discarded) ways[n++] = std::max<microseconds>(0, at - f.waiting[i].handed_at);
    std::copy(f.waiting + found + 1, f.waiting + f.count, f.waiting);
    f.count -= found + 1;
    ++f.reports;
    return n;
}

void frames_discarded(presented_frames& f, std::uint64_t id) {
    for (int i = 0; i < f.count; ++i)
        if (f.waiting[i].id == id) f.waiting[i].discarded = true;
}

// Like frames_ask: a full list loses its oldest entry first.
void counts_hold(counted_presents& c, std::uint32_t id, std::int64_t handed_us) {
    if (c.held_count == counted_presents::kept) {
        std::copy(c.held + 1, c.held + c.held_count, c.held);
        --c.held_count;
    }
    c.held[c.held_count++] = {id, handed_us, 0};
}

// Only a count above the latest seen advances anything, and only for presents handed over before
// at_us. Those reaching counts_to_show go into ids while room lasts, and the rest are kept in
// order.
int counts_came(counted_presents& c, std::int64_t count, std::int64_t at_us, std::uint32_t* ids, int room) {
    const bool news = count > c.latest;
    if (news) c.latest = count;
    int n = 0;
    int still = 0;
    for (int i = 0; i < c.held_count; ++i) {
        counted_presents::counted& h = c.held[i];
        if (news && at_us > h.handed_us) ++h.counts_since;
        if (h.counts_since >= c.counts_to_show && n < room)
            ids[n++] = h.id;
        else
            c.held[still++] = h;
    }
    c.held_count = still;
    return n;
}

// The display's timestamp is placed on our clock by its distance from the display's now, rounded
// half away from zero: 1500 ns ago gives 2 us, and 1500 ns ahead gives -2 us.
microseconds display_time_on_clock(std::int64_t display_ns, std::int64_t display_now_ns, microseconds clock_now_us) {
    // Rounded to the nearest microsecond either way of now.
    const std::int64_t ago_ns = display_now_ns - display_ns;
    const std::int64_t ago_us = ago_ns >= 0 ? (ago_ns + 500) / 1000 : -((-ago_ns + 500) / 1000);
    return clock_now_us - ago_us;
}

}  // namespace platform
