// tests/support/pipewire_server.cpp: the private PipeWire (packages pipewire,
// wireplumber, pipewire-pulse, dbus, and pactl from pulseaudio-utils).
#include "tests/support/pipewire_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

// What a short command prints, waiting for it at most timeout_ms; "" when it
// fails or takes longer.
std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_ms) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    const int out = dup(fds[1]);
    const pid_t pid = spawn_child(argv, env, out);
    close(out);
    close(fds[1]);
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd p{fds[0], POLLIN, 0};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
        char buf[1024];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, n);
    }
    close(fds[0]);
    if (pid <= 0) return "";
    // Its output has ended; its exit follows at once, unless it hangs.
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 5) {
        if (waited >= 2000) {
            end_child(pid);
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

}  // namespace

pipewire_server::pipewire_server() {
    if (!make_runtime_dir("pipewire-test")) return;
    std::string why;
    if (!start(why)) {
        error_ = why + " (are the pipewire, wireplumber, pipewire-pulse and dbus packages installed?)";
        stop_all(processes_);
    }
}

pipewire_server::~pipewire_server() { stop_all(processes_); }

bool pipewire_server::start(std::string& why) {
    std::vector<std::string> env = server_environment();
    // wireplumber and pipewire-pulse meet on a session bus: a private one,
    // never the user's.
    const std::string bus = runtime_dir_ + "/bus";
    const pid_t dbus =
        spawn_child({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}, env);
    if (dbus > 0) processes_.push_back(dbus);
    if (dbus < 0 || !wait_for_file(bus, dbus, 10000)) {
        why = "dbus-daemon did not start";
        return false;
    }
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus);

    const pid_t pipewire = spawn_child({"pipewire"}, env);
    if (pipewire > 0) processes_.push_back(pipewire);
    if (pipewire < 0 || !wait_for_file(runtime_dir_ + "/pipewire-0", pipewire, 10000)) {
        why = "pipewire did not start";
        return false;
    }
    const pid_t wireplumber = spawn_child({"wireplumber"}, env);
    if (wireplumber > 0) processes_.push_back(wireplumber);
    const std::string socket = runtime_dir_ + "/pulse/native";
    const pid_t pulse = spawn_child({"pipewire-pulse"}, env);
    if (pulse > 0) processes_.push_back(pulse);
    if (wireplumber < 0 || pulse < 0 || !wait_for_file(socket, pulse, 10000)) {
        why = "pipewire-pulse did not start";
        return false;
    }

    // The sink, made the default; the session manager has taken it once the
    // server names it as the default.
    std::vector<std::string> pactl_env = env;
    pactl_env.push_back("PULSE_SERVER=unix:" + socket);
    if (output_of({"pactl", "load-module", "module-null-sink", "sink_name=speakers"}, pactl_env, 10000).empty()) {
        why = "no null sink could be loaded";
        return false;
    }
    output_of({"pactl", "set-default-sink", "speakers"}, pactl_env, 10000);
    for (int waited = 0;; waited += 50) {
        if (output_of({"pactl", "get-default-sink"}, pactl_env, 5000) == "speakers\n") break;
        if (waited >= 10000) {
            why = "the session manager did not take the null sink as the default";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    became_ready(socket);
    return true;
}

std::string pipewire_server::alsa_config_path(const std::string& dir, std::string& why) {
    // Where the plugin may be, in order: colon-separated folders.
    std::istringstream dirs(DZD_PIPEWIRE_ALSA_DIRS);
    std::string plugin;
    for (std::string d; std::getline(dirs, d, ':');) {
        if (std::filesystem::exists(d + "/libasound_module_pcm_pipewire.so")) {
            plugin = d + "/libasound_module_pcm_pipewire.so";
            break;
        }
    }
    if (plugin.empty()) {
        why = std::string("PipeWire's ALSA plugin is in none of ") + DZD_PIPEWIRE_ALSA_DIRS +
              " (make test unpacks it into the build folder)";
        return "";
    }
    const std::string path = dir + "/pipewire-test.conf";
    std::ofstream conf(path);
    conf << "pcm_type.pipewire { lib \"" << plugin << "\" }\n"
         << "pcm.pipewire_test { type pipewire playback_node \"-1\" capture_node \"-1\" }\n";
    if (!conf.flush()) {
        why = "cannot write " + path;
        return "";
    }
    return "/usr/share/alsa/alsa.conf:" + path;
}

}  // namespace test_support
