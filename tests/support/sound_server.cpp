// tests/support/sound_server.cpp: the runtime folder, the children, and the
// recorder of the sink's monitor (parec from pulseaudio-utils), the same for
// every server.
#include "tests/support/sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "tests/support/pipewire_server.h"
#include "tests/support/pulse_server.h"

namespace test_support {
namespace {

constexpr const char* unset_marker = "\x01";

// Without reaping it (WNOWAIT): how a server's program ended is read later,
// and stop_all reaps it.
bool process_alive(pid_t pid) {
    siginfo_t info{};
    return pid > 0 && waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::int64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

pid_t spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd, int err_fd) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that crashes leaves nothing running
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
    dup2(err_fd >= 0 ? err_fd : null_fd, STDERR_FILENO);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void end_child(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        sleep_ms(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

const char* name_of(server_kind kind) { return kind == server_kind::pipewire ? "PipeWire" : "PulseAudio"; }

std::unique_ptr<sound_server> start_sound_server(server_kind kind) {
    if (kind == server_kind::pipewire) return std::make_unique<pipewire_server>();
    return std::make_unique<pulse_server>();
}

std::string server_kept_out(server_kind kind) {
    if (kind != server_kind::pulseaudio) return "";
    if (std::system("dpkg-query -W -f='${Status}' pulseaudio 2>/dev/null | grep -q 'install ok installed'") == 0)
        return "";
    // Kept out means apt knows the package and could install it, but only by
    // removing others; a package apt cannot find is missing, not kept out.
    if (std::system("apt-get -s install --no-install-recommends --no-remove pulseaudio > /dev/null 2>&1") == 0 ||
        std::system("apt-get -s install --no-install-recommends pulseaudio > /dev/null 2>&1") != 0)
        return "";
    return "the pulseaudio package would remove packages of this desktop (its PipeWire's pipewire-alsa), so it "
           "is not installed";
}

double sound_server::recording::us_per_frame() const {
    const double nominal = 1e6 / rate_hz;
    // The quickest piece of the first fifth and of the last fifth of the
    // recording each fix a point of the line; its slope is the sink's.
    const std::size_t fifth = arrivals.size() / 5;
    if (fifth < 2) return nominal;
    const auto quickest = [&](std::size_t from, std::size_t to, double& frame) {
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = from; i < to; ++i) {
            const double d = double(arrivals[i].at_us) - double(arrivals[i].frames_so_far) * nominal;
            if (d < best) {
                best = d;
                frame = double(arrivals[i].frames_so_far);
            }
        }
        return best;
    };
    double first = 0;
    double last = 0;
    const double early = quickest(0, fifth, first);
    const double late = quickest(arrivals.size() - fifth, arrivals.size(), last);
    if (last - first < rate_hz) return nominal;  // too short to tell the rates apart
    return nominal + (late - early) / (last - first);
}

std::int64_t sound_server::recording::capture_time_us(std::int64_t frame) const {
    // Arrival of a piece = capture of its last frame + some delay >= 0; the
    // smallest such delay over all pieces fixes the line.
    const double period = us_per_frame();
    double start = std::numeric_limits<double>::max();
    for (const arrival& a : arrivals) start = std::min(start, double(a.at_us) - double(a.frames_so_far) * period);
    return static_cast<std::int64_t>(start + double(frame) * period);
}

sound_server::~sound_server() {
    if (recorder_ > 0) stop_recording();
    for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
        if (it->second == unset_marker)
            unsetenv(it->first.c_str());
        else
            setenv(it->first.c_str(), it->second.c_str(), 1);
    }
}

bool sound_server::make_runtime_dir(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "mkdtemp failed";
        return false;
    }
    runtime_dir_ = pattern;
    chmod(runtime_dir_.c_str(), 0700);
    return true;
}

std::vector<std::string> sound_server::server_environment() const {
    // No display either: nothing of the server reaches for a test's X server.
    return {"XDG_RUNTIME_DIR=" + runtime_dir_,
            "HOME=" + runtime_dir_,
            "XDG_CONFIG_HOME=" + runtime_dir_ + "/config",
            "XDG_STATE_HOME=" + runtime_dir_ + "/state",
            "XDG_DATA_HOME=" + runtime_dir_ + "/data",
            "PULSE_SERVER=",
            "DISPLAY=",
            "WAYLAND_DISPLAY="};
}

bool sound_server::wait_for_file(const std::string& path, pid_t process, int timeout_ms) const {
    for (int waited = 0; access(path.c_str(), F_OK) != 0; waited += 10) {
        if (waited >= timeout_ms || !process_alive(process)) return false;
        sleep_ms(10);
    }
    return true;
}

pid_t sound_server::spawn_logged(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const std::string log = runtime_dir_ + "/" + argv.at(0) + ".log";
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = spawn_child(argv, env, -1, fd);
    if (fd >= 0) close(fd);
    return pid;
}

std::string sound_server::why_not_running(pid_t process, const std::string& program) const {
    if (process <= 0) return program + " could not be started (fork failed)";
    // WNOWAIT: the child stays to be reaped by stop_all.
    siginfo_t info{};
    if (waitid(P_PID, process, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != process) return "";
    if (info.si_code == CLD_EXITED && info.si_status == 127) return program + " is not installed (not on PATH)";
    std::ifstream log(runtime_dir_ + "/" + program + ".log");
    std::string line;
    std::string last;
    while (std::getline(log, line))
        if (line.find_first_not_of(" \t") != std::string::npos) last = line;
    const std::string how = info.si_code == CLD_EXITED ? "exited with status " + std::to_string(info.si_status)
                                                       : "was killed by signal " + std::to_string(info.si_status);
    return program + " " + how + (last.empty() ? std::string(" without a word") : ": " + last);
}

void sound_server::became_ready(const std::string& socket, bool keep_sink_awake) {
    address_ = "unix:" + socket;
    if (!keep_sink_awake) return;
    // An idle null sink (PulseAudio's) sleeps in blocks of up to two seconds
    // and only takes a new stream's data when it next wakes, so a player that
    // starts and stops in the first seconds would wait for it. A sound card's
    // sink reschedules at once; a quiet listener on the monitor, asking for a
    // short latency, keeps the null sink doing the same. PipeWire's keeps its
    // graph running the same way.
    listener_ = spawn_child({"parec", "--device=speakers.monitor", "--raw", "--latency-msec=10"}, client_environment());
    sleep_ms(2100);  // the block the sink was already sleeping when the listener came
}

void sound_server::stop_all(std::vector<pid_t>& processes) {
    if (recorder_ > 0) stop_recording();
    end_child(listener_);
    listener_ = -1;
    for (auto it = processes.rbegin(); it != processes.rend(); ++it) end_child(*it);
    processes.clear();
    if (!runtime_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_dir_, ignored);
    }
    runtime_dir_.clear();
    address_.clear();
}

std::vector<std::string> sound_server::client_environment() const {
    return {"XDG_RUNTIME_DIR=" + runtime_dir_, "PULSE_SERVER=" + address_, "SDL_AUDIODRIVER=pulseaudio"};
}

void sound_server::use_in_this_process() {
    for (const std::string& entry : client_environment()) {
        const std::string name = entry.substr(0, entry.find('='));
        const char* old = std::getenv(name.c_str());
        saved_env_.emplace_back(name, old ? old : unset_marker);
        setenv(name.c_str(), entry.substr(name.size() + 1).c_str(), 1);
    }
}

bool sound_server::start_recording(int rate_hz, int fragment_ms) {
    if (!ok() || recorder_ > 0) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    taken_ = {};
    flowing_.store(false);
    taken_.rate_hz = rate_hz;
    const int out = dup(fds[1]);  // without close-on-exec, for the child's stdout
    recorder_ = spawn_child({"parec", "--device=speakers.monitor", "--raw", "--format=s16le", "--channels=2",
                             "--rate=" + std::to_string(rate_hz), "--latency-msec=" + std::to_string(fragment_ms)},
                            client_environment(), out);
    close(out);
    close(fds[1]);
    if (recorder_ < 0) {
        close(fds[0]);
        return false;
    }
    recorder_pipe_ = fds[0];
    reader_ = std::thread([this] {
        std::vector<char> bytes;  // a frame may arrive split across reads
        char buf[4096];
        for (;;) {
            const ssize_t n = read(recorder_pipe_, buf, sizeof buf);
            if (n <= 0) break;
            const std::int64_t at = monotonic_us();
            bytes.insert(bytes.end(), buf, buf + n);
            const std::size_t whole = bytes.size() / 4 * 4;
            const auto* s = reinterpret_cast<const std::int16_t*>(bytes.data());
            taken_.samples.insert(taken_.samples.end(), s, s + whole / 2);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole));
            taken_.arrivals.push_back({taken_.frames(), at});
            flowing_.store(true);
        }
    });
    // parec has connected once the monitor's bytes flow: the null sink
    // renders silence too, so they come within a few milliseconds.
    for (int i = 0; i < 300 && !flowing_.load() && process_alive(recorder_); ++i) sleep_ms(10);
    return flowing_.load();
}

sound_server::recording sound_server::stop_recording() {
    if (recorder_ > 0) {
        kill(recorder_, SIGTERM);  // parec flushes and exits; the pipe then closes
        waitpid(recorder_, nullptr, 0);
        recorder_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (recorder_pipe_ >= 0) close(recorder_pipe_);
    recorder_pipe_ = -1;
    return std::move(taken_);
}

}  // namespace test_support
