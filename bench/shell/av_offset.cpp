// bench/shell/av_offset.cpp: how far each photograph flash of the show lands
// from its row's sound, on real X servers (Xorg's dummy driver at 60 and at
// 144 Hz, and Xvfb) with a real sound server (a private PulseAudio daemon);
// then on Debian's default desktop: PipeWire (on Xvfb), and Wayland with
// PipeWire (weston, whose output window is read back on its Xvfb), natively
// and through XWayland (SDL 2's default on a Wayland desktop).
//
// The real program plays into the daemon's null sink; the sink's monitor is
// recorded (parec, each piece stamped on arrival with CLOCK_MONOTONIC) and the
// window's middle is read back from the X server every half millisecond
// (stamped on the same clock). The recording is aligned with libxmp's own
// render of the module, which tells where each row's sound starts; a flash's
// onset is the first read of its picture after black. Printed per flash:
// picture onset minus the row's sound, then mean, spread and largest.
//   bench_av_offset [module] [seconds to wait after the last flash]
// AV_ONLY=60, 144, xvfb, chromium, pipewire, wayland or xwayland measures
// one case. AV_WAYLAND_SOUND=pulseaudio gives weston the PulseAudio daemon
// instead of PipeWire. SDL_RENDER_DRIVER is handed on to the program
// (opengl: the GL path, vsync'd, even where it draws in software).
// AV_DEBUG=1 prints, for each flash, the alignment, the window's changes and
// the display's reports near its sound (and the pictures it dropped for a
// newer frame), and where the sound moved.
//
// Where the system allows it (root), everything but the program runs at a
// real-time priority, unless AV_ORDINARY_PRIORITY=1: the X server and the
// sound server, as a desktop's compositor and sound server usually do (the
// sound server above the rest, as on a desktop), and the recorder and the
// pixel watcher, which measure. On a loaded machine (BUSY=1 keeps one core
// busy with a plain loop for the whole run) a starved recorder would lose
// sound and a starved watcher see flashes late: the figures would be theirs,
// not the program's.
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/correlation.h"
#include "tests/support/module_render.h"
#include "tests/support/pipewire_server.h"
#include "tests/support/pty_runner.h"
#include "tests/support/pulse_server.h"
#include "tests/support/weston.h"
#include "tests/support/work_dir.h"
#include "tests/support/x11_grab.h"
#include "tests/support/x_server_by_name.h"

namespace {

using test_support::correlation;
using test_support::monotonic_us;
constexpr int rate_hz = 48000;
constexpr int lit = 24;  // a flash's picture is brighter than this somewhere in the middle

struct row_start {
    int position;
    int row;
    std::int64_t frame;  // in the render
};

// The module as libxmp renders it alone, and where each row starts in it.
std::vector<std::int16_t> render(const char* module, int last_position, std::vector<row_start>& rows) {
    const test_support::module_render whole = test_support::render_module(module, rate_hz);
    std::vector<std::int16_t> out = whole.stereo;
    for (const test_support::module_tick& t : whole.ticks) {
        if (t.position > last_position) {
            out.resize(t.first_frame * 2);
            break;
        }
        if (rows.empty() || rows.back().position != t.position || rows.back().row != t.row)
            rows.push_back({t.position, t.row, std::int64_t(t.first_frame)});
    }
    return out;
}

std::int64_t first_loud(const std::vector<std::int16_t>& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 1000) return std::int64_t(i / 2);
    return -1;
}

// Loudness every 16 frames (mean |left| + |right|): the sound's envelope,
// which matches at a coarse step where the waveform itself would not.
constexpr int envelope_step = 16;
std::vector<float> envelope(const std::int16_t* s, std::int64_t frames) {
    std::vector<float> e(std::size_t(frames / envelope_step));
    for (std::size_t i = 0; i < e.size(); ++i) {
        float sum = 0;
        for (int k = 0; k < envelope_step * 2; ++k) sum += std::fabs(float(s[i * envelope_step * 2 + k]));
        e[i] = sum;
    }
    return e;
}

// The lag (recording frame minus render frame) at which a stretch of the
// render starting at `from` best matches, within a quarter of a second of
// `rough`: first on the envelopes (half a second of them), then every lag
// near the best on the waveform. A quarter of a second covers the gaps a
// loaded machine leaves in the sound, and stays under half of the music's
// eight-row phrases, which look alike.
std::int64_t best_lag(const test_support::sound_server::recording& rec, const std::vector<std::int16_t>& want,
                      std::int64_t from, std::int64_t rough) {
    const std::int64_t n_env = rate_hz / 2;
    if (from + n_env > std::int64_t(want.size() / 2)) return rough;
    const std::vector<float> w = envelope(want.data() + 2 * from, n_env);
    double best = -2;
    std::int64_t coarse = rough;
    for (std::int64_t l = rough - rate_hz / 4; l <= rough + rate_hz / 4; l += envelope_step) {
        if (from + l < 0 || from + l + n_env > rec.frames()) continue;
        const std::vector<float> r = envelope(rec.samples.data() + 2 * (from + l), n_env);
        const double c = correlation(r.data(), w.data(), int(w.size()));
        if (c > best) {
            best = c;
            coarse = l;
        }
    }
    const int n = rate_hz / 10;
    best = -2;
    std::int64_t lag = coarse;
    for (std::int64_t l = coarse - 2 * envelope_step; l <= coarse + 2 * envelope_step; ++l) {
        if (from + l < 0 || from + l + n > rec.frames() || from + n > std::int64_t(want.size() / 2)) continue;
        const double c = correlation(rec.samples.data() + 2 * (from + l), want.data() + 2 * from, 2 * n);
        if (c > best) {
            best = c;
            lag = l;
        }
    }
    return lag;
}

// When the sink played recording frame `frame`: the arrivals of the two
// seconds after it, each no earlier than the capture of its last frame, fix
// it, on the sink's own clock (period: its microseconds a frame).
std::int64_t played_at_us(const test_support::sound_server::recording& rec, std::int64_t frame, double period) {
    double best = std::numeric_limits<double>::max();
    for (const auto& a : rec.arrivals) {
        if (a.frames_so_far < frame || a.frames_so_far > frame + 2 * rate_hz) continue;
        best = std::min(best, double(a.at_us) - double(a.frames_so_far - frame) * period);
    }
    return best == std::numeric_limits<double>::max() ? rec.capture_time_us(frame) : std::int64_t(best);
}

pid_t busy_loop = -1;  // BUSY=1: the loop that keeps a core busy

// Real-time priority for every thread of this process and of its children
// but the program and the busy loop. Returns false when the system refuses.
bool protect_the_measure(pid_t program) {
    bool ok = true;
    const auto raise_all = [&](const std::string& pid) {
        // The sound server above the rest, as on a desktop, where PipeWire's
        // and PulseAudio's audio threads get a high real-time priority (and a
        // compositor at most a lower one): at one priority for all, weston's
        // whole-output copies into its host's X server held PipeWire's graph
        // back, and its sink ran 1 % slow.
        char name[64] = {};
        if (std::FILE* f = std::fopen(("/proc/" + pid + "/comm").c_str(), "r")) {
            if (!std::fgets(name, sizeof name, f)) name[0] = 0;
            std::fclose(f);
        }
        const std::string comm(name, std::strcspn(name, "\n"));
        sched_param p{};
        p.sched_priority = comm == "pipewire" || comm == "pipewire-pulse" || comm == "pulseaudio" ? 20 : 10;
        DIR* tasks = opendir(("/proc/" + pid + "/task").c_str());
        if (!tasks) return;
        while (const dirent* t = readdir(tasks))
            if (t->d_name[0] != '.' && sched_setscheduler(std::atoi(t->d_name), SCHED_FIFO, &p) != 0) ok = false;
        closedir(tasks);
    };
    raise_all(std::to_string(getpid()));
    DIR* procs = opendir("/proc");
    if (!procs) return false;
    while (const dirent* e = readdir(procs)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == program || pid == busy_loop) continue;
        FILE* f = std::fopen((std::string("/proc/") + e->d_name + "/stat").c_str(), "r");
        if (!f) continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        int ppid = 0;
        if (close && std::sscanf(close + 2, "%*c %d", &ppid) == 1 && ppid == getpid()) raise_all(e->d_name);
    }
    closedir(procs);
    return ok;
}

// Who plays the show: the program itself, or the page in a browser (a
// driver that answers the same keys on its terminal), and the title of the
// window that shows it.
struct player {
    std::vector<std::string> argv;
    std::string window_title;
};

const player the_program{{DZD_PROGRAM}, "Doridaduzadi"};
const player the_page{{"/usr/bin/python3", DZD_OPEN_PAGE, DZD_WEB_PAGE}, "Doridaduzadi - Chromium"};

// Mean, spread and largest of a list of offsets in ms, on one line.
void print_spread(const std::string& what, const std::vector<double>& offsets) {
    if (offsets.empty()) return;
    double mean = 0;
    for (double o : offsets) mean += o;
    mean /= offsets.size();
    double var = 0;
    double worst = 0;
    for (double o : offsets) {
        var += (o - mean) * (o - mean);
        worst = std::max(worst, std::fabs(o));
    }
    std::printf("%s: mean %+.1f ms, spread (sd) %.1f ms, largest |offset| %.1f ms\n", what.c_str(), mean,
                std::sqrt(var / offsets.size()), worst);
}

// A compositor shows a window's frames only when it repaints. Each of its
// repaints is in its reports (our frames come faster than it repaints, so
// every repaint shows a new one of ours), late from the light by about the
// median seen at the flashes. Returns, for each row's sound, the light of
// the repaint nearest to it, minus the sound: no program could put a flash
// closer to its row on this display.
std::vector<double> nearest_repaints(const std::vector<std::int64_t>& reported, std::vector<double> report_late,
                                     const std::vector<std::int64_t>& sounds) {
    std::sort(report_late.begin(), report_late.end());
    const double late_us = report_late[report_late.size() / 2] * 1000.0;
    std::vector<double> nearest;
    for (const std::int64_t sound : sounds) {
        double best = std::numeric_limits<double>::max();
        for (const std::int64_t r : reported) {
            const double light = double(r) - late_us - double(sound);
            if (std::fabs(light) < std::fabs(best)) best = light;
        }
        if (best != std::numeric_limits<double>::max()) nearest.push_back(best / 1000.0);
    }
    return nearest;
}

struct lit_change {
    std::int64_t at_us;
    bool lit;
};

// One run of the show on the display in DISPLAY, or natively on the Wayland
// desktop given, with its sound into the server.
void measure(const std::string& label, test_support::sound_server& pulse, const char* module, double linger_s,
             const player& who = the_program, const test_support::weston_desktop* wayland = nullptr) {
    std::vector<row_start> rows;
    const std::vector<std::int16_t> want = render(module, 10, rows);
    std::vector<row_start> flashes;
    for (const row_start& r : rows)
        if ((r.position == 8 || r.position == 9) && r.row % 8 == 0) flashes.push_back(r);
    if (flashes.size() != 16 || rows.back().position != 10) {
        std::printf("%s: the module has no flash section where expected\n", label.c_str());
        return;
    }

    const test_support::work_dir work("dzd-av");  // gone on every way out of the measure
    const std::string dir = work.path.string();
    const std::string copy = std::string("cp ") + module + " " + dir + "/vaeaerae.xm";
    if (std::system(copy.c_str()) != 0) return;
    std::vector<std::string> env = pulse.client_environment();
    if (wayland) {
        for (const std::string& e : wayland->client_environment()) env.push_back(e);
        setenv("DISPLAY", wayland->host_display().c_str(), 1);  // where weston's output is read back
    } else {
        env.push_back(std::string("DISPLAY=") + std::getenv("DISPLAY"));
    }
    if (const char* renderer = std::getenv("SDL_RENDER_DRIVER"))  // e.g. GL where it draws in software
        env.push_back(std::string("SDL_RENDER_DRIVER=") + renderer);
    // The window says there, as it closes, how it timed its way to the screen.
    const std::string note = dir + "/present-note";
    env.push_back("DZD_PRESENT_NOTE=" + note);
    if (!pulse.start_recording(rate_hz)) {
        std::printf("%s: cannot record the sink\n", label.c_str());
        return;
    }
    test_support::pty_process program(who.argv, dir, env);
    if (std::getenv("AV_ORDINARY_PRIORITY"))
        std::printf("%s: (everything at the ordinary priority, as asked)\n", label.c_str());
    else if (!protect_the_measure(program.pid()))
        std::printf("%s: (the measure runs at the ordinary priority: a loaded machine may disturb it)\n",
                    label.c_str());
    // Whatever ends the measure early leaves the sound server as it was.
    const auto give_up = [&](const char* why) {
        std::printf("%s: %s\n", label.c_str(), why);
        pulse.stop_recording();
    };
    if (!program.wait_for_output("hit anykey", 20000)) {
        give_up("no prompt");
        return;
    }
    program.write("x");
    // The middle of the picture: of the program's own X window, or of its
    // window's inside in weston's output.
    unsigned long window = 0;
    int middle_x = 480, middle_y = 360;
    test_support::area inside;
    if (!wayland) {
        window = test_support::find_window(who.window_title, 20000);
    } else if (wayland->find_window_inside(20000, inside)) {
        window = wayland->output_window();
        middle_x = inside.x + inside.width / 2;
        middle_y = inside.y + inside.height / 2;
    }
    if (!window) {
        give_up("no window");
        return;
    }
    std::vector<lit_change> changes;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        test_support::pixel_watch watch(window);
        bool was_lit = true;
        while (watching.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            const int most = watch.brightest(middle_x - 80, middle_y - 60, 160, 120);
            if (most < 0) continue;
            const bool now_lit = most > lit;
            if (now_lit != was_lit) changes.push_back({monotonic_us(), now_lit});
            was_lit = now_lit;
        }
    });
    const double show_s = double(rows.back().frame) / rate_hz + linger_s;
    std::this_thread::sleep_for(std::chrono::milliseconds(int(show_s * 1000)));
    watching.store(false);
    watcher.join();
    program.write("x");
    program.wait_exit(20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto rec = pulse.stop_recording();
    // The display's reports: when it said each present reached the screen.
    std::vector<std::int64_t> reported;
    std::vector<std::int64_t> handed_at;  // AV_DEBUG only
    // Pictures the display dropped for a newer frame, and that frame's
    // report (AV_DEBUG only).
    std::vector<std::int64_t> replaced_handed;
    std::vector<std::int64_t> replaced_shown;
    if (std::FILE* f = std::fopen(note.c_str(), "r")) {
        char line[512];
        long long handed = 0;
        long long presented = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "report: handed %lld presented %lld", &handed, &presented) == 2)
                reported.push_back(presented), handed_at.push_back(handed);
            else if (std::sscanf(line, "replaced: handed %lld presented %lld", &handed, &presented) == 2)
                replaced_handed.push_back(handed), replaced_shown.push_back(presented);
            else
                std::printf("%s: %s", label.c_str(), line);
        }
        std::fclose(f);
    }
    // (in order already: a display shows its frames in order)

    const std::int64_t start = first_loud(rec.samples);
    const std::int64_t start_in_render = first_loud(want);
    if (start < 0 || start_in_render < 0) {
        std::printf("%s: nothing loud recorded\n", label.c_str());
        return;
    }
    std::int64_t lag = best_lag(rec, want, start_in_render, start - start_in_render);
    // Follow the sound from its start to the flashes, row by row, through any
    // gap. The recording holds every frame the program played, so the lag
    // only moves where the sound stopped for a while (a dropout, heard as a gap).
    const std::int64_t first_lag = lag;
    std::int64_t largest_jump = 0;
    const auto follow = [&](std::int64_t frame) {
        const std::int64_t next = best_lag(rec, want, frame, lag);
        largest_jump = std::max<std::int64_t>(largest_jump, std::llabs(next - lag));
        if (std::getenv("AV_DEBUG") && std::llabs(next - lag) > rate_hz / 1000)
            std::fprintf(stderr, "the sound moved %+.1f ms by %.2f s into the render\n",
                         (next - lag) * 1000.0 / rate_hz, double(frame) / rate_hz);
        lag = next;
    };
    for (const row_start& r : rows) {
        if (r.position >= 8) break;
        if (r.row % 8 == 0 && r.frame > start_in_render) follow(r.frame);
    }
    const double period = rec.us_per_frame();
    std::printf("%s: the sink's clock: %.0f frames a second of the system's\n", label.c_str(), 1e6 / period);
    std::vector<double> offsets;
    std::vector<double> by_report;     // the display's report of the flash, minus the row's sound
    std::vector<double> report_late;   // the display's report, minus where the flash was seen
    std::vector<std::int64_t> sounds;  // each flash's row, heard
    std::printf("%s: flash offsets (picture onset minus the row's sound), ms:", label.c_str());
    for (const row_start& f : flashes) {
        follow(f.frame);  // follows any gap
        const std::int64_t sound = played_at_us(rec, f.frame + lag, period);
        sounds.push_back(sound);
        std::int64_t onset = -1;
        for (const lit_change& c : changes) {
            if (c.lit && c.at_us > sound - 300'000 && c.at_us < sound + 500'000) {
                onset = c.at_us;
                break;
            }
        }
        if (std::getenv("AV_DEBUG")) {
            std::fprintf(stderr, "(%d,%d) lag %ld sound %.1f onset %.1f; changes near:", f.position, f.row, long(lag),
                         (sound - rec.capture_time_us(0)) / 1000.0, (onset - rec.capture_time_us(0)) / 1000.0);
            for (const lit_change& c : changes)
                if (std::llabs(c.at_us - sound) < 1'000'000)
                    std::fprintf(stderr, " %c%.1f", c.lit ? '+' : '-', (c.at_us - sound) / 1000.0);
            std::fprintf(stderr, "\n  reports near (handed, presented):");
            for (std::size_t i = 0; i < reported.size(); ++i)
                if (std::llabs(reported[i] - sound) < 100'000)
                    std::fprintf(stderr, " (%+.1f %+.1f)", (handed_at[i] - sound) / 1000.0,
                                 (reported[i] - sound) / 1000.0);
            std::fprintf(stderr, "\n  replaced near (handed, the newer one presented):");
            for (std::size_t i = 0; i < replaced_shown.size(); ++i)
                if (std::llabs(replaced_shown[i] - sound) < 100'000)
                    std::fprintf(stderr, " (%+.1f %+.1f)", (replaced_handed[i] - sound) / 1000.0,
                                 (replaced_shown[i] - sound) / 1000.0);
            std::fprintf(stderr, "\n");
        }
        if (onset < 0) {
            std::printf(" (%d,%d): none", f.position, f.row);
            continue;
        }
        offsets.push_back((onset - sound) / 1000.0);
        std::printf(" %+.1f", offsets.back());
        // The report of the repaint that showed the flash: the first at or
        // after its onset, less a little for the watcher's own step. A
        // display's report comes no earlier than the light, and a later
        // repaint's a whole refresh later.
        const auto report = std::lower_bound(reported.begin(), reported.end(), onset - 2000);
        if (report != reported.end() && *report - onset < 20'000) {
            by_report.push_back((*report - sound) / 1000.0);
            report_late.push_back((*report - onset) / 1000.0);
        }
    }
    std::printf("\n");
    std::printf(
        "%s: sound against libxmp's render: lag moved %+.1f ms from the start to the last flash, "
        "largest jump %.1f ms (more than a millisecond: a gap in the sound)\n",
        label.c_str(), (lag - first_lag) * 1000.0 / rate_hz, largest_jump * 1000.0 / rate_hz);
    print_spread(label + ": " + std::to_string(offsets.size()) + " of 16 flashes", offsets);
    // Where the display reports its frames, the offset splits in two: where
    // the program put the flash by the display's own word, and how far that
    // word is from the light (a nested test compositor's repaint timer, or
    // its report of a time that is not its host's).
    if (reported.size() > 2) {
        // Our frames come faster than any display's refresh, so each repaint
        // shows a new one: the reports' spacing is the display's pace.
        std::vector<double> spacing;
        for (std::size_t i = 1; i < reported.size(); ++i) spacing.push_back((reported[i] - reported[i - 1]) / 1000.0);
        std::sort(spacing.begin(), spacing.end());
        std::printf(
            "%s: the display's reports come every %.1f ms (median; a quarter under %.1f, a quarter over %.1f)\n",
            label.c_str(), spacing[spacing.size() / 2], spacing[spacing.size() / 4], spacing[spacing.size() * 3 / 4]);
    }
    if (!by_report.empty()) {
        print_spread(label + ": by the display's reports, " + std::to_string(by_report.size()) + " flashes", by_report);
        print_spread(label + ": the display's report minus the flash seen", report_late);
    }
    if (wayland && wayland->kind() == test_support::wayland_kind::native && !report_late.empty())
        print_spread(label + ": the repaint nearest each row's sound (no program's flash could be nearer)",
                     nearest_repaints(reported, report_late, sounds));
}

}  // namespace

int main(int argc, char** argv) {
    const char* module = argc > 1 ? argv[1] : DZD_MODULE;
    const double linger_s = argc > 2 ? std::atof(argv[2]) : 1.0;
    if (std::getenv("BUSY")) {
        busy_loop = fork();
        if (busy_loop == 0) {
            setpgid(0, 0);
            [[maybe_unused]] volatile int spin = 0;
            for (;;) spin = 0;
        }
        std::printf("one core kept busy by a plain loop (process %d)\n", int(busy_loop));
    }
    struct end_busy {
        pid_t pid;
        ~end_busy() {
            if (pid > 0) kill(pid, SIGKILL);
        }
    } ending{busy_loop};
    test_support::pulse_server pulse;
    if (!pulse.ok()) {
        std::printf("no sound server: %s\n", pulse.error().c_str());
        return 1;
    }
    unsetenv("DISPLAY");
    const std::string only = std::getenv("AV_ONLY") ? std::getenv("AV_ONLY") : "";
    for (int hz : {60, 144}) {
        if (!only.empty() && only != std::to_string(hz)) continue;
        const test_support::x_server_by_name xorg("xorg" + std::to_string(hz));
        if (!xorg.ok()) {
            std::printf("Xorg %d Hz: %s\n", hz, xorg.error().c_str());
            continue;
        }
        measure("Xorg " + std::to_string(hz) + " Hz", pulse, module, linger_s);
    }
    if (only.empty() || only == "xvfb") {
        const test_support::x_server_by_name xvfb("xvfb");
        if (xvfb.ok()) measure("Xvfb", pulse, module, linger_s);
    }
    if (only.empty() || only == "chromium") {
        const test_support::x_server_by_name xvfb("xvfb");
        if (access(DZD_WEB_PAGE "/index.html", R_OK) != 0)
            std::printf("Chromium: no page in " DZD_WEB_PAGE " (make web)\n");
        else if (xvfb.ok())
            measure("Chromium (Xvfb)", pulse, module, linger_s, the_page);
    }
    if (!only.empty() && only != "pipewire" && only != "wayland" && only != "xwayland") return 0;
    test_support::pipewire_server pipewire;
    if (!pipewire.ok()) {
        std::printf("no PipeWire: %s\n", pipewire.error().c_str());
        return 1;
    }
    if (only.empty() || only == "pipewire") {
        const test_support::x_server_by_name xvfb("xvfb");
        if (xvfb.ok()) measure("Xvfb, PipeWire", pipewire, module, linger_s);
    }
    // AV_WAYLAND_SOUND=pulseaudio: weston with the PulseAudio daemon instead,
    // to tell the desktop's part of a spread from the sound server's.
    const char* wayland_sound_name = std::getenv("AV_WAYLAND_SOUND");
    const bool wayland_on_pulse = wayland_sound_name && std::strcmp(wayland_sound_name, "pulseaudio") == 0;
    test_support::sound_server& wayland_sound = wayland_on_pulse ? static_cast<test_support::sound_server&>(pulse)
                                                                 : static_cast<test_support::sound_server&>(pipewire);
    for (const auto kind : {test_support::wayland_kind::native, test_support::wayland_kind::xwayland}) {
        const bool native = kind == test_support::wayland_kind::native;
        if (!only.empty() && only != (native ? "wayland" : "xwayland")) continue;
        unsetenv("DISPLAY");
        const test_support::weston_desktop weston(kind);
        const std::string label = native ? "native Wayland (weston)" : "XWayland (weston)";
        if (weston.ok())
            measure(label + (wayland_on_pulse ? ", PulseAudio" : ", PipeWire"), wayland_sound, module, linger_s,
                    the_program, &weston);
        else
            std::printf("%s: %s\n", label.c_str(), weston.error().c_str());
    }
    return 0;
}
