// tests/support/weston.h: a Wayland desktop for window tests. weston, the
// reference compositor, runs in a window of a private Xvfb with its x11
// backend, which gives it a seat (keyboard and pointer) as every real desktop
// has; its headless backend has none, and SDL does not start there. Either a
// program speaks Wayland to it natively, or (with XWayland) it talks X to the
// Xwayland server weston starts, as SDL does by default on a Wayland
// desktop. Everything lives in a runtime folder of its own and ends with the
// object (or with the test program, should that crash).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

enum class wayland_kind { native, xwayland };

// A rectangle of weston's output, in its pixels.
struct area {
    int x = 0, y = 0, width = 0, height = 0;
};

class weston_desktop {
public:
    // Starts Xvfb and weston in it; ok() tells whether both came up.
    explicit weston_desktop(wayland_kind kind);
    ~weston_desktop();
    weston_desktop(const weston_desktop&) = delete;
    weston_desktop& operator=(const weston_desktop&) = delete;

    bool ok() const { return !socket_.empty(); }
    const std::string& error() const { return error_; }
    wayland_kind kind() const { return kind_; }

    // The X display weston's own window is on: what the compositor shows is
    // read back there, and keys and clicks typed into that window go to the
    // program weston has given the focus.
    const std::string& host_display() const { return host_; }
    // weston's window on the host display (its whole output).
    unsigned long output_window() const { return output_window_; }
    static constexpr int output_width = 1280;
    static constexpr int output_height = 1024;
    // Xwayland's display (":N"), for the XWayland case; empty otherwise.
    const std::string& xwayland_display() const { return xwayland_; }
    // Puts the pointer on x, y of the output as weston sees it. weston's x11
    // backend follows the host's pointer by its steps, from where it last
    // came into weston's window, and a step cut short at an edge leaves the
    // two apart for good; so the pointer leaves the window (into a strip of
    // the host screen below it) and comes back in at the spot. False when
    // the host display cannot be reached.
    bool point_at(int x, int y) const;
    // The colour weston paints where no window is (0xRRGGBB).
    static constexpr unsigned background_rgb = 0x305080;

    // The inside of the window a program has just shown, black as a window of
    // the show starts, in weston's output: found twice in the same place, as
    // the compositor may move a window once more when its frame comes. False
    // when none showed within timeout_ms.
    bool find_window_inside(int timeout_ms, area& found) const;

    // Environment entries "NAME=value" that put a program on this desktop the
    // way the kind says: natively (SDL's Wayland driver, no X display), or
    // through XWayland (both displays, as a desktop session sets them, and
    // SDL's default choice).
    std::vector<std::string> client_environment() const;
    // weston's log, for messages when something fails.
    std::string log() const;

private:
    bool start();

    wayland_kind kind_;
    std::string folder_;
    std::string socket_;  // absolute path of the Wayland socket
    std::string host_;
    std::string xwayland_;
    std::string error_;
    pid_t xvfb_ = -1;
    pid_t weston_ = -1;
    unsigned long output_window_ = 0;
};

}  // namespace test_support
