// bench/shell/key_to_exit.cpp: how long the program takes to go once told to.
// Starts the real program on a pseudo-terminal, on each sound path in turn (a
// private PulseAudio daemon, a private PipeWire, an ALSA device, no sound at
// all), and times
// from the key (ESC at the prompt, or ESC a moment into the show) to the
// process's exit: median and max over the runs. In the show the key is seen
// when the main loop next looks, which a palette fade in progress holds back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_runner.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/pulse_server.h"
#include "tests/support/xvfb.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct sound_path {
    const char* name;
    std::vector<std::string> env;
};

// Milliseconds from the key to the exit of one run; negative when the run
// went wrong.
double one_run(const std::vector<std::string>& env, bool in_show) {
    const std::filesystem::path dir = std::filesystem::path(DZD_PROGRAM).parent_path();
    test_support::pty_process p({DZD_PROGRAM}, dir, env);
    if (!p.wait_for_output("hit anykey (or press ESC) !", 20000)) {
        std::fprintf(stderr, "no prompt:\n%s\n", p.output().c_str());
        return -1;
    }
    if (in_show) {
        p.write(" ");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // music and pictures running
    }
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

void report(const char* path, const char* where, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("key to exit, %-12s %-7s over %zu runs: median %6.1f ms, max %6.1f ms\n", path, where, ms.size(),
                ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    test_support::xvfb_display display;  // the show needs a window
    test_support::pulse_server server;
    test_support::pipewire_server pipewire;
    if (!display.ok() || !server.ok() || !pipewire.ok()) {
        std::fprintf(stderr, "%s%s%s\n", display.error().c_str(), server.error().c_str(), pipewire.error().c_str());
        return 1;
    }
    std::vector<std::string> alsa_device = server.client_environment();
    alsa_device.back() = "SDL_AUDIODRIVER=alsa";
    alsa_device.push_back("AUDIODEV=pulse");
    const std::vector<sound_path> paths = {
        {"sound server", server.client_environment()},
        {"PipeWire", pipewire.client_environment()},
        // This machine has no sound card: ALSA's pulse plugin stands in for
        // one, an ALSA device with a clock (the private daemon's).
        {"ALSA", alsa_device},
        {"no sound", {"SDL_AUDIODRIVER=alsa", "AUDIODEV=bench-no-such-device"}},
    };
    for (const sound_path& path : paths) {
        for (const bool in_show : {false, true}) {
            std::vector<double> ms;
            for (int i = 0; i < runs; ++i) {
                const double t = one_run(path.env, in_show);
                if (t < 0) return 1;
                ms.push_back(t);
            }
            report(path.name, in_show ? "in show" : "prompt", ms);
        }
    }
}
