// platform/console.cpp: the DOS console on a terminal: raw keyboard input that
// is restored on every way out, getch/kbhit over the terminal and the window,
// textmode and delay.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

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

// The byte after a lone ESC, read to tell ESC from an escape sequence and
// kept for the next getch. Nothing else is ever read ahead: kbhit only looks,
// so that a key that is never taken stays in the terminal's input.
int held_byte = -1;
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

// Reads one byte of standard input, waiting at most timeout_ms (-1: forever).
bool read_byte(unsigned char& b, int timeout_ms) {
    if (input_ended) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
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
    return backend_key_waiting() || held_byte >= 0 || bytes_waiting();
}

void delay(int ms) {
    hand_over_picture();
    if (ms <= 0) return;
    clock_sleep_until(clock_now() + microseconds(ms) * 1000);
}

}  // namespace platform
