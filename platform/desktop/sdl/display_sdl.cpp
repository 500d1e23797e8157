// platform/desktop/sdl/display_sdl.cpp: the window, on a thread of its own. The thread
// starts when the display is first asked about (the player's refresh-rate
// measurement, before the prompt) and makes the costly part ready at once,
// hidden: SDL video, the window, the renderer and its GL context. The mode
// switch then only shows it. Shown, the thread presents the newest handed-over
// picture at the monitor's pace: a vsync'd present where the desktop reports a
// refresh rate and a GPU draws, otherwise (our own scaling on the CPU, into
// the X window's image or, on Wayland, into buffers of our own) each new
// picture as soon as it comes. It never
// touches the retrace cycle, so a slow or blocked present moves no retrace.
// Keys and the window's close button come back through a small queue.
// Where the console is shown in the window (no terminal), the window shows
// its text screen at once instead of waiting hidden, and again after the show. The
// thread sleeps until the desktop sends an event or the main thread wakes it
// (a new picture, show, stop): nothing wakes it on a timer to look.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console_mirror.h"
#include "platform/display_backend.h"
#include "platform/desktop/sdl/display_lost.h"
#include "platform/desktop/sdl/present_report.h"
#include "platform/desktop/sdl/wayland_shm.h"
#include "platform/internal.h"
#include "platform/picture_handover.h"
#include "platform/desktop/quiet.h"
#include "platform/retrace.h"
#include "platform/desktop/sdl/window.h"
#include "platform/desktop/sdl/window_keys.h"

namespace platform {
namespace {

constexpr const char* window_title = "Doridaduzadi";
constexpr int start_w = 960;  // 3x, at 4:3
constexpr int start_h = 720;
// The window's thread sleeps until an event or a wake comes; this only bounds
// the sleep, should a wake ever be lost. Without a wake of its own (SDL out of
// event types) it looks for pictures as often as it used to.
constexpr int longest_sleep_ms = 1000;
constexpr int sleep_without_wakes_ms = 10;

// Where the window's thread has got to. It moves down the list, and a new
// thread starts again at the top.
enum class window_phase {
    starting,    // SDL video is being started
    making,      // SDL video is up: the window is being made, hidden
    ready,       // made and hidden, its first frame drawn unseen
    text_shown,  // on the screen with the console's text screen
    shown,       // on the screen with the show, its first frame presented
    closing,     // asked to stop: the window and SDL video go
    ended,       // the thread is done after a stop, or there is none
    no_video,    // the thread is done: SDL video could not start
    no_window,   // the thread is done: SDL video started, the window could not be made
};

bool thread_ended(window_phase p) { return p >= window_phase::ended; }

// The lock order, here and in display_lost.cpp. A thread holding one of
// these takes only those further down:
//   wake_mutex    a wake pushed to SDL: a display found lost on the way is
//                 reported under window_mutex, so it is never taken with
//                 window_mutex held
//   window_mutex  the phase and the requests (display_lost.cpp wakes the
//                 waiters under it)
//   lost_mutex    why the display was lost (display_lost.cpp)
// key_mutex is taken alone.

// --- between the main thread and the window's thread, under window_mutex ---
std::mutex window_mutex;
std::condition_variable window_cv;
std::thread window_thread;
// Written under window_mutex, read by anyone: the window's thread and the
// main thread's waits under the lock, whoever asks whether a window is
// open without it.
std::atomic<window_phase> phase{window_phase::ended};
// What the main thread asks for: ready (made, hidden), text_shown, shown, or
// ended (stop).
window_phase asked = window_phase::ready;
std::string window_error;      // why video or the window failed
bool picture_waiting = false;  // handed over since the thread last looked
bool text_waiting = false;     // the text screen changed since the thread last looked
// The console is shown in the window, in the text mode, whenever no
// graphics mode is set: the program's lines go to the text screen
// (console_mirror.h), as where there is no terminal to answer the prompt on.
std::atomic<bool> console_window{false};
bool exit_hook_set = false;

// The window's thread: the next phase, for whoever waits on it.
void move_to(window_phase p) {
    {
        std::lock_guard lock(window_mutex);
        phase.store(p);
    }
    window_cv.notify_all();
}

// While the thread waits (SDL video is up), a wake reaches it one of two
// ways. On X it sleeps in poll() on the X connection and an eventfd of ours:
// a wake is one write to that, with no trip through the X server. Elsewhere
// (Wayland) it sleeps in SDL's event wait, and a pushed event of type
// wake_event wakes it.
// Held while a wake is sent and while wakes are switched on or off, never
// together with window_mutex: SDL's wake goes through the display, and a
// display that has gone away is reported, under window_mutex, on the thread
// that pushed (display_lost.cpp).
std::mutex wake_mutex;
bool takes_wakes = false;
Uint32 wake_event = 0;
int wake_fd = -1;  // the eventfd, on X only
int x_fd = -1;     // the X connection, on X only

// --- keys from the window ---
std::mutex key_mutex;
std::deque<int> window_keys;
bool window_closed = false;                      // the close button: one key, ESC
std::atomic<std::int64_t> present_wait{0};       // microseconds, for the look-ahead
constexpr std::int64_t present_draw_us = 7'000;  // GL's drawing, before any picture was timed

// --- the window's thread's own ---
window_state w;
bool video_up = false;

void silence_sdl_log(void*, int, SDL_LogPriority, const char*) {}

bool driver_asked_for(const char* driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && SDL_strcasestr(asked, driver) != nullptr;
}

// Why SDL found no display, in the user's terms: the variables that name one.
std::string no_display_reason(const std::string& detail) {
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) named += (named.empty() ? "" : " and ") + std::string(name) + "=" + value;
    }
    if (named.empty()) return "no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return "no display to open a window on: " + named + " cannot be reached (" + detail + ")";
}

// On a Wayland desktop the window goes to the compositor itself, not through
// XWayland (SDL 2's own choice where the compositor draws no title bars):
// only then does the compositor say when each frame reached the screen, so
// that the flashes land on their beat. Under XWayland an X window learns
// only XWayland's own guess, made on a timer of its own. SDL_VIDEODRIVER,
// where the user set it, still decides; X stays the way where Wayland fails.
void prefer_wayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
}

// Initialises SDL video on the window's thread. SDL's stand-ins for a missing
// display (dummy, offscreen) count as no display unless the user asked for
// them. From here on a display that goes away is noticed (display_lost.cpp).
bool video_init(std::string& error) {
    lost_display_watch(window_mutex, window_cv);
    SDL_LogSetOutputFunction(silence_sdl_log, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the console restores the terminal on signals
    prefer_wayland();
    quiet_stderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = no_display_reason(SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* stand_in : {"dummy", "offscreen"}) {
        if (driver && SDL_strcasecmp(driver, stand_in) == 0 && !driver_asked_for(stand_in)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            error = no_display_reason(std::string("only SDL's ") + driver + " video");
            return false;
        }
    }
    video_up = true;
    return true;
}

int desktop_refresh_mhz() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) return 0;
    return mode.refresh_rate * 1000;
}

// The largest 4:3 size up to 960x720 that fits the desktop.
void first_window_size(int& width, int& height) {
    width = start_w;
    height = start_h;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    while (width > 320 && (width > usable.w || height > usable.h)) {
        width -= 4;
        height -= 3;
    }
}

void destroy_window() {
    w.plan = scale_plan{};
    drop_text_textures(w);
    if (w.enlarged) SDL_DestroyTexture(w.enlarged);
    if (w.source) SDL_DestroyTexture(w.source);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) present_report_note(w.latency);
    present_report_close();
    shm_close();
    lost_display_window(nullptr);
    if (w.window) SDL_DestroyWindow(w.window);
    w.enlarged = w.source = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
    w.enlarged_w = w.enlarged_h = 0;
    if (video_up) {
        quiet_stderr quiet;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_up = false;
    }
}

// The look-ahead's part for the window: the recent pictures' way to the
// screen, as the display reports it (present_report.h), or else to the
// present's return. Our own scaling has put a picture on the screen when its
// present returns; a vsync'd swap may return as soon as it is queued, and the
// picture then waits for the next refresh: half a period on average.
void publish_present_wait() {
    const bool reported = present_report_measure() == present_measure::display_report;
    const std::int64_t flip_wait = w.vsync && !reported ? 500'000'000LL / w.monitor_mhz : 0;
    present_wait.store(latency_median(w.latency, w.latency_guess) + flip_wait);
}

// Whether the renderer draws on the CPU: SDL's own software renderer, or GL
// from one of Mesa's software rasterisers (a machine without a GPU). These
// take 8-10 ms a frame at 960x720 for what our scaler does in well under one,
// so their pictures reach the screen late and at uneven times, whatever
// vsync they offer: the flashes then stray from the beat.
bool drawn_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (SDL_strncmp(info.name, "opengl", 6) != 0) return false;  // opengl, opengles2
    using get_string_fn = const unsigned char* (*)(unsigned);
    constexpr unsigned gl_renderer = 0x1F01;
    // The renderer's context is current on this thread once it is made.
    const auto get_string = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = get_string ? reinterpret_cast<const char*>(get_string(gl_renderer)) : nullptr;
    if (!name) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (SDL_strstr(name, software)) return true;
    return false;
}

void drop_renderer() {
    drop_text_textures(w);
    if (w.source) SDL_DestroyTexture(w.source);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    w.source = nullptr;
    w.renderer = nullptr;
}

bool on_wayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcasecmp(driver, "wayland") == 0;
}

// The window, hidden, at the largest 4:3 size up to 960x720 the desktop has
// room for; GL comes with a renderer, if one is made.
bool make_window(std::string& error) {
    int width = 0;
    int height = 0;
    first_window_size(width, height);
    w.window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!w.window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    lost_display_window(w.window);
    return true;
}

// The CPU's way on Wayland: our buffers in shared memory on the window's
// surface (wayland_shm.h). A renderer tried first has made the window a GL
// one, whose surface EGL would fill: a new window, without GL, takes them.
bool prepare_shm(std::string& error) {
    if (SDL_GetWindowFlags(w.window) & SDL_WINDOW_OPENGL) {
        lost_display_window(nullptr);
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
        if (!make_window(error)) return false;
    }
    if (!shm_open(w.window)) {
        error = "cannot draw in the window: the compositor offers no shared memory";
        return false;
    }
    return true;
}

// The CPU's way: we scale straight into the window surface, which is to be
// the plain X image in shared memory; on Wayland, into buffers of our own.
bool prepare_cpu_scaling(std::string& error) {
    if (on_wayland()) return prepare_shm(error);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(w.window)) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Under Wayland a compositor never shows a torn picture, and SDL's vsync
// there is its own wait for the compositor's frame callback, up to ten
// monitor periods: a window that has just been shown has none coming, so its
// first presents stall and the mode switch with them, long enough for the
// show's first rows to pass unseen. The window's thread paces itself anyway.
bool vsync_wanted_from_sdl() { return w.vsync && !on_wayland(); }

bool prepare_renderer(std::string& error) {
    const Uint32 flags = SDL_RENDERER_TARGETTEXTURE | (vsync_wanted_from_sdl() ? SDL_RENDERER_PRESENTVSYNC : 0);
    w.renderer = SDL_CreateRenderer(w.window, -1, flags);
    if (w.renderer) {
        w.source =
            SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_w, screen_h);
    }
    if (!w.source) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(w.source, SDL_ScaleModeNearest);
    return true;
}

// The window, hidden, with what it draws with.
bool create_window(std::string& error) {
    quiet_stderr quiet;
    w.monitor_mhz = desktop_refresh_mhz();
    // Present in step with the monitor only where the desktop tells us its
    // rate: under Xvfb vsync'd presents run at some unrelated pace.
    w.vsync = w.monitor_mhz > 0;
    SDL_ShowCursor(SDL_DISABLE);  // nothing over the picture
    if (!make_window(error)) return false;
    w.shown.serial = 0;
    w.dirty = true;
    // Without vsync nothing is gained from a GPU renderer (under Xvfb it is
    // Mesa drawing on the CPU), nor from one that draws in software anyway:
    // we scale on the CPU. A user's SDL_RENDER_DRIVER still picks a renderer.
    const bool renderer_asked = std::getenv("SDL_RENDER_DRIVER") != nullptr;
    w.cpu_scaling = !w.vsync && !renderer_asked;
    if (!w.cpu_scaling) {
        if (!prepare_renderer(error)) return false;
        if (!renderer_asked && drawn_in_software(w.renderer)) {
            drop_renderer();
            if (prepare_cpu_scaling(error)) {
                w.vsync = false;
                w.cpu_scaling = true;
            } else if (!prepare_renderer(error)) {  // nothing to scale into: the renderer after all
                return false;
            }
        }
    } else if (!prepare_cpu_scaling(error)) {
        return false;
    }
    // Until pictures have been timed on their way to the screen: GL's drawing
    // takes a few milliseconds, our own scaling well under one.
    latency_forget(w.latency);
    present_report_open(w.window);
    w.latency_guess = w.vsync ? present_draw_us : 0;
    publish_present_wait();
    // The first frame drawn costs most (textures made, GL's shaders compiled,
    // scaling planned): draw it now, hidden, so that showing the window costs
    // no more than any other frame.
    upload_picture(w);
    draw_frame(w);
    return true;
}

void push_key(int key) {
    std::lock_guard lock(key_mutex);
    window_keys.push_back(key);
}

void handle_event(const SDL_Event& e) {
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        lost_display_check(w.window);  // a compositor that went away says the same
        std::lock_guard lock(key_mutex);
        window_closed = true;
        return;
    }
    if (e.type == SDL_WINDOWEVENT) {
        w.dirty = true;  // exposed, resized, shown again: draw it anew
        return;
    }
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    const SDL_Keycode sym = e.key.keysym.sym;
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
        const bool full = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    const int key = dos_key(sym);
    if (key >= 0) push_key(key);
}

// Shows whatever is newest: a new picture, or the same again after the
// window was exposed or resized. A vsync'd present that returns at once (a
// hidden or minimised window on some desktops) is held to half the monitor's
// period, so the thread never spins.
void present_newest() {
    using steady = std::chrono::steady_clock;
    if (present_report_collect(w.latency) > 0) publish_present_wait();
    const bool new_picture = picture_take_newest(w.shown);
    if (new_picture) {
        upload_picture(w);
        w.dirty = true;
    }
    if (!w.dirty) return;
    if (w.vsync) std::this_thread::sleep_until(w.last_present + std::chrono::microseconds(500'000'000 / w.monitor_mhz));
    // Once the window is up, each new picture tells how long its way to the
    // screen takes: by the display's report where it gives one, else by the
    // present's return.
    const bool timed = new_picture && phase.load() == window_phase::shown;
    if (timed) present_report_ask(w.shown.handed_at);
    draw_frame(w);
    w.last_present = steady::now();
    w.dirty = false;
    if (timed && present_report_measure() == present_measure::present_return) {
        latency_add(w.latency, clock_now() - w.shown.handed_at);
        publish_present_wait();
    }
}

std::int64_t steady_us() {
    using namespace std::chrono;
    return duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The console's text screen, when it or the cursor changed or the window
// must be drawn again.
void present_text() {
    if (!take_text(w, steady_us()) && !w.dirty) return;
    draw_text_frame(w);
    w.dirty = false;
}

// How long the thread may sleep: with the text screen shown, until the
// cursor's next blink.
int sleep_limit_ms(int longest_ms) {
    if (phase.load() != window_phase::text_shown) return longest_ms;
    const std::int64_t ms = (text_cursor_next_change(steady_us()) + 999) / 1000;
    return int(std::clamp<std::int64_t>(ms, 1, longest_ms));
}

// Called without window_mutex, after a request or a picture for the window's
// thread: wakes it from its wait for events. SDL's wake goes through the
// display; once that is gone the window's thread wakes no more anyway.
void wake_window_thread() {
    std::lock_guard lock(wake_mutex);
    if (!takes_wakes) return;
    if (wake_fd >= 0) {
        const std::uint64_t one = 1;
        if (write(wake_fd, &one, sizeof one) < 0) {
            // the count is full: the thread has wakes waiting anyway
        }
        return;
    }
    if (lost_display_thread_stuck() || backend_display_lost()) return;
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
}

// The X connection under the window, or -1 where it is not on X.
int x_connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

// Wakes on, by the eventfd beside the X connection where the window is on X,
// else by SDL's events; or off, the eventfd gone.
void set_taking_wakes(bool on) {
    std::lock_guard lock(wake_mutex);
    if (on) {
        x_fd = x_connection(w.window);
        if (x_fd >= 0) wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    } else if (wake_fd >= 0) {
        close(wake_fd);
        wake_fd = -1;
    }
    takes_wakes = on && (wake_fd >= 0 || wake_event != 0);
}

// Handles every event waiting; SDL reads the X connection dry for them.
void handle_waiting_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type != wake_event) handle_event(e);
}

// Sleeps until the desktop sends an event or a wake comes, then handles
// every event waiting. Called by the window's thread only, so wake_fd and
// x_fd, which only it changes, are read without the lock.
void wait_for_events() {
    if (wake_fd < 0) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, sleep_limit_ms(wake_event ? longest_sleep_ms : sleep_without_wakes_ms))) return;
        if (e.type != wake_event) handle_event(e);
        handle_waiting_events();
        return;
    }
    // Drawing waits for the X server's replies, and Xlib keeps what came
    // with them: those events are read now, as poll() cannot see them. One
    // of them may ask for the shown window to be drawn again. (A window made
    // ready stays unshown, and asks nothing, however dirty.)
    handle_waiting_events();
    if (w.dirty && (phase.load() == window_phase::shown || phase.load() == window_phase::text_shown)) return;
    pollfd ends[2] = {{x_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (poll(ends, 2, sleep_limit_ms(longest_sleep_ms)) <= 0) return;
    std::uint64_t wakes = 0;
    if ((ends[1].revents & POLLIN) && read(wake_fd, &wakes, sizeof wakes) < 0) {
        // already read: nothing waits
    }
    // A wake alone brought nothing from the X server: SDL need not look.
    if (ends[0].revents) handle_waiting_events();
}

// The window with the show's picture (shown), or with the console's text
// screen (text_shown: from the start, and again after the show).
void show_window(window_phase as) {
    {
        quiet_stderr quiet;
        SDL_ShowWindow(w.window);
    }
    w.dirty = true;
    if (as == window_phase::text_shown)
        present_text();
    else
        present_newest();
    move_to(as);
}

// Shown or hidden, until asked to stop: shows what is asked for, then sleeps
// until an event, a new picture or a request comes. A request made while it
// is busy leaves a wake in SDL's queue, so it is never slept through.
void run_window() {
    wake_event = SDL_RegisterEvents(1);
    if (wake_event == Uint32(-1)) wake_event = 0;
    set_taking_wakes(true);
    for (;;) {
        window_phase wanted = window_phase::ready;
        {
            std::lock_guard lock(window_mutex);
            if (asked == window_phase::ended) break;
            picture_waiting = false;
            text_waiting = false;
            wanted = asked;
        }
        const window_phase now = phase.load();
        if (wanted == window_phase::text_shown) {
            if (now == window_phase::text_shown) {
                present_text();
            } else {
                show_window(window_phase::text_shown);
            }
        } else if (now == window_phase::shown) {
            present_newest();
        } else if (wanted == window_phase::shown) {
            show_window(window_phase::shown);
        }
        wait_for_events();
    }
    set_taking_wakes(false);  // SDL video goes next: nobody may push to it
}

// The thread's own steps: SDL video, the window made ready, then shown and
// presenting until asked to stop. A step that fails ends the thread with the
// reason in window_error.
window_phase make_ready_and_run() {
    std::string error;
    if (!video_init(error)) {
        std::lock_guard lock(window_mutex);
        window_error = error;
        return window_phase::no_video;
    }
    move_to(window_phase::making);
    if (!create_window(error)) {
        std::lock_guard lock(window_mutex);
        window_error = error;
        return window_phase::no_window;
    }
    move_to(window_phase::ready);  // the console's window is shown at once, by run_window
    run_window();
    move_to(window_phase::closing);
    return window_phase::ended;
}

void window_thread_main() {
    pthread_setname_np(pthread_self(), "window");  // for top, perf and a debugger
    const window_phase end = make_ready_and_run();
    destroy_window();
    move_to(end);
}

// Ends the window's thread and waits for it; the window goes with it.
// Called with window_mutex held through lock. A thread stuck on a lost
// display is left to end with the process, and so is the thread itself when
// a library ends the process from it.
void stop_window_thread(std::unique_lock<std::mutex>& lock) {
    if (!window_thread.joinable()) return;
    if (window_thread.get_id() == std::this_thread::get_id()) {
        window_thread.detach();
        return;
    }
    asked = window_phase::ended;
    lock.unlock();
    wake_window_thread();
    lock.lock();
    window_cv.notify_all();
    // The display may go while the thread winds up: then it never ends.
    window_cv.wait(lock, [] { return thread_ended(phase.load()) || lost_display_thread_stuck(); });
    if (lost_display_thread_stuck()) {
        window_thread.detach();
        return;
    }
    lock.unlock();
    window_thread.join();
    lock.lock();
}

// How long the console's window stays after the program's last line.
constexpr auto linger_time = std::chrono::seconds(5);

// On the way out, the console's window stays with the last line on it, as
// that line stayed on a DOS screen, until a key, the close button, or a few
// seconds. Not after the window was closed, nor once nobody reads the
// output (| head), nor without a display.
void linger_on_text() {
    if (!console_window || console_output_failed()) return;
    {
        std::unique_lock lock(window_mutex);
        if (!window_thread.joinable() || window_thread.get_id() == std::this_thread::get_id()) return;
        // A failure at start-up may come before the window is up.
        window_cv.wait(lock, [] {
            const window_phase p = phase.load();
            return p == window_phase::text_shown || p == window_phase::shown || thread_ended(p) ||
                   backend_display_lost();
        });
        if (phase.load() != window_phase::text_shown || backend_display_lost()) return;
    }
    {
        std::lock_guard lock(key_mutex);
        if (window_closed) return;
        window_keys.clear();  // the key that ended the show answers nothing here
    }
    const auto until = std::chrono::steady_clock::now() + linger_time;
    while (std::chrono::steady_clock::now() < until && !backend_key_waiting() && !backend_display_lost())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Starts the window's thread unless it runs. One that gave up (no display)
// is started again: a display may have come since.
void start_window_thread(std::unique_lock<std::mutex>& lock) {
    if (window_thread.joinable() && !thread_ended(phase.load())) return;
    stop_window_thread(lock);
    phase.store(window_phase::starting);
    console_window = console_mirror_on();
    asked = console_window ? window_phase::text_shown : window_phase::ready;
    picture_waiting = false;
    text_waiting = false;
    window_error.clear();
    window_thread = std::thread(window_thread_main);
    if (!exit_hook_set) {
        exit_hook_set = true;
        // A program may end with the window still made ready (ESC at the
        // prompt) or open: it goes, and never shows, before the process ends.
        // The console's window first stays a while with the last line.
        std::atexit([] {
            linger_on_text();
            std::unique_lock l(window_mutex);
            stop_window_thread(l);
        });
    }
}

// Main thread, under the window's lock: asks the window's thread to show
// the picture (shown) or the text screen (text_shown) and waits until it
// has, or has ended, or the display went away. The wake goes out with the
// lock let go: a wake takes a lock of its own that comes before this one.
void ask_and_wait(std::unique_lock<std::mutex>& lock, window_phase target) {
    asked = target;
    lock.unlock();
    wake_window_thread();
    lock.lock();
    window_cv.notify_all();
    window_cv.wait(lock, [target] {
        const window_phase p = phase.load();
        return p == target || thread_ended(p) || backend_display_lost();
    });
}

}  // namespace

int display_refresh_mhz() {
    std::unique_lock lock(window_mutex);
    start_window_thread(lock);
    window_cv.wait(lock, [] { return phase.load() != window_phase::starting || backend_display_lost(); });
    const window_phase p = phase.load();
    return p != window_phase::starting && p != window_phase::no_video ? vga_refresh_mhz : 0;
}

void backend_wait_for_setup() {
    std::unique_lock lock(window_mutex);
    if (!window_thread.joinable()) return;
    // A failed set-up still takes SDL video down: wait for the thread's end then.
    window_cv.wait(lock, [] {
        const window_phase p = phase.load();
        return p == window_phase::ready || p == window_phase::text_shown || p == window_phase::shown ||
               thread_ended(p) || backend_display_lost();
    });
}

bool backend_open(std::string& error) {
    {
        std::lock_guard lock(key_mutex);
        window_keys.clear();
        window_closed = false;
    }
    hand_over_picture();  // the mode's black screen is the first frame
    std::unique_lock lock(window_mutex);
    start_window_thread(lock);
    window_cv.wait(lock, [] {
        const window_phase p = phase.load();
        return (p != window_phase::starting && p != window_phase::making) || backend_display_lost();
    });
    if (backend_display_lost(&error)) {
        stop_window_thread(lock);
        return false;
    }
    if (phase.load() == window_phase::no_video || phase.load() == window_phase::no_window) {
        error = window_error;
        stop_window_thread(lock);
        return false;
    }
    ask_and_wait(lock, window_phase::shown);
    const bool shown = phase.load() == window_phase::shown;
    if (!shown && backend_display_lost(&error)) return false;
    if (!shown) error = window_error.empty() ? "the window closed before it was shown" : window_error;
    return shown;
}

void backend_close() {
    std::unique_lock lock(window_mutex);
    const bool to_text = console_window && window_thread.joinable() && !thread_ended(phase.load()) &&
                         !backend_display_lost() && !lost_display_thread_stuck();
    if (!to_text) {
        stop_window_thread(lock);
        return;
    }
    // Back to the text mode: the same window shows the console again.
    ask_and_wait(lock, window_phase::text_shown);
}

void backend_picture_ready() {
    {
        std::lock_guard lock(window_mutex);
        // One wake per picture the thread has not yet looked for: pictures
        // handed over while it presents are found when it looks again.
        if (picture_waiting) return;
        picture_waiting = true;
    }
    wake_window_thread();
}

void backend_text_changed() {
    {
        std::lock_guard lock(window_mutex);
        if (!console_window || text_waiting) return;
        text_waiting = true;
    }
    wake_window_thread();
}

std::int64_t backend_present_wait_us() { return present_wait.load(); }

bool backend_has_window() {
    const window_phase p = phase.load();
    // The console's window counts from when it is made: it shows at once.
    return p == window_phase::shown || p == window_phase::text_shown ||
           (console_window.load() && p == window_phase::ready);
}

bool backend_key_waiting() {
    std::lock_guard lock(key_mutex);
    return window_closed || !window_keys.empty();
}

int backend_take_key() {
    std::lock_guard lock(key_mutex);
    if (!window_keys.empty()) {
        const int key = window_keys.front();
        window_keys.pop_front();
        return key;
    }
    if (window_closed) {
        window_closed = false;
        return 27;
    }
    return -1;
}

}  // namespace platform
