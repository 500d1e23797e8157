// platform/audio_pulse.cpp: the sound server's playback stream on libpulse's
// simple interface, which blocks like a device and reports the latency.
#include "platform/audio_pulse.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace platform {

struct pulse_stream {
    pa_simple* connection;
};

pulse_stream* pulse_open(int rate_hz, int target_frames) {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate_hz), 2};
    // tlength is the whole latency the server aims at (it sizes its own
    // buffer to fit); the rest as the server likes.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(target_frames) * 4;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* c = pa_simple_new(nullptr, "doridaduzadi", PA_STREAM_PLAYBACK, nullptr, "music", &spec, nullptr,
                                 &attr, &error);
    if (c == nullptr) return nullptr;
    return new pulse_stream{c};
}

bool pulse_write(pulse_stream* s, const std::int16_t* frames, int count) {
    int error = 0;
    return pa_simple_write(s->connection, frames, static_cast<std::size_t>(count) * 4, &error) == 0;
}

std::int64_t pulse_latency_us(pulse_stream* s) {
    int error = 0;
    const pa_usec_t latency = pa_simple_get_latency(s->connection, &error);
    return latency == static_cast<pa_usec_t>(-1) ? 0 : static_cast<std::int64_t>(latency);
}

void pulse_drain(pulse_stream* s) {
    int error = 0;
    pa_simple_drain(s->connection, &error);
}

void pulse_close(pulse_stream* s) {
    pa_simple_free(s->connection);
    delete s;
}

}  // namespace platform
