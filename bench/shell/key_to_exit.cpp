// bench/shell/key_to_exit.cpp: how long the program takes to go once told to.
// Starts the real program on a pseudo-terminal, on each sound path in turn (a
// private PulseAudio daemon, its sink awake or idle, a private PipeWire
// through its PulseAudio interface, an ALSA device, no sound at all), and times from the key to the process's exit: ESC
// at the prompt 0.3 s, 1 s and 3 s after it appears (a sound server may not have taken any sound yet at the first), and
// ESC 3 s into the show, past the first picture's fade (1.8 s), where the main loop looks at every tick. A key during a
// fade or a delay acts when that step ends, as the show has always done: that wait is the show's, not the way out's.
// Median and max over the runs.
//   bench_key_to_exit [runs, default 20]
// KEY_ONLY=pulse idle, pulseaudio, pipewire, alsa or no sound times one path;
// KEY_AT=show times only the key in the show.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "tests/support/pty_runner.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/pulse_server.h"
#include "tests/support/xvfb.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct sound_path {
    std::string name;
    std::vector<std::string> env;
};

// When the key comes: so long after the prompt appears, or after the show
// has started (the space that starts it is sent at the prompt).
struct key_moment {
    const char* name;
    int after_prompt_ms;
    bool in_show;
};

const key_moment moments[] = {
    {"prompt+0.3s", 300, false},
    {"prompt+1s", 1000, false},
    {"prompt+3s", 3000, false},
    {"show+3s", 3000, true},
};

// Milliseconds from the key to the exit of one run; negative when the run
// went wrong.
double one_run(const std::vector<std::string>& env, const key_moment& when) {
    const std::filesystem::path dir = std::filesystem::path(DZD_PROGRAM).parent_path();
    test_support::pty_process p({DZD_PROGRAM}, dir, env);
    if (!p.wait_for_output("hit anykey (or press ESC) !", 20000)) {
        std::fprintf(stderr, "no prompt:\n%s\n", p.output().c_str());
        return -1;
    }
    if (when.in_show) p.write(" ");
    std::this_thread::sleep_for(std::chrono::milliseconds(when.after_prompt_ms));
    const auto t0 = clock_type::now();
    p.write("\033");
    const int status = p.wait_exit(20000);
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    if (status == -1 || p.output().find("a ZRM production") == std::string::npos) {
        std::fprintf(stderr, "no orderly exit:\n%s\n", p.output().c_str());
        return -1;
    }
    return ms;
}

void report(const std::string& path, const char* when, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("key to exit, %-12s %-12s over %zu runs: median %6.1f ms, max %6.1f ms\n", path.c_str(), when,
                ms.size(), ms[ms.size() / 2], ms.back());
    std::fflush(stdout);
}

// Every key moment on one path, `runs` times each; false when a run went wrong.
bool time_path(const sound_path& path, int runs) {
    const char* at = std::getenv("KEY_AT");
    for (const key_moment& when : moments) {
        if (at != nullptr && std::string(at) == "show" && !when.in_show) continue;
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            const double t = one_run(path.env, when);
            if (t < 0) return false;
            ms.push_back(t);
        }
        report(path.name, when.name, ms);
    }
    return true;
}

// Whether KEY_ONLY, when set, names this path (in any case).
bool chosen(const std::string& name) {
    const char* only = std::getenv("KEY_ONLY");
    return only == nullptr || strcasecmp(only, name.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    test_support::xvfb_display display;  // the show needs a window
    if (!display.ok()) {
        std::fprintf(stderr, "%s\n", display.error().c_str());
        return 1;
    }
    if (chosen("Pulse idle")) {
        // A desktop with no sound card: the null sink sleeps while nobody
        // listens and takes a new stream's first sound up to two seconds
        // late. One PulseAudio daemon at a time: a second one does not start
        // beside the first.
        test_support::pulse_server idle_server(false);
        if (!idle_server.ok()) {
            std::fprintf(stderr, "%s\n", idle_server.error().c_str());
            return 1;
        }
        if (!time_path({"Pulse idle", idle_server.client_environment()}, runs)) return 1;
    }
    test_support::pulse_server server;
    test_support::pipewire_server pipewire;
    if (!server.ok() || !pipewire.ok()) {
        std::fprintf(stderr, "%s%s\n", server.error().c_str(), pipewire.error().c_str());
        return 1;
    }
    std::vector<std::string> alsa_device = server.client_environment();
    alsa_device.back() = "SDL_AUDIODRIVER=alsa";
    alsa_device.push_back("AUDIODEV=pulse");
    const std::vector<sound_path> paths = {
        {"PulseAudio", server.client_environment()},
        {"PipeWire", pipewire.client_environment()},
        // This machine has no sound card: ALSA's pulse plugin stands in for
        // one, an ALSA device with a clock (the private daemon's).
        {"ALSA", alsa_device},
        {"no sound", {"SDL_AUDIODRIVER=alsa", "AUDIODEV=bench-no-such-device"}},
    };
    for (const sound_path& path : paths)
        if (chosen(path.name) && !time_path(path, runs)) return 1;
}
