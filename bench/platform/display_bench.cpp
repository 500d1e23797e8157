// bench/platform/display_bench.cpp: what the window costs and how steady the
// retrace cycle is, in a real window, on X servers in turn: Xorg's dummy
// driver at 60 Hz and at 144 Hz (Xorg runs as root only), again at 60 Hz with
// SDL's GL renderer asked for, and Xvfb; then on Wayland (weston): natively
// and through XWayland. Each run says what the window draws with. Where GL draws in software (Mesa's
// llvmpipe, as on a machine without a GPU) the window scales on the CPU, so
// only the run that asks for GL times the GL path there.
//   BM_present_960x720  CPU of this whole process (all threads: conversion,
//                       upload, scaling, present) per new picture shown;
//                       reported as the time; then the same split by
//                       thread (main, window, vga_retrace) in counters.
//   BM_scale_sharp_bilinear/W/H/N  the CPU's part alone: 320x200 through the
//                       palette to W x H (no window), into N pictures in
//                       turn: with N = 1 the output stays in the cache, with
//                       N = 16 (more than the cache holds) it comes cold, as
//                       the window's image does after the X server read it.
//   BM_retrace_regularity  the VGA's 70.086 Hz cycle's intervals against the
//                       ideal period while every retrace gives the window a
//                       new picture to present; p50/p99/max of
//                       |interval - period| in microseconds.
#include <SDL.h>
#include <allegro.h>
#include <dirent.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/retrace.h"
#include "platform/scale.h"
#include "tests/support/weston.h"
#include "tests/support/x11_grab.h"
#include "tests/support/x_server_by_name.h"

namespace {

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each thread's CPU time so far, in nanoseconds, by what the thread is
// called (the main thread as "main"): the scheduler's own account in
// /proc/self/task/*/schedstat.
std::map<std::string, double> thread_cpu_ns() {
    std::map<std::string, double> by_name;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return by_name;
    const std::string self = std::to_string(getpid());
    while (const dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        double ns = 0;
        std::ifstream comm(dir + "/comm");
        std::getline(comm, name);
        std::ifstream schedstat(dir + "/schedstat");
        if (!(schedstat >> ns)) continue;
        for (char& c : name)
            if (c == ' ') c = '_';
        by_name[e->d_name == self ? "main" : name] += ns;
    }
    closedir(tasks);
    return by_name;
}

bool window_up = false;

void open_window() {
    if (window_up) return;
    platform::start_allegro();
    set_gfx_mode(GFX_VGA, 320, 200, 0, 0);
    const unsigned long w = test_support::find_window("Doridaduzadi", 10000);
    if (w) test_support::resize_window(w, 960, 720, 10000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) putpixel(screen, x, y, (x ^ y) & 255);
    window_up = true;
    // What the window draws with, as SDL has it: its renderer, or none when
    // the picture is scaled on the CPU straight into the window's surface.
    SDL_Window* window = SDL_GetWindowFromID(1);
    SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
    SDL_RendererInfo info{};
    const bool named = renderer && SDL_GetRendererInfo(renderer, &info) == 0;
    std::printf(
        "== SDL video %s, drawn with %s%s\n", SDL_GetCurrentVideoDriver(),
        named                                                     ? "SDL's renderer "
        : SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0 ? "our CPU scaling into buffers in shared memory"
                                                                  : "our CPU scaling into the window surface",
        named ? (std::string(info.name) + ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : ", no vsync")).c_str()
              : "");
    std::fflush(stdout);
}

// A picture that differs from the last one: the palette turns by one step.
void next_picture(int i) {
    PALETTE p;
    for (int c = 0; c < PAL_SIZE; ++c) {
        p[c].r = (c + i) & 63;
        p[c].g = (c / 4 + i) & 63;
        p[c].b = (c * 3) & 63;
    }
    set_palette_range(p, 0, 255, FALSE);
}

void BM_present_960x720(benchmark::State& state) {
    open_window();
    int i = 0;
    const std::map<std::string, double> before = thread_cpu_ns();
    for (auto _ : state) {
        // From the new palette on: its hand-over wakes the window at once,
        // which draws on another core while this one goes on.
        const double t0 = process_cpu_seconds();
        next_picture(++i);
        platform::wait_retrace();  // hands the picture over; the next cycle shows it
        platform::wait_retrace();  // the cycle that showed it is over
        state.SetIterationTime(process_cpu_seconds() - t0);
    }
    // Where that time went, thread by thread, in microseconds per present.
    for (const auto& [name, ns] : thread_cpu_ns()) {
        const auto was = before.find(name);
        const double spent = ns - (was == before.end() ? 0 : was->second);
        state.counters[name + "_us"] = benchmark::Counter(spent / 1000, benchmark::Counter::kAvgIterations);
    }
}
BENCHMARK(BM_present_960x720)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_scale_sharp_bilinear(benchmark::State& state) {
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    std::vector<std::uint8_t> pixels(320 * 200);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7 + i / 320);
    std::uint32_t rgb[256];
    for (int i = 0; i < 256; ++i) rgb[i] = 0xff000000u | std::uint32_t(i) * 0x010203u;
    std::vector<std::vector<std::uint32_t>> outs(std::size_t(state.range(2)),
                                                 std::vector<std::uint32_t>(std::size_t(w) * h, 1));
    platform::scale_plan plan;
    platform::plan_sharp_bilinear(plan, w, h);
    std::size_t next = 0;
    for (auto _ : state) {
        std::vector<std::uint32_t>& out = outs[next++ % outs.size()];
        platform::scale_sharp_bilinear(plan, pixels.data(), rgb, out.data(), w);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_scale_sharp_bilinear)
    ->Args({960, 720, 1})
    ->Args({960, 720, 16})
    ->Args({1365, 1024, 1})
    ->Unit(benchmark::kMicrosecond);

std::vector<platform::microseconds> stamps;
std::atomic<bool> stamping{false};
void stamp() {
    if (stamping.load()) stamps.push_back(platform::clock_now());
}

void BM_retrace_regularity(benchmark::State& state) {
    open_window();
    constexpr int retraces = 700;  // ten seconds
    stamps.reserve(retraces + 16);
    for (auto _ : state) {
        stamps.clear();
        platform::retrace_start(platform::vga_refresh_mhz, stamp);
        stamping.store(true);
        for (int i = 0; i < retraces; ++i) {
            next_picture(i);
            platform::wait_retrace();
        }
        stamping.store(false);
        platform::retrace_stop();
    }
    std::vector<double> dev;
    const double period = 1e9 / platform::vga_refresh_mhz;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        dev.push_back(std::fabs(double(stamps[i] - stamps[i - 1]) - period));
    std::sort(dev.begin(), dev.end());
    if (dev.empty()) return;
    state.counters["p50_us"] = dev[dev.size() / 2];
    state.counters["p99_us"] = dev[dev.size() * 99 / 100];
    state.counters["max_us"] = dev.back();
    state.counters["intervals"] = double(dev.size());
}
BENCHMARK(BM_retrace_regularity)->Iterations(1)->Unit(benchmark::kMillisecond);

// One server a run: Google Benchmark runs its benchmarks once a process, so
// the program runs itself again for each server (DISPLAY_BENCH_SERVER).
int run_on(const std::string& server, int argc, char** argv) {
    unsetenv("DISPLAY");
    std::unique_ptr<test_support::x_server_by_name> x_server;
    std::unique_ptr<test_support::weston_desktop> weston;
    if (server == "wayland" || server == "xwayland") {
        weston = std::make_unique<test_support::weston_desktop>(
            server == "wayland" ? test_support::wayland_kind::native : test_support::wayland_kind::xwayland);
        if (!weston->ok()) {
            std::printf("== weston: %s\n", weston->error().c_str());
            return 0;
        }
        for (const std::string& e : weston->client_environment()) {
            const std::size_t eq = e.find('=');
            if (eq + 1 == e.size())
                unsetenv(e.substr(0, eq).c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::printf("== on weston (x11 backend, 60 Hz), %s\n", server == "wayland" ? "natively" : "through XWayland");
    } else {
        x_server = std::make_unique<test_support::x_server_by_name>(server);
        if (x_server->is_xvfb()) {
            if (!x_server->ok()) return 1;
            std::printf("== on Xvfb (no rate: CPU scaling)\n");
        } else if (!x_server->ok()) {
            std::printf("== Xorg %d Hz: %s\n", x_server->refresh_hz(), x_server->error().c_str());
            return 0;
        } else {
            std::printf("== on Xorg, dummy driver, %d Hz (%s)\n", x_server->refresh_hz(),
                        x_server->gl_asked() ? "SDL's GL renderer asked for, vsync'd"
                                             : "GL if the GPU draws, else CPU scaling");
        }
    }
    std::fflush(stdout);
    // The window says there, as it closes, how it timed its way to the screen.
    char note[] = "/tmp/dzd-present-note-XXXXXX";
    const int note_fd = mkstemp(note);
    if (note_fd >= 0) setenv("DZD_PRESENT_NOTE", note, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (window_up) allegro_exit();
    if (note_fd >= 0) {
        char text[512] = {};
        const ssize_t n = read(note_fd, text, sizeof text - 1);
        if (n > 0) std::printf("== %.*s\n", int(std::strcspn(text, "\n")), text);
        close(note_fd);
        unlink(note);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* server = std::getenv("DISPLAY_BENCH_SERVER")) return run_on(server, argc, argv);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    std::string again = std::string("'") + self + "'";
    for (int i = 1; i < argc; ++i) again += std::string(" '") + argv[i] + "'";
    int status = 0;
    for (const char* server : {"xorg60", "xorg144", "xorg60-gl", "xvfb", "wayland", "xwayland"}) {
        setenv("DISPLAY_BENCH_SERVER", server, 1);
        std::fflush(stdout);
        status |= std::system(again.c_str());
    }
    return status == 0 ? 0 : 1;
}
