// tests/support/pulse_server.cpp: the private PulseAudio daemon (pulseaudio).
#include "tests/support/pulse_server.h"

namespace test_support {

pulse_server::pulse_server(bool keep_sink_awake) {
    if (!make_runtime_dir("pulse-test")) return;
    const std::string socket = runtime_dir_ + "/pulse/native";
    // Our own child rather than a daemon of its own, so that it ends with the
    // test program even when that crashes. Anonymous clients, so the test's
    // clients need no cookie.
    const pid_t daemon = spawn_logged(
        {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--load=module-null-sink sink_name=speakers",
         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        server_environment());
    if (daemon > 0) processes_.push_back(daemon);
    if (daemon < 0 || !wait_for_file(socket, daemon, 10000)) {
        const std::string ended = why_not_running(daemon, "pulseaudio");
        error_ = "the private PulseAudio did not start: " +
                 (ended.empty() ? "pulseaudio is running but did not open its socket in 10 s" : ended);
        stop_all(processes_);
        return;
    }
    became_ready(socket, keep_sink_awake);
}

pulse_server::~pulse_server() { stop_all(processes_); }

}  // namespace test_support
