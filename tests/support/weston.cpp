// tests/support/weston.cpp: Xvfb, then weston (packages weston, xwayland) in it.
#include "tests/support/weston.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/sound_server.h"
#include "tests/support/x11_grab.h"
#include "tests/support/x_server.h"

namespace test_support {
namespace {

// A plain desktop whose pixels a test can tell apart: one colour behind the
// windows, no panel, nothing animated, no lock screen, no on-screen keyboard.
std::string config_text() {
    char colour[16];
    std::snprintf(colour, sizeof colour, "0xff%06x", weston_desktop::background_rgb);
    return std::string("[core]\nidle-time=0\n\n[shell]\nbackground-image=\nbackground-color=") + colour +
           "\npanel-position=none\nlocking=false\nanimation=none\nclose-animation=none\n"
           "startup-animation=none\nfocus-animation=none\n"
           // No on-screen keyboard: it would take the keys typed to a window
           // that asks for text input (SDL does by default).
           "\n[input-method]\npath=\n";
}

// Rows of the host screen below weston's window.
constexpr int outside_strip = 16;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// weston's window: the one shown window of the output's size on the host
// display. (Its title is UTF-8, which Xlib's plain name look-up does not read.)
unsigned long output_window_on(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return 0;
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                a.width == weston_desktop::output_width && a.height == weston_desktop::output_height)
                found = children[i];
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

// Gives weston's window the host's keyboard, as a person's desktop has it
// throughout. (weston puts back, on getting the keyboard, the window that had
// it when it lost it: a window clicked before that would lose it again.)
void give_keyboard(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return;
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

// Whether the desktop is drawn: weston's output is black until its shell has
// painted the background, and a window's black inside is not to be mistaken
// for it.
bool background_painted(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    bool painted = false;
    if (XImage* img = XGetImage(d, window, 4, 4, 1, 1, AllPlanes, ZPixmap)) {
        painted = (XGetPixel(img, 0, 0) & 0xffffff) == weston_desktop::background_rgb;
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return painted;
}

// Rows and columns where the window's black inside spans a good part of
// them (the pointer and the frame's shadow are black in places too).
bool find_black_inside(const rgb_image& img, area& found) {
    auto black = [&](int x, int y) {
        const auto* p = img.at(x, y);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    };
    int top = -1, bottom = -1, left = img.width, right = -1;
    for (int y = 0; y < img.height; ++y) {
        int run = 0, first = -1, last = -1;
        for (int x = 0; x < img.width; ++x) {
            if (black(x, y)) {
                if (first < 0) first = x;
                last = x;
                ++run;
            }
        }
        if (run < 300) continue;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0 || bottom - top < 200 || right - left < 300) return false;
    found = {left, top, right - left + 1, bottom - top + 1};
    return true;
}

}  // namespace

weston_desktop::weston_desktop(wayland_kind kind) : kind_(kind) {
    char name[] = "/tmp/weston-test-XXXXXX";
    if (!mkdtemp(name)) {
        error_ = "mkdtemp failed";
        return;
    }
    folder_ = name;  // mkdtemp makes it 700, as a runtime folder must be
    if (!start()) {
        error_ += " (are the weston, xwayland and xvfb packages installed?)\n" + log();
        socket_.clear();
        end_child(weston_);
        weston_ = -1;
    }
}

weston_desktop::~weston_desktop() {
    end_child(weston_);  // its clients and Xwayland go with it
    stop_x_server(xvfb_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool weston_desktop::start() {
    // The screen is taller than weston's window by a strip the pointer can
    // leave it for (see point_at).
    const std::string screen = std::to_string(output_width) + "x" + std::to_string(output_height + outside_strip);
    if (!start_x_server("Xvfb", {"-screen", "0", screen + "x24", "-nolisten", "tcp", "-noreset"}, xvfb_, host_, error_))
        return false;
    const std::string config = folder_ + "/weston.ini";
    std::ofstream(config) << config_text();
    std::vector<std::string> argv = {"weston",
                                     "--backend=x11-backend.so",
                                     "--width=" + std::to_string(output_width),
                                     "--height=" + std::to_string(output_height),
                                     "--socket=wayland-1",
                                     "--idle-time=0",
                                     "--config=" + config,
                                     "--log=" + folder_ + "/weston.log"};
    if (kind_ == wayland_kind::xwayland) argv.push_back("--xwayland");
    weston_ =
        spawn_child(argv, {"XDG_RUNTIME_DIR=" + folder_, "HOME=" + folder_, "XDG_CONFIG_HOME=" + folder_ + "/config",
                           "DISPLAY=" + host_, "WAYLAND_DISPLAY=", "WAYLAND_SOCKET="});
    const std::string socket = folder_ + "/wayland-1";
    for (int waited = 0; access(socket.c_str(), F_OK) != 0; waited += 10) {
        if (weston_ < 0 || waited >= 20000) {
            error_ = "weston did not start";
            return false;
        }
        sleep_ms(10);
    }
    // Its window on the host: the output, once weston has shown it.
    for (int waited = 0; !(output_window_ = output_window_on(host_)) && waited < 20000; waited += 20) sleep_ms(20);
    if (!output_window_) {
        error_ = "weston's output window did not show";
        return false;
    }
    for (int waited = 0; !background_painted(host_, output_window_); waited += 20) {
        if (waited >= 20000) {
            error_ = "weston did not paint its desktop";
            return false;
        }
        sleep_ms(20);
    }
    give_keyboard(host_, output_window_);
    if (kind_ == wayland_kind::xwayland) {
        // weston starts Xwayland when the first X client comes, on a display
        // it has already chosen and says in its log.
        const std::string said = "xserver listening on display ";
        for (int waited = 0; xwayland_.empty(); waited += 20) {
            const std::string text = log();
            const auto at = text.find(said);
            if (at != std::string::npos) {
                const auto end = text.find_first_of("\r\n", at);
                if (end != std::string::npos) xwayland_ = text.substr(at + said.size(), end - at - said.size());
            }
            if (xwayland_.empty() && waited >= 20000) {
                error_ = "weston did not offer an X display";
                return false;
            }
            if (xwayland_.empty()) sleep_ms(20);
        }
    }
    socket_ = socket;
    return true;
}

bool weston_desktop::find_window_inside(int timeout_ms, area& found) const {
    // The grab reads $DISPLAY: the host's, for the while.
    const char* d = std::getenv("DISPLAY");
    const std::string old_display = d ? d : "";
    setenv("DISPLAY", host_.c_str(), 1);
    rgb_image img;
    area last;
    bool ok = false;
    for (int waited = 0; !ok && waited <= timeout_ms; waited += 100) {
        const area before = last;
        if (grab_window(output_window_, img) && find_black_inside(img, last) && last.x == before.x &&
            last.y == before.y && last.width == before.width && last.height == before.height)
            ok = true;
        else
            sleep_ms(100);
    }
    if (old_display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", old_display.c_str(), 1);
    found = last;
    return ok;
}

bool weston_desktop::point_at(int x, int y) const {
    Display* d = XOpenDisplay(host_.c_str());
    if (!d) return false;
    // A warp moves the pointer as a hand would: weston sees it leave its
    // window, then come in at the spot.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, output_height + outside_strip / 2);
    XSync(d, False);
    XWarpPointer(d, None, output_window_, 0, 0, 0, 0, x, y);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

std::vector<std::string> weston_desktop::client_environment() const {
    // An absolute WAYLAND_DISPLAY needs no XDG_RUNTIME_DIR, which stays the
    // sound server's.
    if (kind_ == wayland_kind::native) return {"WAYLAND_DISPLAY=" + socket_, "SDL_VIDEODRIVER=wayland", "DISPLAY="};
    // Through XWayland, as a user who asks SDL for X gets it (the program
    // itself prefers the compositor where both are there).
    return {"WAYLAND_DISPLAY=" + socket_, "DISPLAY=" + xwayland_, "SDL_VIDEODRIVER=x11"};
}

std::string weston_desktop::log() const {
    std::ifstream in(folder_ + "/weston.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace test_support
