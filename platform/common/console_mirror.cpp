// platform/common/console_mirror.cpp: a stdio stream of our own in place of
// stdout (glibc's and musl's fopencookie) that passes every byte on to the
// old stdout and writes it onto the text screen; the window (or a browser's
// canvas) is told of each change.
#include "platform/console_mirror.h"

#include <atomic>
#include <mutex>

#include "platform/display_backend.h"

namespace platform {
namespace {

std::mutex screen_mutex;  // taken alone
text_screen screen{};
std::uint64_t screen_serial = 0;

std::FILE* plain_output = nullptr;
std::atomic<bool> output_failed{false};

void changed() { backend_text_changed(); }

// The stream's write: the text screen first (what is printed is shown even
// when no one reads standard output), then the old stdout, whose failure is
// this write's.
ssize_t mirror_write(void*, const char* bytes, std::size_t n) {
    {
        std::lock_guard lock(screen_mutex);
        text_write(screen, bytes, n);
        ++screen_serial;
    }
    changed();
    if (n > 0 && (std::fwrite(bytes, 1, n, plain_output) != n || std::fflush(plain_output) != 0)) {
        output_failed.store(true);
        return -1;
    }
    return ssize_t(n);
}

}  // namespace

bool console_mirror_start() {
    if (plain_output) return true;
    cookie_io_functions_t io{};
    io.write = mirror_write;
    std::FILE* mirror = fopencookie(nullptr, "w", io);
    if (!mirror) return false;
    {
        std::lock_guard lock(screen_mutex);
        text_clear(screen);
        ++screen_serial;
    }
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // the mirror's own buffer is the only one
    plain_output = stdout;
    stdout = mirror;
    return true;
}

bool console_mirror_on() { return plain_output != nullptr; }

std::FILE* console_plain_output() { return plain_output ? plain_output : stdout; }

void console_screen_clear() {
    {
        std::lock_guard lock(screen_mutex);
        text_clear(screen);
        ++screen_serial;
    }
    changed();
}

std::uint64_t console_screen_take(text_screen& out, std::uint64_t held_serial) {
    std::lock_guard lock(screen_mutex);
    if (screen_serial != held_serial) out = screen;
    return screen_serial;
}

bool console_output_failed() { return output_failed.load(); }

}  // namespace platform
