// platform/desktop/audio/audio_pulse.cpp: the sound server's playback stream (PulseAudio,
// or PipeWire's PulseAudio interface) on libpulse's asynchronous API. The
// server asks for sound when it has room, on libpulse's own thread, and gets
// it from the premix queue; nothing of ours ever waits on the server for
// longer than a bounded time, so no server can hold the way out.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <vector>

#include "platform/desktop/audio/audio_stream.h"
#include "platform/desktop/quiet.h"
#include "platform/real_time.h"

namespace platform {
namespace {

// The longest the opening waits for the server to answer: a server that
// takes longer counts as none (the next output is tried).
constexpr microseconds connect_limit_us = 2'000'000;
// A stop's fade is written over the server's buffer this far ahead of where
// the server reads: the time for the write to reach it, with room to spare.
constexpr microseconds refade_ahead_us = 5'000;
// The most the stop waits for the server to say where it reads.
constexpr microseconds timing_limit_us = 5'000;
// The most a stop waits for the server to say its last sound was played,
// beyond the stop's own limit.
constexpr microseconds drain_limit_us = 40'000;

pa_threaded_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;

// The stream's reported latency: from now until a frame written now leaves
// the speaker (what the stream holds and the server's own latency).
// Interpolated between the server's timing reports. Loop locked.
std::int64_t reported_latency_us() {
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &usec, &negative) != 0) return -1;
    return negative ? 0 : static_cast<std::int64_t>(usec);
}

// Whether the server's timing counts in its sink's own latency. Loop locked.
bool sink_latency_reported() {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    return timing != nullptr && timing->sink_usec > 0;
}

void note_latency() {
    const std::int64_t us = reported_latency_us();
    if (us >= 0) stream_note_latency(us, 0);
}

// Hands over up to `bytes` from the queue. Loop locked.
void serve(std::size_t bytes) {
    if (bytes == static_cast<std::size_t>(-1)) return;  // the stream has failed
    while (bytes >= bytes_per_frame) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) != 0 || data == nullptr) return;
        size = std::min(size, bytes);
        const int n = stream_take(static_cast<std::int16_t*>(data), static_cast<int>(size / bytes_per_frame));
        if (n == 0) {
            pa_stream_cancel_write(stream);
            break;
        }
        if (pa_stream_write(stream, data, static_cast<std::size_t>(n) * bytes_per_frame, nullptr, 0,
                            PA_SEEK_RELATIVE) != 0)
            return;
        bytes -= static_cast<std::size_t>(n) * bytes_per_frame;
    }
    note_latency();
}

// The server asks on libpulse's own thread. A sound server runs at a
// real-time priority where it can; so does the thread that feeds it, or a
// busy desktop lets the stream run dry (a gap in the music). Its work each
// time is to hand over a few milliseconds, mixed ahead.
void on_write_request(pa_stream*, std::size_t bytes, void*) {
    static thread_local const bool claimed = (claim_real_time(), true);
    static_cast<void>(claimed);
    serve(bytes);
}

// The server's answer to one request on the stream (a drain, fresh timing).
bool answered = false;  // loop locked
void on_answer(pa_stream*, int, void*) {
    answered = true;
    pa_threaded_mainloop_signal(loop, 0);
}
int answer_done() {
    if (answered) return 1;
    return pa_stream_get_state(stream) == PA_STREAM_READY ? 0 : -1;
}
void on_timing_update(pa_stream*, void*) { note_latency(); }
// A connection or stream that fails once open (the server went away) is the
// queue's to know of; the opening waits for either to settle.
void on_context_state(pa_context* c, void*) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) stream_note_failed();
    pa_threaded_mainloop_signal(loop, 0);
}

void on_stream_state(pa_stream* s, void*) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) stream_note_failed();
    pa_threaded_mainloop_signal(loop, 0);
}

// Waits, loop locked, until `ready` says yes or no, or the limit passes.
// A signal from the loop's thread ends each wait; the clock's own wait
// stands in between, since the loop's wait has no timeout.
template <typename F>
bool wait_until(F ready, microseconds give_up) {
    for (;;) {
        const int r = ready();
        if (r != 0) return r > 0;
        if (clock_now() > give_up) return false;
        pa_threaded_mainloop_unlock(loop);
        clock_sleep_until(clock_now() + 1000);
        pa_threaded_mainloop_lock(loop);
    }
}

int context_ready() {
    const pa_context_state_t s = pa_context_get_state(context);
    return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
}

int stream_ready() {
    const pa_stream_state_t s = pa_stream_get_state(stream);
    return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
}

bool connect_stream(int rate_hz, int target_frames) {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate_hz), 2};
    stream = pa_stream_new(context, "music", &spec, nullptr);
    if (stream == nullptr) return false;
    pa_stream_set_state_callback(stream, on_stream_state, nullptr);
    pa_stream_set_write_callback(stream, on_write_request, nullptr);
    pa_stream_set_latency_update_callback(stream, on_timing_update, nullptr);
    // tlength is the whole latency the server aims at (it sizes its own
    // buffer to fit); the rest as the server likes.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(target_frames) * bytes_per_frame;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    return pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) == 0;
}

// Everything goes, in the order it was made; the loop's thread is ended
// first, so no callback runs meanwhile.
void release_all() {
    if (loop) pa_threaded_mainloop_stop(loop);
    if (stream) pa_stream_unref(stream);
    if (context) pa_context_unref(context);
    if (loop) pa_threaded_mainloop_free(loop);
    stream = nullptr;
    context = nullptr;
    loop = nullptr;
}

// Leaves the server, loop locked: the stream's data is dropped, then the
// stream and the connection are closed. Nothing here waits for an answer.
void leave_server() {
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        if (pa_operation* o = pa_stream_flush(stream, nullptr, nullptr)) pa_operation_unref(o);
        pa_stream_disconnect(stream);
    }
    if (context) pa_context_disconnect(context);
}

bool open_pulse(int rate_hz, int target_frames) {
    quiet_stderr quiet;
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr) return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "doridaduzadi");
    if (context == nullptr || pa_threaded_mainloop_start(loop) != 0) {
        release_all();
        return false;
    }
    const microseconds give_up = clock_now() + connect_limit_us;
    pa_threaded_mainloop_lock(loop);
    pa_context_set_state_callback(context, on_context_state, nullptr);
    const bool ok = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
                    wait_until(context_ready, give_up) && connect_stream(rate_hz, target_frames) &&
                    wait_until(stream_ready, give_up);
    if (!ok) leave_server();
    pa_threaded_mainloop_unlock(loop);
    if (!ok) release_all();
    return ok;
}

// Waits, loop locked, for the server's answer to `asked` (a request made
// with on_answer just now, the loop locked since) up to give_up; false when
// it did not come.
bool wait_for_answer(pa_operation* asked, microseconds give_up) {
    if (asked == nullptr) return false;
    answered = false;
    const bool got = wait_until(answer_done, give_up);
    if (!got) pa_operation_cancel(asked);
    pa_operation_unref(asked);
    return got;
}

// The frame the server reads next, as it says now (a round trip, bounded);
// -1 when it does not say. Loop locked.
std::int64_t server_read_frame() {
    const bool fresh =
        wait_for_answer(pa_stream_update_timing_info(stream, on_answer, nullptr), clock_now() + timing_limit_us);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (!fresh || timing == nullptr || timing->read_index_corrupt) return -1;
    return timing->read_index / bytes_per_frame;
}

// The stop's fade goes over the server's buffer a little ahead of where the
// server reads, so it is heard next rather than behind all the server holds
// (some 30 ms). PulseAudio keeps what lies beyond a write and plays it
// after, so the rest of the old sound is overwritten with silence;
// PipeWire's PulseAudio interface, which does not count its sink in, ends
// the stream where a write ends. Loop locked.
// Returns the earliest time the fade can have been heard, by the server's
// own read position and its sink's latency (its reported latency alone
// reads zero now and then: a flush on its word would cut the fade off);
// 0 when the fade stays where it was queued.
microseconds refade_in_server() {
    std::vector<std::int16_t> sound;
    // Just ahead of what the server reads next, as it says now. (PulseAudio
    // would re-read what its sink holds for a write behind that, but not
    // every sink can, and one that cannot would lose the fade: a click.)
    const std::int64_t read = server_read_frame();
    if (read < 0) return 0;
    const std::int64_t from = read + frames_in_us(refade_ahead_us);
    const int frames = stream_refade(from, sink_latency_reported(), sound);
    if (frames == 0) return 0;
    pa_stream_write(stream, sound.data(), static_cast<std::size_t>(frames) * bytes_per_frame, nullptr,
                    from * bytes_per_frame, PA_SEEK_ABSOLUTE);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    const microseconds sink_us = timing != nullptr ? static_cast<microseconds>(timing->sink_usec) : 0;
    return clock_now() + us_in_frames(stream_last_sound_end() - read) + sink_us;
}

// Waits until the last sound is heard by the stream's reported latency, and
// not before not_before, serving what the queue still has, up to give_up.
void wait_until_heard(microseconds not_before, microseconds give_up) {
    for (;;) {
        const microseconds now = clock_now();
        const std::int64_t left = std::max(stream_us_to_last_sound(), not_before - now);
        if (left <= 0 || now >= give_up) return;
        clock_sleep_until(std::min(now + std::min<std::int64_t>(left, 2000), give_up));
        pa_threaded_mainloop_lock(loop);
        if (pa_stream_get_state(stream) == PA_STREAM_READY) serve(pa_stream_writable_size(stream));
        pa_threaded_mainloop_unlock(loop);
    }
}

// Waits for the server's own word that all it was given has been played, up
// to give_up. Loop locked.
void wait_until_drained(microseconds give_up) { wait_for_answer(pa_stream_drain(stream, on_answer, nullptr), give_up); }

// The last sound is handed over (the fade written over the server's buffer
// where it can be) and the stream started even short of its prebuffer; then
// the wait for it to be heard, up to the limit. A server that counts its
// sink's latency in (PulseAudio) has played it once its reported latency
// says so: its own word would come only at its sink's next turn, some
// 10-20 ms later. One that does not (PipeWire's PulseAudio interface, whose
// reports also jump about) is asked for its word instead: flushed earlier,
// the fade's end would be cut off, a click. Then everything goes.
void close_pulse() {
    const microseconds give_up = clock_now() + stream_stop_limit_us();
    pa_threaded_mainloop_lock(loop);
    const bool ready = pa_stream_get_state(stream) == PA_STREAM_READY;
    const bool ask_server = ready && !sink_latency_reported();
    // Nothing heard, nothing to fade (a stop at the prompt): no round trip.
    const bool sound_in_flight = stream_sound_in_flight();
    microseconds fade_heard_at = 0;
    if (ready) {
        if (sound_in_flight) fade_heard_at = refade_in_server();
        serve(pa_stream_writable_size(stream));
        if (pa_operation* o = pa_stream_trigger(stream, nullptr, nullptr)) pa_operation_unref(o);
    }
    pa_threaded_mainloop_unlock(loop);
    if (!ask_server || !sound_in_flight) wait_until_heard(fade_heard_at, give_up);
    pa_threaded_mainloop_lock(loop);
    if (ask_server && sound_in_flight && pa_stream_get_state(stream) == PA_STREAM_READY)
        wait_until_drained(give_up + drain_limit_us);
    leave_server();
    pa_threaded_mainloop_unlock(loop);
    release_all();
}

const stream_device pulse_device = {open_pulse, close_pulse};

bool open_pulse_output(int want_rate, int, audio_output* got) { return stream_open(pulse_device, want_rate, got); }

}  // namespace

const output_kind pulse_output = {
    "pulse",      open_pulse_output, lock_own_output, unlock_own_output, stream_frame_heard, stream_fade_and_drop,
    stream_close,
};

}  // namespace platform
