// platform/desktop/console.cpp: the DOS console on a terminal: raw keyboard input that
// is restored on every way out and around job control, getch/kbhit over the
// terminal and the window, and textmode.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/conio.h"
#include "platform/console_mirror.h"
#include "platform/display_backend.h"
#include "platform/internal.h"
#include "platform/picture_handover.h"
#include "platform/retrace.h"

namespace platform {
namespace {

constexpr int esc = 27;
constexpr int other_key = 0;  // an arrow or function key: never ESC, as under DOS
// How long the rest of an escape sequence may lag behind its ESC byte.
constexpr int sequence_gap_ms = 25;

termios saved_modes{};
termios raw_modes{};
volatile sig_atomic_t modes_saved = 0;
bool startup_done = false;

// Signals whose default ends the process: each restores the terminal first.
// The faults are here too, so that a crash leaves a usable terminal behind.
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT, SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGXFSZ, SIGPWR, SIGSTKFLT, SIGSYS,  SIGTRAP, SIGABRT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,
};

// The byte after a lone ESC, read to tell ESC from an escape sequence and
// kept for the next getch. Nothing else is ever read ahead: kbhit only looks,
// so that a key that is never taken stays in the terminal's input.
int held_byte = -1;
bool input_ended = false;

// A process in the background may not change the terminal's modes (it
// would be stopped for trying); the job in front owns them then.
bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Everything here runs in signal handlers too: tcsetattr, tcgetpgrp and
// getpgrp are async-signal-safe.
void restore_terminal() {
    if (modes_saved && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

void apply_raw_modes() {
    if (modes_saved && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
}

void on_fatal_signal(int sig) {
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered when this handler returns: the usual exit status
}

// Ctrl+Z: the shell gets its terminal back as it lent it, and the program
// stops here, inside the handler. It goes on from here when continued.
void on_stop(int) {
    const int saved_errno = errno;
    restore_terminal();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);  // pending while this handler blocks it
    sigset_t stop{};
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until SIGCONT
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGTSTP, on_stop);
    errno = saved_errno;
}

// fg (or any SIGCONT, after a SIGSTOP too): the keys come raw again. A job
// continued in the background leaves the terminal alone until it is brought
// to the front, which continues it again.
void on_continue(int) {
    const int saved_errno = errno;
    apply_raw_modes();
    errno = saved_errno;
}

bool at_default(int sig) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    return !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
}

// Only a signal still at its default is taken over: one ignored (SIGHUP under
// nohup) stays ignored, and one handled already (a sanitizer's fault handler)
// keeps its handler.
void catch_signal(int sig, void (*handler)(int)) {
    if (!at_default(sig)) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

bool stdin_is_terminal() {
    static const bool terminal = isatty(STDIN_FILENO);
    return terminal;
}

// Reads one byte of standard input, waiting at most timeout_ms (-1: forever).
// A lost display wakes the wait (its descriptor becomes readable), so that
// the prompt does not wait for a key that can no longer change anything.
bool read_byte(unsigned char& b, int timeout_ms) {
    if (input_ended) return false;
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {backend_lost_fd(), POLLIN, 0}};
    if (poll(p, p[1].fd >= 0 ? 2 : 1, timeout_ms) <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
    const ssize_t n = read(STDIN_FILENO, &b, 1);
    if (n == 1) return true;
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_ended = true;
    return false;
}

// Whether standard input has bytes to read now, without reading them. An
// ended pipe or file has none (poll would call its end readable).
bool bytes_waiting() {
    if (input_ended) return false;
    int n = 0;
    return ioctl(STDIN_FILENO, FIONREAD, &n) == 0 && n > 0;
}

// The key that starts with the byte first. On a terminal an escape sequence
// (ESC '[' ... final byte, or ESC 'O' x) is one key that is not ESC.
int key_from(unsigned char first) {
    if (first != esc || !stdin_is_terminal()) return first;
    unsigned char intro = 0;
    if (!read_byte(intro, sequence_gap_ms)) return esc;
    if (intro != '[' && intro != 'O') {
        held_byte = intro;
        return esc;
    }
    unsigned char b = 0;
    if (intro == 'O') {
        read_byte(b, sequence_gap_ms);
        return other_key;
    }
    // Parameter and intermediate bytes run until a final byte in 0x40..0x7e.
    while (read_byte(b, sequence_gap_ms)) {
        if (b >= 0x40 && b <= 0x7e) break;
    }
    return other_key;
}

}  // namespace

void open_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open gives the lowest free number: this very one, as those below are open
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) close(null_fd);
    }
}

void console_startup() {
    if (startup_done) return;
    startup_done = true;
    open_standard_descriptors();
    // A reader of standard output that goes away (| head) makes the next
    // line fail to print, and the program ends through its own release.
    if (at_default(SIGPIPE)) std::signal(SIGPIPE, SIG_IGN);
    // Caught even when there is no terminal to restore: SDL takes over
    // SIGINT and SIGTERM when it finds them at their defaults (turning them
    // into a quit event nobody reads), and a user's Ctrl+C must still end
    // the program with the usual status.
    for (int sig : ending_signals) catch_signal(sig, on_fatal_signal);
    // No terminal to answer the prompt on: the console goes to the window
    // too, in the text mode, where its keys answer.
    if (!stdin_is_terminal()) console_mirror_start();
    if (!stdin_is_terminal() || tcgetattr(STDIN_FILENO, &saved_modes) != 0) return;
    raw_modes = saved_modes;
    raw_modes.c_lflag &= ~(ICANON | ECHO);
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;
    std::atexit(restore_terminal);
    modes_saved = 1;
    catch_signal(SIGTSTP, on_stop);
    catch_signal(SIGCONT, on_continue);
    apply_raw_modes();
}

void textmode(int mode) {
    if (mode != C80) return;
    if (console_mirror_on()) console_screen_clear();
    if (!isatty(STDOUT_FILENO)) return;
    // The terminal's own clear: never text for the text screen.
    std::fputs("\033[H\033[2J", console_plain_output());
    std::fflush(console_plain_output());
}

int getch() {
    // The console's window is on its way: its keys are to be waited for.
    if (console_mirror_on()) backend_wait_for_setup();
    for (;;) {
        if (backend_display_lost()) return esc;
        if (backend_key_waiting()) return backend_take_key();
        if (held_byte >= 0) {
            const unsigned char b = static_cast<unsigned char>(held_byte);
            held_byte = -1;
            return key_from(b);
        }
        const bool window = backend_has_window();
        // End of input answers as ESC; with a window open, its keys still may come.
        if (input_ended && !window) return esc;
        // With a window open its keys count too, so look at both in turn.
        if (input_ended) {
            poll(nullptr, 0, 10);  // a short nap between looks at the window
            continue;
        }
        unsigned char b = 0;
        if (read_byte(b, window ? 10 : -1)) return key_from(b);
    }
}

bool kbhit() {
    hand_over_picture();
    return backend_display_lost() || backend_key_waiting() || held_byte >= 0 || bytes_waiting();
}

bool display_lost(std::string& why) { return backend_display_lost(&why); }

// Straight to standard output, not through the text screen: the display is
// gone, and the thread may be inside a call to it.
void leave_at_once(const std::string& line, int status) {
    restore_terminal();
    std::fputs(line.c_str(), console_plain_output());
    std::fflush(console_plain_output());
    _exit(status);
}

void end_after_lost_display(const std::string& line) { leave_at_once(line + "\n", 1); }

}  // namespace platform
