// tests/support/pulse_server.h: a private PulseAudio daemon with one null sink
// ("speakers") for tests that play through a sound server. It lives in its own
// runtime directory, so no daemon of the machine or the user is touched, and
// the sink's monitor can be recorded to hear what was played.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class pulse_server {
public:
    // Starts the daemon; ok() tells whether it came up. Its null sink is
    // kept awake by a listener on the monitor, as a sound card's sink would
    // be, unless keep_sink_awake is false: an idle null sink (what a desktop
    // without a sound card has) sleeps in blocks of up to two seconds.
    explicit pulse_server(bool keep_sink_awake = true);
    // A server already running at `address` (PipeWire's PulseAudio
    // interface, say), with a sink "speakers": nothing is started or stopped,
    // but clients are sent to it and its monitor recorded as below.
    explicit pulse_server(const std::string& address);
    // Stops any recording, the daemon, and removes the runtime directory.
    ~pulse_server();
    pulse_server(const pulse_server&) = delete;
    pulse_server& operator=(const pulse_server&) = delete;

    bool ok() const { return !address_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& runtime_dir() const { return runtime_dir_; }  // XDG_RUNTIME_DIR
    const std::string& server_address() const { return address_; }   // "unix:<dir>/pulse/native"

    // Environment entries "NAME=value" that send a client (SDL, parec) to this
    // daemon, for a child process.
    std::vector<std::string> client_environment() const;
    // Points this process's own clients at the daemon (and SDL at its
    // PulseAudio driver) until the destructor puts the old values back.
    void use_in_this_process();

    // One stretch of the sink's monitor: interleaved stereo signed 16-bit at
    // the rate asked, with the wall time (CLOCK_MONOTONIC, microseconds) at
    // which the recorder received each piece. Capture time of frame i is best
    // estimated by capture_time_us.
    struct recording {
        int rate_hz = 0;
        std::vector<std::int16_t> samples;
        struct arrival {
            std::int64_t frames_so_far;  // frames received including this piece
            std::int64_t at_us;
        };
        std::vector<arrival> arrivals;
        std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
        // The earliest moment consistent with every arrival, on the sink's
        // steady clock: the piece that came quickest bounds the delay.
        std::int64_t capture_time_us(std::int64_t frame) const;
    };

    // Starts parec on "speakers.monitor"; false when it cannot start. Small
    // fragments make arrivals timely (capture times within a millisecond or
    // two) but keep the server busier.
    bool start_recording(int rate_hz = 48000, int fragment_ms = 2);
    // Stops parec and hands over what it recorded.
    recording stop_recording();

private:
    void stop_daemon();

    std::string runtime_dir_;
    std::string address_;
    std::string error_;
    pid_t daemon_ = -1;
    pid_t listener_ = -1;  // keeps the null sink awake
    pid_t recorder_ = -1;
    int recorder_pipe_ = -1;
    std::thread reader_;
    recording taken_;  // the reader thread's until stop_recording joins it
    std::atomic<bool> flowing_{false};
    std::vector<std::pair<std::string, std::string>> saved_env_;  // name, old value ("\x01": unset)
};

// Microseconds on CLOCK_MONOTONIC, the clock the recorder stamps arrivals with.
std::int64_t monotonic_us();

}  // namespace test_support
