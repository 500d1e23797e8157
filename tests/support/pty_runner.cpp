// tests/support/pty_runner.cpp: forkpty and friends.
#include "tests/support/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace test_support {

pty_process::pty_process(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& env) {
    winsize size{25, 80, 0, 0};
    // forkpty gives the child the terminal as its controlling terminal and standard streams, and
    // puts the master side in master_; on failure pid_ is -1 and started() reports false.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        // putenv keeps pointers into env's strings, which stay alive in the child until execv
        // copies the environment.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path; 127 on failure and 126 on a bad
        // dir mirror a shell's codes.
        execv(args[0], args.data());
        _exit(127);
    }
    // O_NOCTTY keeps this test process from taking the terminal as its own, and O_CLOEXEC keeps
    // the descriptor out of later children.
    if (pid_ > 0) slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

pty_process::~pty_process() {
    // status_ still -1 means wait_exit never reaped the program, so kill and reap it here to leave
    // no zombie.
    if (pid_ > 0 && status_ == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

void pty_process::write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        // A failed or zero-length write ends the call silently, dropping the rest of bytes.
        if (n <= 0) return;
        done += n;
    }
}

void pty_process::read_some(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    // A zero timeout makes this a non-blocking check, as wait_exit uses it.
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0)
        output_.append(buf, n);
    else if (timeout_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // closed: no spin
}

bool pty_process::wait_for_output(const std::string& text, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Searches all output kept so far, so text read before this call counts at once.
    while (output_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Waits at most 100 ms per read so the deadline is rechecked: with 250 ms left, reads wait
        // 100, 100, then 50.
        read_some(int(std::min<long>(left.count(), 100)));
    }
    return true;
}

int pty_process::wait_exit(int timeout_ms) {
    // Once reaped, the status is cached, because a second waitpid on the pid would fail.
    if (status_ != -1) return status_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The process's descriptor becomes readable at its exit, so the wait ends
    // then and not at the next turn of a polling loop.
    const int exit_fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            read_some(0);  // what it printed last
            if (exit_fd >= 0) close(exit_fd);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end) break;
        // Keep the terminal drained so the program never blocks writing.
        pollfd p[2] = {{master_, POLLIN, 0}, {exit_fd, POLLIN, 0}};
        // Without a pidfd only the master is polled, and the 20 ms timeout paces the loop.
        if (poll(p, exit_fd >= 0 ? 2 : 1, 20) > 0 && (p[0].revents & POLLIN)) read_some(0);
    }
    if (exit_fd >= 0) close(exit_fd);
    // The program still runs and status_ stays -1, so signal() and the destructor still act on it.
    return -1;
}

void pty_process::signal(int sig) {
    if (pid_ > 0 && status_ == -1) kill(pid_, sig);
}

termios pty_process::modes() const {
    termios t{};
    tcgetattr(slave_ >= 0 ? slave_ : master_, &t);
    return t;
}

std::string pty_process::unread_input(int timeout_ms) {
    std::string got;
    if (slave_ < 0) return got;
    pollfd p{slave_, POLLIN, 0};
    // Waits timeout_ms only for the first bytes, then drains with no wait until nothing is left.
    while (poll(&p, 1, got.empty() ? timeout_ms : 0) > 0) {
        char buf[256];
        const ssize_t n = read(slave_, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, n);
    }
    return got;
}

std::string lines_of(const pty_process& p) {
    std::string out;
    // Every CR is dropped, even one without an LF after it: "a\rb" becomes "ab".
    for (char c : p.output())
        if (c != '\r') out += c;
    return out;
}

}  // namespace test_support
