// platform/desktop/sdl/display_lost.cpp: a display that goes away under the window. Xlib
// learns of it inside whatever call the window's thread was making, and by
// default calls exit() right there: the program's exit would then run on the
// window's thread, which the exit waits for. Instead the thread that finds
// the connection broken says so and stays where it is (nothing more can be
// done with that connection), and the main thread, woken, ends the program.
#include "platform/desktop/sdl/display_lost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <wayland-client-core.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/display_backend.h"
#include "platform/internal.h"

namespace platform {
namespace {

std::mutex lost_mutex;
std::string lost_why;  // under lost_mutex
std::atomic<bool> lost{false};
std::atomic<std::mutex*> waiters_mutex{nullptr};
std::atomic<std::condition_variable*> waiters{nullptr};
std::atomic<bool> stuck{false};
std::atomic<std::thread::id> window_thread_id{};  // the thread that watches
std::atomic<unsigned long> window_id{0};          // the window's X id, once made
std::atomic<int> lost_read_end{-1};               // readable once the display is lost
std::atomic<int> lost_write_end{-1};
std::once_flag prepared;

// The flag is raised and the waiters woken under the waiters' own lock: the
// main thread, which may end the process as soon as it sees the flag, waits
// for that lock on its way out (the window's exit hook) before the lock and
// the condition go with the process.
void note_lost(const std::string& why) {
    {
        std::lock_guard lock(lost_mutex);
        if (!lost_why.empty()) return;
        lost_why = why;
    }
    if (std::mutex* m = waiters_mutex.load()) {
        std::lock_guard lock(*m);
        lost.store(true);
        waiters.load()->notify_all();
    } else {
        lost.store(true);
    }
    const char byte = 1;
    const int fd = lost_write_end.load();
    if (fd >= 0 && write(fd, &byte, 1) < 0) {
        // full: it is readable already
    }
}

[[noreturn]] void stay_here() {
    for (;;) pause();
}

// An X error about the window itself: another client destroyed it. SDL may
// be waiting for an event of that window that will never come (its map, when
// it is shown), so this thread stays here, as for a broken connection. Other
// errors are let pass: Xlib's own answer would be exit() on this thread.
int on_x_error(Display*, XErrorEvent* error) {
    const unsigned long ours = window_id.load();
    if (ours == 0 || error->resourceid != ours || (error->error_code != BadWindow && error->error_code != BadDrawable))
        return 0;
    if (std::this_thread::get_id() != window_thread_id.load()) {
        // Another thread's call about the window (a wake for the window's
        // thread sent through SDL, where it has no eventfd): it has nothing to wait for, so it goes on, and the main
        // thread ends the program as below.
        note_lost("the window was destroyed from outside");
        return 0;
    }
    stuck.store(true);
    note_lost("the window was destroyed from outside");
    stay_here();
}

// Xlib's fatal I/O error: the connection is gone. Never returns, so Xlib
// never goes on to its exit().
int on_connection_broken(Display* display) {
    const char* name = display ? DisplayString(display) : nullptr;
    const std::string why =
        std::string("the connection to the X server") + (name && *name ? std::string(" ") + name : "") + " broke";
    if (std::this_thread::get_id() != window_thread_id.load()) {
        // Another thread met it first (a wake for the window's thread sent
        // through SDL goes through the display). It cannot go back into Xlib, and parked it
        // would hold up the release that waits for it: the program leaves
        // from here, the terminal restored, with the same line and status.
        leave_at_once("The display was lost: " + why + ".\n", 1);
    }
    stuck.store(true);  // before anyone hears of it and waits for this thread
    note_lost(why);
    stay_here();
}

// What Xlib calls after whichever I/O error handler there is returns, for
// this one connection: another library may yet put in a handler of its own.
void on_connection_exit(Display* display, void*) { on_connection_broken(display); }

}  // namespace

void lost_display_watch(std::mutex& mutex, std::condition_variable& cv) {
    window_thread_id.store(std::this_thread::get_id());
    waiters.store(&cv);
    waiters_mutex.store(&mutex);
    std::call_once(prepared, [] {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            lost_write_end.store(ends[1]);
            lost_read_end.store(ends[0]);
        }
        // One handler each for the whole process: the window's is its only
        // connection. SDL chains its own error handler to the one it finds.
        XSetIOErrorHandler(on_connection_broken);
        XSetErrorHandler(on_x_error);
    });
}

void lost_display_window(SDL_Window* window) {
    window_id.store(0);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    window_id.store(info.info.x11.window);
    XSetIOErrorExitHandler(info.info.x11.display, on_connection_exit, nullptr);
}

bool lost_display_thread_stuck() { return stuck.load(); }

void lost_display_check(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    if (wl_display_get_error(info.info.wl.display) == 0) return;
    stuck.store(true);
    const char* name = std::getenv("WAYLAND_DISPLAY");
    note_lost(std::string("the connection to the Wayland compositor") + (name && *name ? std::string(" ") + name : "") +
              " broke");
    stay_here();
}

bool backend_display_lost(std::string* why) {
    if (!lost.load()) return false;
    if (why) {
        std::lock_guard lock(lost_mutex);
        *why = lost_why;
    }
    return true;
}

int backend_lost_fd() { return lost_read_end.load(); }

}  // namespace platform
