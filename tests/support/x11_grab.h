// tests/support/x11_grab.h: what a window really shows, read back from the X
// server (XGetImage), and a window manager's resize for windows under Xvfb.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom

    const std::uint8_t* at(int x, int y) const { return rgb.data() + (std::size_t(y) * width + x) * 3; }
};

// Waits up to timeout_ms for a mapped top-level window with this title on
// $DISPLAY. Returns its X id, 0 when none came.
unsigned long find_window(const std::string& title, int timeout_ms);

// A window with this title that exists on $DISPLAY but is not mapped (made
// ready, not shown). Its X id, 0 when there is none.
unsigned long find_hidden_window(const std::string& title);

// The window's pixels as the X server has them. False on failure.
bool grab_window(unsigned long window, rgb_image& out);

// One pixel of a window read again and again, quickly: the connection to the
// X server is kept open (under a millisecond a read).
class pixel_watch {
public:
    explicit pixel_watch(unsigned long window);
    ~pixel_watch();
    pixel_watch(const pixel_watch&) = delete;
    pixel_watch& operator=(const pixel_watch&) = delete;

    // The pixel at x, y of the window as the X server has it. False on failure.
    bool read(int x, int y, std::uint8_t rgb[3]);
    // The largest colour component in an area of the window; -1 on failure.
    int brightest(int x, int y, int width, int height);

private:
    void* display_ = nullptr;  // Xlib's Display, kept out of this header
    unsigned long window_;
};

// Resizes the window as a window manager would, moving it to the screen's
// top left corner, and waits until it has the new size. False when it does not get there.
bool resize_window(unsigned long window, int width, int height, int timeout_ms);

// Asks the window to close, as its title bar's close button does
// (WM_DELETE_WINDOW).
bool close_window(unsigned long window);

}  // namespace test_support
