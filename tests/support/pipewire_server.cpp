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

// The session manager's settings of the test's own, on top of the installed
// ones: no device or Bluetooth monitors and no logind. A test needs none of
// them (its sink is a null sink), and where no systemd runs (a container, a
// chroot, a CI runner) WirePlumber 0.4's Bluetooth monitor starts logind's
// seat monitor, fails to, and takes WirePlumber down with it. Both forms are
// written, each read by its own version only: Lua for WirePlumber 0.4
// (Debian 12), SPA-JSON profile features for 0.5 (Debian 13).
bool write_wireplumber_config(const std::string& config_home, std::string& why) {
    const std::filesystem::path dir = std::filesystem::path(config_home) / "wireplumber";
    std::error_code error;
    for (const char* sub : {"main.lua.d", "bluetooth.lua.d", "wireplumber.conf.d"})
        std::filesystem::create_directories(dir / sub, error);
    std::ofstream(dir / "main.lua.d" / "90-dzd-test.lua")
        << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n";
    std::ofstream(dir / "bluetooth.lua.d" / "90-dzd-test.lua")
        << "bluez_monitor.enabled = false\nbluez_monitor.properties[\"with-logind\"] = false\n";
    std::ofstream conf(dir / "wireplumber.conf.d" / "90-dzd-test.conf");
    conf << "wireplumber.profiles = {\n  main = {\n";
    for (const char* feature :
         {"hardware.audio", "hardware.bluetooth", "hardware.video-capture", "monitor.alsa", "monitor.alsa-midi",
          "monitor.bluez", "monitor.bluez-midi", "monitor.bluez.seat-monitoring", "monitor.v4l2", "monitor.libcamera",
          "support.logind", "support.reserve-device"})
        conf << "    " << feature << " = disabled\n";
    conf << "  }\n}\n";
    if (!conf.flush()) {
        why = "cannot write WirePlumber's settings into " + dir.string();
        return false;
    }
    return true;
}

}  // namespace

pipewire_server::pipewire_server() {
    if (!make_runtime_dir("pipewire-test")) return;
    std::string why;
    if (!start(why)) {
        error_ = "the private PipeWire did not start: " + why;
        stop_all(processes_);
    }
}

pipewire_server::~pipewire_server() { stop_all(processes_); }

bool pipewire_server::start(std::string& why) {
    // Which program failed and how, naming the package a missing one comes in.
    const auto not_started = [this](pid_t process, const std::string& program, const std::string& package) {
        const std::string ended = why_not_running(process, program);
        if (ended.empty()) return program + " is running but did not open its socket in 10 s";
        if (ended.find("is not installed") != std::string::npos) return ended + " (package " + package + ")";
        return ended;
    };
    std::vector<std::string> env = server_environment();
    // wireplumber and pipewire-pulse meet on a session bus: a private one,
    // never the user's.
    const std::string bus = runtime_dir_ + "/bus";
    const pid_t dbus =
        spawn_logged({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}, env);
    if (dbus > 0) processes_.push_back(dbus);
    if (dbus < 0 || !wait_for_file(bus, dbus, 10000)) {
        why = not_started(dbus, "dbus-daemon", "dbus");
        return false;
    }
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus);

    const pid_t pipewire = spawn_logged({"pipewire"}, env);
    if (pipewire > 0) processes_.push_back(pipewire);
    if (pipewire < 0 || !wait_for_file(runtime_dir_ + "/pipewire-0", pipewire, 10000)) {
        why = not_started(pipewire, "pipewire", "pipewire");
        return false;
    }
    if (!write_wireplumber_config(runtime_dir_ + "/config", why)) return false;
    const pid_t wireplumber = spawn_logged({"wireplumber"}, env);
    if (wireplumber > 0) processes_.push_back(wireplumber);
    const std::string socket = runtime_dir_ + "/pulse/native";
    const pid_t pulse = spawn_logged({"pipewire-pulse"}, env);
    if (pulse > 0) processes_.push_back(pulse);
    if (pulse < 0 || !wait_for_file(socket, pulse, 10000)) {
        why = not_started(pulse, "pipewire-pulse", "pipewire-pulse");
        return false;
    }

    // The sink, made the default; the session manager has taken it once the
    // server names it as the default.
    std::vector<std::string> pactl_env = env;
    pactl_env.push_back("PULSE_SERVER=unix:" + socket);
    if (output_of({"pactl", "load-module", "module-null-sink", "sink_name=speakers"}, pactl_env, 10000).empty()) {
        why = "pactl could not load a null sink into pipewire-pulse (is pulseaudio-utils installed?)";
        return false;
    }
    output_of({"pactl", "set-default-sink", "speakers"}, pactl_env, 10000);
    for (int waited = 0;; waited += 50) {
        if (output_of({"pactl", "get-default-sink"}, pactl_env, 5000) == "speakers\n") break;
        if (const std::string ended = why_not_running(wireplumber, "wireplumber"); !ended.empty()) {
            why = "the session manager is gone: " + ended;
            return false;
        }
        if (waited >= 10000) {
            why = "the session manager (wireplumber) did not take the null sink as the default in 10 s";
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
