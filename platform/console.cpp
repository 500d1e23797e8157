// platform/console.cpp: the DOS console on a terminal: raw keyboard input that
// is restored on every way out, getch/kbhit over the terminal and the window,
// textmode and delay.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/conio.h"
#include "platform/display.h"
#include "platform/internal.h"

namespace platform {
namespace {

constexpr int esc = 27;
constexpr int other_key = 0;  // an arrow or function key: never ESC, as under DOS
// How long the rest of an escape sequence may lag behind its ESC byte.
constexpr int sequence_gap_ms = 25;

termios saved_modes{};
volatile sig_atomic_t modes_saved = 0;
bool startup_done = false;

std::deque<unsigned char> typed;  // bytes read from standard input, not yet taken
bool input_ended = false;

void restore_terminal() {
    if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

void on_fatal_signal(int sig) {
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered when this handler returns: the usual exit status
}

void catch_signal(int sig) {
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;  // e.g. SIGHUP under nohup stays ignored
    struct sigaction sa{};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

bool stdin_is_terminal() {
    static const bool terminal = isatty(STDIN_FILENO);
    return terminal;
}

// Reads what standard input has, waiting at most timeout_ms (-1: forever) for
// the first byte. Returns whether anything came.
bool read_typed(int timeout_ms) {
    if (input_ended) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    unsigned char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_ended = true;
        return false;
    }
    typed.insert(typed.end(), buf, buf + n);
    return true;
}

bool next_typed_byte(unsigned char& b) {
    if (typed.empty() && !read_typed(sequence_gap_ms)) return false;
    b = typed.front();
    typed.pop_front();
    return true;
}

// One key from the typed bytes (not empty). On a terminal an escape sequence
// (ESC '[' ... final byte, or ESC 'O' x) is one key that is not ESC.
int take_typed_key() {
    const unsigned char first = typed.front();
    typed.pop_front();
    if (first != esc || !stdin_is_terminal()) return first;
    if (typed.empty()) read_typed(sequence_gap_ms);
    if (typed.empty() || (typed.front() != '[' && typed.front() != 'O')) return esc;
    const unsigned char intro = typed.front();
    typed.pop_front();
    unsigned char b = 0;
    if (intro == 'O') {
        next_typed_byte(b);
        return other_key;
    }
    // Parameter and intermediate bytes run until a final byte in 0x40..0x7e.
    while (next_typed_byte(b)) {
        if (b >= 0x40 && b <= 0x7e) break;
    }
    return other_key;
}

}  // namespace

void console_startup() {
    if (startup_done) return;
    startup_done = true;
    // Caught even when there is no terminal to restore: SDL takes over
    // SIGINT and SIGTERM when it finds them at their defaults (turning them
    // into a quit event nobody reads), and a user's Ctrl+C must still end
    // the program with the usual status.
    catch_signal(SIGINT);
    catch_signal(SIGTERM);
    catch_signal(SIGHUP);
    if (!stdin_is_terminal() || tcgetattr(STDIN_FILENO, &saved_modes) != 0) return;
    termios raw = saved_modes;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    std::atexit(restore_terminal);
    modes_saved = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void textmode(int mode) {
    if (mode != C80 || !isatty(STDOUT_FILENO)) return;
    std::fputs("\033[H\033[2J", stdout);
    std::fflush(stdout);
}

int getch() {
    for (;;) {
        if (backend_key_waiting()) return backend_take_key();
        if (!typed.empty()) return take_typed_key();
        const bool window = backend_has_window();
        // End of input answers as ESC; with a window open, its keys still may come.
        if (input_ended && !window) return esc;
        // With a window open its keys count too, so look at both in turn.
        if (input_ended) {
            poll(nullptr, 0, 10);  // a short nap between looks at the window
        } else {
            read_typed(window ? 10 : -1);
        }
    }
}

bool kbhit() {
    hand_over_picture();
    if (backend_key_waiting() || !typed.empty()) return true;
    read_typed(0);
    return !typed.empty();
}

void delay(int ms) {
    hand_over_picture();
    if (ms <= 0) return;
    clock_sleep_until(clock_now() + microseconds(ms) * 1000);
}

}  // namespace platform
