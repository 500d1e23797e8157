// platform/presented_frames.h: the display's own word on when a picture
// reached the screen. A compositor shows a window's frame at its own next
// repaint, after the present has long returned; where the display reports
// the time the frame turned to light (Wayland's presentation feedback, the X
// Present extension's complete events), that time replaces the present's
// return in the look-ahead. This is the bookkeeping, free of any display:
// which presents still wait for their report, and the display's times on our
// clock.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace platform {

// How the window's way to the screen is being timed.
enum class present_measure {
    present_return,  // up to the present's return (nothing reports)
    display_report,  // the time the display said the frame was presented
};

const char* present_measure_name(present_measure m);

struct presented_frames {
    static constexpr int kept = 8;  // presents a display may have outstanding
    struct asked {
        std::uint64_t id;
        microseconds handed_at;  // when its picture was handed over
        bool discarded;          // dropped unseen: a newer frame took its place
    };
    asked waiting[kept] = {};
    int count = 0;
    std::uint64_t next_id = 1;
    int reports = 0;           // presents the display said were shown
    microseconds refresh = 0;  // the display's period as it last said; 0 unknown
};

// Starts again: nothing waits, nothing was reported.
void frames_forget(presented_frames& f);

// A present is about to be made for the picture handed over at handed_at;
// returns the id the display's report of it will carry. With kept presents
// already waiting, the oldest is given up.
std::uint64_t frames_ask(presented_frames& f, microseconds handed_at);

// The display says present id reached the screen at `at` (our clock). Puts
// into ways each picture's way from hand-over to screen that this settles,
// oldest first, and returns how many: none when id waits for nothing (given
// up, or reported already). The last is id's own; before it come the
// presents the display dropped for a newer frame, whose pictures waited
// until this one showed. A compositor that repaints seldom shows only the
// last frame before each repaint, whose way is the shortest: counted alone,
// those make the way look shorter than a picture handed over at any other
// moment finds it. A report also settles every present asked before it: a
// display shows frames in order.
int frames_presented(presented_frames& f, std::uint64_t id, microseconds at,
                     microseconds (&ways)[presented_frames::kept]);

// The display dropped present id unseen: a newer one replaced it, and the
// report of a newer one tells when its picture's place was taken.
void frames_discarded(presented_frames& f, std::uint64_t id);

// A display that only counts its repaints (XWayland's count of a window's
// frames, the X Present extension's MSC) tells that a repaint came and when,
// not which of our frames it showed. There a frame shows at the first or the
// second count after it was handed over, by the server: see
// present_report_x.cpp.
struct counted_presents {
    static constexpr int kept = 8;
    struct counted {
        std::uint32_t id;
        std::int64_t handed_us;  // on the display's clock
        int counts_since;        // counts that came after it was handed
    };
    counted held[kept] = {};
    int held_count = 0;
    std::int64_t latest = -1;  // the latest count seen; -1 before the first
    int counts_to_show = 2;    // which count after its hand-over shows a present
};

// Present id was handed over at handed_us (the display's clock): held until
// its count comes. With kept held already, the oldest is given up.
void counts_hold(counted_presents& c, std::uint32_t id, std::int64_t handed_us);

// Count `count` came at at_us: puts into ids the presents it showed, up to
// room, oldest first; returns how many. A count no later than the latest seen
// is no news (a server may answer with the count it is at). Presents shown
// that found no room go at the next call.
int counts_came(counted_presents& c, std::int64_t count, std::int64_t at_us, std::uint32_t* ids, int room);

// A display's time (nanoseconds on its clock) on our clock, from one reading
// of both clocks taken together.
microseconds display_time_on_clock(std::int64_t display_ns, std::int64_t display_now_ns, microseconds clock_now_us);

}  // namespace platform
