// platform/web/audio_web.cpp: the sound output in a page: the player's mix
// goes in pieces to the page's audio worklet (web/page/sound_worklet.js),
// which plays them in order; the frame heard is the worklet's stream frame
// at the audio context's output time (getOutputTimestamp), as the page
// reports it. The program has one thread, so the mix is topped up at every
// wait (page_wait.cpp), which comes at least once a retrace while the show
// runs, some 150 ms ahead of the speaker. Without sound in the page (or
// under the simulated clock) nobody hears the mix: it is pulled as the clock
// makes it due, as the desktop's silence does.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/web/page.h"

namespace platform {
namespace {

constexpr int lowest_rate_hz = 4000;
constexpr int highest_rate_hz = 49170;
// Mixed ahead of the frame heard: the look-ahead of the pictures (some 50
// ms), the wait between two tops-up (a retrace, or a late timer), and room
// for a browser that holds the thread a while.
constexpr microseconds mixed_ahead_us = 150'000;

struct web_output {
    bool open = false;
    bool in_page = false;  // the page plays it; otherwise silence at the clock's pace
    audio_pull pull = nullptr;
    void* user = nullptr;
    int rate_hz = 0;
    int buffer_frames = 0;
    std::int64_t pulled = 0;  // the next frame to pull
    std::int64_t heard = 0;   // never goes back
    microseconds opened_at = 0;
    std::vector<std::int16_t> piece;
};
web_output out;

std::int64_t frames_in(microseconds us) { return us * out.rate_hz / 1'000'000; }

void pull_piece(int count) {
    out.pull(out.user, out.pulled, out.piece.data(), count);
    if (out.in_page) dzd_sound_queue(out.piece.data(), count, static_cast<double>(out.pulled));
    out.pulled += count;
}

// Nobody hears it: the frame heard is the clock's.
std::int64_t frame_by_clock() { return frames_in(clock_now() - out.opened_at); }

// Pulls up to and including the frame being heard, and no further, so that
// anything changed under the lock is heard from the next frame on.
void pull_what_is_due() {
    const std::int64_t due = frame_by_clock() + 1;
    while (out.pulled < due) pull_piece(static_cast<int>(std::min<std::int64_t>(due - out.pulled, out.buffer_frames)));
}

std::int64_t frame_heard_in_page() {
    out.heard = std::clamp(static_cast<std::int64_t>(dzd_sound_heard()), out.heard, out.pulled);
    return out.heard;
}

}  // namespace

void audio_open(int rate_hz, int buffer_frames, audio_pull pull, void* user, audio_output* got) {
    const int page_rate = dzd_sound_rate();
    out = web_output{};
    out.in_page = !clock_is_simulated() && page_rate >= lowest_rate_hz && page_rate <= highest_rate_hz;
    out.rate_hz = out.in_page ? page_rate : std::clamp(rate_hz, lowest_rate_hz, highest_rate_hz);
    out.buffer_frames = buffer_frames;
    out.pull = pull;
    out.user = user;
    out.opened_at = clock_now();
    out.piece.resize(static_cast<std::size_t>(buffer_frames) * 2);
    out.open = true;
    if (out.in_page) dzd_sound_reset();
    *got = {out.rate_hz, out.buffer_frames, !out.in_page};
}

// One thread: nothing pulls while the caller looks. Unheard, what is due
// is pulled first, as above.
void audio_lock() {
    if (out.open && !out.in_page) pull_what_is_due();
}
void audio_unlock() {}

void page_feed_sound() {
    if (!out.open) return;
    if (!out.in_page) {
        pull_what_is_due();
        return;
    }
    // A page whose sound has not started yet (no key yet, or hidden) hears
    // nothing: nothing is mixed ahead of it, so the music starts with it.
    if (!dzd_sound_running()) return;
    const std::int64_t wanted = frame_heard_in_page() + frames_in(mixed_ahead_us);
    while (out.pulled < wanted) pull_piece(out.buffer_frames);
}

std::int64_t audio_frame_heard() {
    if (!out.open) return 0;
    if (out.in_page) return frame_heard_in_page();
    pull_what_is_due();
    return frame_by_clock();
}

// The worklet fades the next frames it plays and drops what is queued behind
// them; nothing mixed here is taken back.
std::int64_t audio_fade_and_drop(int fade_frames) {
    if (!out.open || !out.in_page) return -1;
    dzd_sound_fade(fade_frames);
    return out.pulled;
}

void audio_close() {
    if (!out.open) return;
    if (out.in_page) dzd_sound_fade(out.rate_hz / 200);  // whatever still plays ends in 5 ms
    out.open = false;
}

}  // namespace platform
