// bench/shell/show_cpu.cpp: what the whole show costs the machine. The real
// program plays the show from the key to its own end on real X servers in
// turn (Xorg's dummy driver at 60 and at 144 Hz, the same at 60 Hz with SDL's
// GL renderer asked for, and Xvfb), then natively on Wayland (weston in its
// own Xvfb, GL in software as on a machine without a GPU), its sound into a private PulseAudio
// daemon, as a user would start it from a terminal. Every 50 ms each of its
// threads' CPU time is read from /proc (schedstat: user and system time
// together, in nanoseconds). Printed per display:
//   - the whole show's CPU over its wall time, in % of one core;
//   - the same per scene, the scenes found by where their rows start in
//     libxmp's own render of the module (the fire: its 297 frames from (10, 0));
//   - the same per thread, by the thread's name.
//   bench_show_cpu [program] [module]
// SHOW_CPU_ONLY=60, 144, 60-gl, xvfb or wayland measures on one display only.
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/module_render.h"
#include "tests/support/pty_runner.h"
#include "tests/support/pulse_server.h"
#include "tests/support/weston.h"
#include "tests/support/work_dir.h"
#include "tests/support/x_server_by_name.h"

namespace {

using test_support::monotonic_us;

// --- where the scenes fall in the music ---

struct scene {
    const char* name;
    double from_s;
    double to_s;
};

// Seconds from the music's start to each (position, row) the show keys on,
// from libxmp's render of the module alone.
std::map<std::pair<int, int>, double> row_starts(const char* module) {
    std::map<std::pair<int, int>, double> at;
    for (const test_support::module_tick& t : test_support::render_module(module, 48000).ticks)
        at.emplace(std::make_pair(t.position, t.row), double(t.first_frame) / 48000);
    return at;
}

std::vector<scene> show_scenes(const char* module) {
    const auto at = row_starts(module);
    const auto t = [&](int position, int row) {
        const auto i = at.find({position, row});
        return i == at.end() ? -1.0 : i->second;
    };
    constexpr double fire_s = 297 / 70.086;
    return {
        {"opening fades", t(0, 0), t(2, 0)},   {"caption cards (fades)", t(2, 0), t(6, 0)},
        {"flickering word", t(6, 0), t(8, 0)}, {"photograph flashes", t(8, 0), t(10, 0)},
        {"fire", t(10, 0), t(10, 0) + fire_s}, {"flames held", t(10, 0) + fire_s, t(12, 4)},
        {"poem", t(12, 4), t(16, 0)},          {"closing cards", t(16, 0), t(22, 36)},
    };
}

// --- the program's threads, read from /proc ---

struct thread_time {
    std::string name;
    std::int64_t cpu_ns = 0;
};

struct sample {
    std::int64_t at_us;                  // since the key
    std::map<int, thread_time> threads;  // by thread id
    std::int64_t total_ns() const {
        std::int64_t sum = 0;
        for (const auto& [tid, t] : threads) sum += t.cpu_ns;
        return sum;
    }
};

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// False once the process has ended (gone, or a zombie).
bool read_threads(pid_t pid, sample& out) {
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = first_line(base + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return false;
    DIR* dir = opendir((base + "/task").c_str());
    if (!dir) return false;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = base + "/task/" + e->d_name;
        std::istringstream schedstat(first_line(task + "/schedstat"));
        std::int64_t ns = -1;
        if (!(schedstat >> ns)) continue;
        out.threads[std::atoi(e->d_name)] = {first_line(task + "/comm"), ns};
    }
    closedir(dir);
    return true;
}

// Thread times of the earlier sample that went on in the later one, plus the
// threads that started in between; a thread that ended keeps its last time.
std::map<int, thread_time> merged(const std::vector<sample>& samples, std::size_t upto) {
    std::map<int, thread_time> all;
    for (std::size_t i = 0; i <= upto && i < samples.size(); ++i)
        for (const auto& [tid, t] : samples[i].threads) all[tid] = t;
    return all;
}

std::int64_t cpu_at(const std::vector<sample>& samples, std::size_t i) {
    std::int64_t sum = 0;
    for (const auto& [tid, t] : merged(samples, i)) sum += t.cpu_ns;
    return sum;
}

// The last sample at or before t (since the key).
std::size_t sample_at(const std::vector<sample>& samples, double t_s) {
    std::size_t i = 0;
    while (i + 1 < samples.size() && samples[i + 1].at_us <= std::int64_t(t_s * 1e6)) ++i;
    return i;
}

double percent(std::int64_t cpu_ns, std::int64_t wall_us) { return wall_us > 0 ? 100.0 * cpu_ns / (wall_us * 1e3) : 0; }

void report(const std::string& label, pid_t pid, const std::vector<sample>& samples, const std::vector<scene>& scenes) {
    if (samples.size() < 2) {
        std::printf("%s: the program ended before it could be measured\n", label.c_str());
        return;
    }
    const std::size_t last = samples.size() - 1;
    const std::int64_t wall_us = samples[last].at_us - samples[0].at_us;
    const std::int64_t cpu_ns = cpu_at(samples, last) - cpu_at(samples, 0);
    std::printf("%s: whole show %.1f s, CPU %.2f s = %.2f %% of one core\n", label.c_str(), wall_us / 1e6, cpu_ns / 1e9,
                percent(cpu_ns, wall_us));
    for (const scene& s : scenes) {
        if (s.from_s < 0 || s.to_s <= s.from_s) continue;
        const std::size_t a = sample_at(samples, s.from_s);
        const std::size_t b = sample_at(samples, s.to_s);
        if (b <= a) continue;
        std::printf("  %-24s %6.1f-%6.1f s  %6.2f %%\n", s.name, s.from_s, s.to_s,
                    percent(cpu_at(samples, b) - cpu_at(samples, a), samples[b].at_us - samples[a].at_us));
    }
    // The worst four seconds anywhere, whatever the scene.
    double worst = 0;
    double worst_at = 0;
    for (std::size_t a = 0; a < samples.size(); ++a) {
        std::size_t b = a;
        while (b < last && samples[b].at_us - samples[a].at_us < 4'000'000) ++b;
        if (samples[b].at_us - samples[a].at_us < 4'000'000) break;
        const double p = percent(cpu_at(samples, b) - cpu_at(samples, a), samples[b].at_us - samples[a].at_us);
        if (p > worst) {
            worst = p;
            worst_at = samples[a].at_us / 1e6;
        }
    }
    std::printf("  %-24s %6.1f s on        %6.2f %%\n", "worst 4 s", worst_at, worst);
    const auto first = merged(samples, 0);
    for (const auto& [tid, t] : merged(samples, last)) {
        const auto before = first.find(tid);
        const std::int64_t used = t.cpu_ns - (before == first.end() ? 0 : before->second.cpu_ns);
        std::printf("  thread %-16s %6.2f %%  (%.3f s)\n", (t.name + (tid == pid ? " (main)" : "")).c_str(),
                    percent(used, wall_us), used / 1e9);
    }
}

// One whole show on the display in DISPLAY, or on the desktop that
// desktop_env names.
void measure(const std::string& label, const char* program_path, const char* module, test_support::pulse_server& pulse,
             const std::vector<scene>& scenes, const std::vector<std::string>& desktop_env = {}) {
    const test_support::work_dir work("dzd-cpu");
    const std::string dir = work.path.string();
    const std::string copy = std::string("cp ") + module + " " + dir + "/vaeaerae.xm";
    if (std::system(copy.c_str()) != 0) return;
    std::vector<std::string> env = pulse.client_environment();
    if (desktop_env.empty())
        env.push_back(std::string("DISPLAY=") + std::getenv("DISPLAY"));
    else
        env.insert(env.end(), desktop_env.begin(), desktop_env.end());
    std::vector<sample> samples;
    pid_t pid = 0;
    {
        test_support::pty_process program({program_path}, dir, env);
        pid = program.pid();
        if (!program.wait_for_output("hit anykey", 20000)) {
            std::printf("%s: no prompt\n", label.c_str());
        } else {
            program.write("x");
            const std::int64_t key_us = monotonic_us();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
            for (;;) {
                sample s{monotonic_us() - key_us, {}};
                if (!read_threads(program.pid(), s)) break;
                samples.push_back(std::move(s));
                if (std::chrono::steady_clock::now() > deadline) {
                    std::printf("%s: the show did not end within five minutes\n", label.c_str());
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            program.wait_exit(20000);
        }
    }
    report(label, pid, samples, scenes);
    std::fflush(stdout);
}

bool wanted(const std::string& which) {
    const char* only = std::getenv("SHOW_CPU_ONLY");
    return !only || which == only;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argc > 1 ? argv[1] : DZD_PROGRAM;
    const char* module = argc > 2 ? argv[2] : DZD_MODULE;
    const std::vector<scene> scenes = show_scenes(module);
    test_support::pulse_server pulse;
    if (!pulse.ok()) {
        std::printf("no sound server: %s\n", pulse.error().c_str());
        return 1;
    }
    unsetenv("DISPLAY");
    unsetenv("SDL_RENDER_DRIVER");
    for (const char* which : {"60", "144", "60-gl"}) {
        if (!wanted(which)) continue;
        const test_support::x_server_by_name xorg(std::string("xorg") + which);  // GL asked for in its environment
        if (!xorg.ok()) {
            std::printf("Xorg %d Hz: %s\n", xorg.refresh_hz(), xorg.error().c_str());
            continue;
        }
        const std::string label =
            "Xorg " + std::to_string(xorg.refresh_hz()) + " Hz" +
            (xorg.gl_asked() ? " (SDL's GL renderer asked for)" : " (GL if a GPU draws, else CPU scaling)");
        measure(label, program, module, pulse, scenes);
    }
    if (wanted("xvfb")) {
        const test_support::x_server_by_name xvfb("xvfb");
        if (xvfb.ok()) measure("Xvfb (CPU scaling)", program, module, pulse, scenes);
    }
    if (wanted("wayland")) {
        unsetenv("DISPLAY");
        const test_support::weston_desktop weston(test_support::wayland_kind::native);
        if (weston.ok())
            measure("native Wayland (weston, no GPU)", program, module, pulse, scenes, weston.client_environment());
        else
            std::printf("native Wayland: %s\n", weston.error().c_str());
    }
    return 0;
}
