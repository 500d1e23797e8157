// platform/desktop/audio/audio_stream.cpp: the premix queue that the sound server's stream
// and ALSA's are fed from, and the frame they are heard at.
#include "platform/desktop/audio/audio_stream.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {
namespace {

// The stream aims at this much audio between the mix and the speaker. At
// 20 ms a very busy machine (eight runnable threads a core) ran dry now and
// then; more makes the stop's wait for the last sound longer.
constexpr int stream_latency_ms = 30;
// The mix is pulled in pieces this long.
constexpr int piece_ms = 5;
// The mix runs this far ahead of the speaker in our own queue, beyond what
// the stream holds, so that the rows a picture will be shown with are
// already mixed when it is drawn (the picture's way to the screen takes up
// to some 80 ms). A stop drops the queue, so it costs the way out nothing.
constexpr int premix_ms = 120;
// A stop waits this much beyond the stream's latency and the fade.
constexpr int stop_margin_ms = 10;

const stream_device* device = nullptr;

// Mixed and not yet handed to the device: mix.frames_pulled - queued_frames
// is the next frame handed over.
std::vector<std::int16_t> queue;
std::int64_t queued_frames = 0;
std::int64_t premix_frames = 0;
std::int64_t handed_end = 0;  // the frame after the last one handed over

// What was handed over lately, from frame sent_start on: a stop can make
// its fade over again from any of it that has not been heard yet.
std::vector<std::int16_t> sent;
std::int64_t sent_start = 0;
// How much of it is kept: the stream's latency twice over, with room for a
// server that holds more than it was asked to.
constexpr int sent_kept_ms = 2 * stream_latency_ms + 20;
int stop_fade_frames = 1;  // the stop's fade, from stream_fade_and_drop
// A stream that ends where a write ends says it has drained once its buffer
// is empty, with the last of it still on the way through the server: the
// fade made over again is followed by this much silence, so that the fade
// is heard before that word comes.
constexpr int refade_tail_ms = 5;

// The device's last word: frame `written_end` (the one after the last it
// had) was latency_us from the speaker at `reported_at`.
std::int64_t written_end = 0;
std::int64_t latency_us = 0;
microseconds reported_at = -1;

// From the stop on, only the last sound goes out: it ends at last_sound_end,
// heard at the earliest time foreseen for it since (see stream_us_to_last_sound).
bool stopped = false;
std::int64_t last_sound_end = 0;
microseconds last_sound_due = 0;

// A stream that failed (the server went away, the card was unplugged) is
// heard by nobody: from the frame heard then, the music goes on at the
// clock's pace, mixed as it is read, as silence would play it.
bool failed = false;
std::int64_t failed_frame = 0;
microseconds failed_at = 0;

// The stop's fade: `frames` frames of `sound` into `out` (it may be the
// same), falling from the sound's own level to zero.
void fade_down(const std::int16_t* sound, std::int16_t* out, std::int64_t frames) {
    for (std::int64_t i = 0; i < frames * 2; ++i)
        out[i] = static_cast<std::int16_t>(sound[i] * (frames - 1 - i / 2) / frames);
}

std::int64_t first_queued() { return mix.frames_pulled - queued_frames; }

// The frame leaving the speaker now, from the device's last report; never
// one it has not been given yet.
std::int64_t frame_heard_now() {
    if (reported_at < 0) return 0;
    const std::int64_t since = frames_in_us(clock_now() - reported_at);
    return std::min(written_end - frames_in_us(latency_us) + since, written_end);
}

void fill_queue(std::int64_t frames) {
    const int piece = std::max(1, mix.buffer_frames);
    while (queued_frames < frames) {
        const std::size_t end = static_cast<std::size_t>(queued_frames) * 2;
        queue.resize(end + static_cast<std::size_t>(piece) * 2);
        pull_into(queue.data() + end, piece);
        queued_frames += piece;
    }
}

// After a failure: the frame the clock has reached, with the queue mixed up
// to it and as far ahead of it as ever, and what has been heard taken off.
std::int64_t frame_heard_after_failure() {
    std::int64_t heard = failed_frame + frames_in_us(clock_now() - failed_at);
    // After a long stall (the process stopped, the machine suspended) the
    // music resumes where it was rather than mixing the whole gap with the
    // output locked.
    if (heard > mix.frames_pulled + mix.rate_hz) {
        failed_frame = mix.frames_pulled;
        failed_at = clock_now();
        heard = failed_frame;
    }
    fill_queue(heard - first_queued() + premix_frames);
    const std::int64_t passed = std::clamp<std::int64_t>(heard - first_queued(), 0, queued_frames);
    queue.erase(queue.begin(), queue.begin() + passed * 2);
    queued_frames -= passed;
    return heard;
}

}  // namespace

bool stream_open(const stream_device& d, int want_rate, audio_output* got) {
    const int rate = std::clamp(want_rate, lowest_rate_hz, highest_rate_hz);
    {
        std::lock_guard lock(output_mutex);
        mix.rate_hz = rate;
        mix.buffer_frames = std::max(1, rate * piece_ms / 1000);
        queue.clear();
        queued_frames = 0;
        premix_frames = frames_in_us(premix_ms * 1000);
        handed_end = 0;
        sent.clear();
        sent_start = 0;
        stop_fade_frames = 1;
        written_end = 0;
        latency_us = 0;
        reported_at = -1;
        stopped = false;
        last_sound_end = 0;
        failed = false;
    }
    if (!d.open(rate, rate * stream_latency_ms / 1000)) return false;
    device = &d;
    *got = {mix.rate_hz, mix.buffer_frames, false};
    return true;
}

void stream_close() {
    {
        std::lock_guard lock(output_mutex);
        stopped = true;
        // The last sound may still be at the head of the queue (a stop's
        // fade: at most a stream latency of it goes out) or already handed
        // over; the silence behind it is not waited for.
        const std::int64_t most = frames_in_us(stream_latency_ms * 1000);
        last_sound_end = std::min(mix.sound_ends_at, first_queued() + std::min(queued_frames, most));
        last_sound_due = std::numeric_limits<microseconds>::max();
    }
    device->close();
    device = nullptr;
    std::lock_guard lock(output_mutex);
    queue.clear();
    queued_frames = 0;
}

std::int64_t stream_frame_heard() { return failed ? frame_heard_after_failure() : frame_heard_now(); }

std::int64_t stream_fade_and_drop(int fade_frames) {
    // The ramp starts where the last frame handed to the stream ends, so the
    // wave goes on without a step and falls to zero.
    stop_fade_frames = std::max(fade_frames, 1);
    const std::int64_t ramp = std::min<std::int64_t>(stop_fade_frames, queued_frames);
    fade_down(queue.data(), queue.data(), ramp);
    const std::int64_t dropped = queued_frames - ramp;
    queue.resize(static_cast<std::size_t>(ramp) * 2);
    queued_frames = ramp;
    mix.frames_pulled -= dropped;
    mix.sound_ends_at = std::min(mix.sound_ends_at, mix.frames_pulled);
    return mix.frames_pulled;
}

int stream_take(std::int16_t* out, int max_frames) {
    std::lock_guard lock(output_mutex);
    if (!stopped) fill_queue(premix_frames + max_frames);
    const std::int64_t allowed = stopped ? std::max<std::int64_t>(last_sound_end - first_queued(), 0) : queued_frames;
    const int n = static_cast<int>(std::min<std::int64_t>({max_frames, queued_frames, allowed}));
    std::copy_n(queue.begin(), n * 2, out);
    sent.insert(sent.end(), queue.begin(), queue.begin() + n * 2);
    const std::int64_t too_old = static_cast<std::int64_t>(sent.size() / 2) - frames_in_us(sent_kept_ms * 1000);
    if (too_old > 0) {
        sent.erase(sent.begin(), sent.begin() + too_old * 2);
        sent_start += too_old;
    }
    queue.erase(queue.begin(), queue.begin() + n * 2);
    queued_frames -= n;
    handed_end = first_queued();
    return n;
}

void stream_note_latency(std::int64_t us, int unwritten) {
    std::lock_guard lock(output_mutex);
    written_end = handed_end - unwritten;
    latency_us = std::max<std::int64_t>(us, 0);
    reported_at = clock_now();
}

std::int64_t stream_us_to_last_sound() {
    std::lock_guard lock(output_mutex);
    if (failed) return 0;
    // A stream that has run dry behind the last sound stands still in the
    // server's timing (PulseAudio stops its clock at an underrun, a few
    // milliseconds short of the end), so later reports only push the end
    // further off: the earliest end foreseen holds.
    const microseconds now = clock_now();
    last_sound_due = std::min(last_sound_due, now + us_in_frames(last_sound_end - frame_heard_now()));
    return last_sound_due - now;
}

bool stream_sound_in_flight() {
    std::lock_guard lock(output_mutex);
    if (failed || last_sound_end <= 0) return false;
    return us_in_frames(last_sound_end - frame_heard_now()) > -stream_stop_limit_us();
}

std::int64_t stream_last_sound_end() {
    std::lock_guard lock(output_mutex);
    return last_sound_end;
}

int stream_refade(std::int64_t from, bool to_end, std::vector<std::int16_t>& out) {
    std::lock_guard lock(output_mutex);
    const std::int64_t fade = stop_fade_frames;
    // Nothing to do where all from there on is silence already (a stop at
    // the prompt, before the music starts): no fade is waited for then.
    if (!stopped || failed || from >= last_sound_end || from < sent_start || from + fade > handed_end) return 0;
    const std::int64_t end = to_end ? handed_end : from + fade + frames_in_us(refade_tail_ms * 1000);
    out.assign(static_cast<std::size_t>(end - from) * 2, 0);
    // The same ramp as the stop's: from the frame heard next down to zero.
    const std::size_t at = static_cast<std::size_t>(from - sent_start) * 2;
    fade_down(sent.data() + at, out.data(), fade);
    // The fade queued behind the stream goes: what the device holds now ends
    // at `end`, and the last sound with the new fade.
    queue.clear();
    queued_frames = 0;
    handed_end = end;
    mix.frames_pulled = end;
    last_sound_end = from + fade;
    last_sound_due = std::numeric_limits<microseconds>::max();
    return static_cast<int>(end - from);
}

void stream_note_failed() {
    std::lock_guard lock(output_mutex);
    if (failed) return;
    // What was handed over and not yet heard goes with the stream, in the
    // time it would have taken to hear it.
    failed_frame = frame_heard_now();
    failed_at = clock_now();
    failed = true;
}

std::int64_t stream_stop_limit_us() { return (stream_latency_ms + piece_ms + stop_margin_ms) * 1000; }

}  // namespace platform
