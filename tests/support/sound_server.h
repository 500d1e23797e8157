// tests/support/sound_server.h: what the private sound servers of the tests
// share, whichever server it is (PulseAudio, or PipeWire with its PulseAudio
// interface): one null sink named "speakers", reached through a PulseAudio
// socket in a runtime folder of its own, and a recorder of the sink's monitor
// to hear what was played. No server of the machine or the user is touched.
// Each server's own header starts it: pulse_server.h, pipewire_server.h.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class sound_server {
public:
    virtual ~sound_server();
    sound_server(const sound_server&) = delete;
    sound_server& operator=(const sound_server&) = delete;

    // "PulseAudio" or "PipeWire", for messages and test names.
    virtual const char* name() const = 0;

    bool ok() const { return !address_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& runtime_dir() const { return runtime_dir_; }  // XDG_RUNTIME_DIR
    const std::string& server_address() const { return address_; }   // "unix:<dir>/pulse/native"

    // Environment entries "NAME=value" that send a client (SDL, parec) to this
    // server, for a child process.
    std::vector<std::string> client_environment() const;
    // Points this process's own clients at the server (and SDL at its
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
        // The sink's period on our clock, in microseconds a frame: a sink's
        // clock runs a little off the system's (PipeWire's null sink here by
        // up to half a percent, some 20 ms a minute).
        double us_per_frame() const;
    };

    // Starts parec on "speakers.monitor"; false when it cannot start. Small
    // fragments make arrivals timely (capture times within a millisecond or
    // two) but keep the server busier.
    bool start_recording(int rate_hz = 48000, int fragment_ms = 2);
    // Stops parec and hands over what it recorded.
    recording stop_recording();

protected:
    sound_server() = default;

    // A new runtime folder (mode 700) under /tmp; false (with error_ set) when
    // none can be made.
    bool make_runtime_dir(const char* prefix);
    // The environment of the server's own processes: their files (cookies,
    // state, configuration) all in the runtime folder.
    std::vector<std::string> server_environment() const;
    // Waits up to timeout_ms for a file to appear while the process lives.
    bool wait_for_file(const std::string& path, pid_t process, int timeout_ms) const;
    // Starts one of the server's programs with its standard error in
    // <runtime folder>/<program>.log, for why_not_running.
    pid_t spawn_logged(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    // Why a program started by spawn_logged is not running: "wireplumber
    // exited with status 1: <the last line it wrote>", "pipewire is not
    // installed", ...; "" while it runs.
    std::string why_not_running(pid_t process, const std::string& program) const;
    // Once the socket answers: the address clients use, and a quiet listener
    // on the monitor (see sound_server.cpp).
    void became_ready(const std::string& socket, bool keep_sink_awake = true);
    // Stops the recorder and the listener, ends the processes (last started
    // first) and removes the runtime folder. The derived destructor calls it.
    void stop_all(std::vector<pid_t>& processes);

    std::string runtime_dir_;
    std::string address_;
    std::string error_;

private:
    pid_t listener_ = -1;  // keeps the null sink awake
    pid_t recorder_ = -1;
    int recorder_pipe_ = -1;
    std::thread reader_;
    recording taken_;  // the reader thread's until stop_recording joins it
    std::atomic<bool> flowing_{false};
    std::vector<std::pair<std::string, std::string>> saved_env_;  // name, old value ("\x01": unset)
};

// The servers a test can run over, by kind.
enum class server_kind { pulseaudio, pipewire };
const char* name_of(server_kind kind);
// Starts a private server of that kind; check ok() before use.
std::unique_ptr<sound_server> start_sound_server(server_kind kind);
// Why this machine cannot have a server of that kind, "" when it can. Only a
// desktop's own packages keep one out: on a PipeWire desktop the pulseaudio
// package conflicts with pipewire-alsa (and so with GNOME's gnome-core), and
// make test leaves it uninstalled rather than take those away.
std::string server_kept_out(server_kind kind);

// Runs argv as a child of this process that ends with it (SIGTERM when the
// test program dies), with the extra environment, standard input on
// /dev/null, standard output on out_fd and standard error on err_fd (-1:
// /dev/null). Its pid, or -1.
pid_t spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd = -1,
                  int err_fd = -1);
// SIGTERM, then SIGKILL after a second if it lingers; waits for it.
void end_child(pid_t pid);

// Microseconds on CLOCK_MONOTONIC, the clock the recorder stamps arrivals with.
std::int64_t monotonic_us();

}  // namespace test_support
