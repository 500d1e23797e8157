// tests/support/x11_grab.cpp: Xlib calls for the window tests.
#include "tests/support/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace test_support {
namespace {

// A failed request (a window that has just gone, say) is an answer to check,
// not a reason for Xlib to end the test program.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The comma operator installs the ignoring handler before the connection opens, so failed requests
// return to the caller; the handler is process-wide, and the Display is closed when the struct
// leaves scope.
struct connection {
    Display* d = (XSetErrorHandler(ignore_x_error), XOpenDisplay(nullptr));
    ~connection() {
        if (d) XCloseDisplay(d);
    }
};

// A window with the title that is shown (viewable) or, with !shown, one that
// exists but is not mapped.
Window search(Display* d, Window w, const std::string& title, bool shown) {
    // The name as bytes, whatever its encoding says: SDL's is a STRING,
    // Chromium's a UTF8_STRING, which XFetchName does not give.
    XTextProperty name{};
    // Only 8-bit names are compared, byte for byte over nitems bytes, so no terminating zero is
    // needed.
    if (XGetWMName(d, w, &name) && name.value) {
        const bool match = name.format == 8 && title == std::string(reinterpret_cast<char*>(name.value), name.nitems);
        XFree(name.value);
        XWindowAttributes a{};
        // A title match whose map state differs from shown is not returned, and the search still
        // goes on into that window's children.
        if (match && XGetWindowAttributes(d, w, &a) && (a.map_state == IsViewable) == shown) return w;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        // Depth first, so the first match in tree order wins and siblings after it are not
        // searched.
        for (unsigned i = 0; i < n && !found; ++i) found = search(d, children[i], title, shown);
        if (children) XFree(children);
    }
    return found;
}

// Counts the mask's trailing zero bits, e.g. 0xff0000 gives 16, so (p & 0xff0000) >> 16 is the red
// byte; a zero mask gives 0.
int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// XGetPixel is slow (a whole 1280x1024 screen takes a second on a loaded
// machine): the usual 32-bit little-endian image is read straight.
unsigned long pixel_at(XImage* img, int x, int y) {
    // Bytes 0x11 0x22 0x33 0x00 give 0x00332211; any other layout goes through XGetPixel.
    if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst) {
        const auto* b = reinterpret_cast<const unsigned char*>(img->data) + std::size_t(y) * img->bytes_per_line +
                        std::size_t(x) * 4;
        // b[3] is widened to 32 bits first, since shifting an int holding 0x80 or more left by 24
        // would overflow.
        return static_cast<unsigned long>(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24);
    }
    return XGetPixel(img, x, y);
}

void pixel_rgb(XImage* img, int x, int y, int rs, int gs, int bs, std::uint8_t* o) {
    const unsigned long p = pixel_at(img, x, y);
    // Each component is masked out and shifted down to bit 0, then cut to a byte.
    o[0] = std::uint8_t((p & img->red_mask) >> rs);
    o[1] = std::uint8_t((p & img->green_mask) >> gs);
    o[2] = std::uint8_t((p & img->blue_mask) >> bs);
}

}  // namespace

// Polls the whole tree every 20 ms on one connection; a timeout of 0 still searches once before
// giving up.
unsigned long find_window(const std::string& title, int timeout_ms) {
    connection c;
    if (!c.d) return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (Window w = search(c.d, DefaultRootWindow(c.d), title, true)) return w;
        if (std::chrono::steady_clock::now() >= end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Searches once, with no waiting.
unsigned long find_hidden_window(const std::string& title) {
    connection c;
    return c.d ? search(c.d, DefaultRootWindow(c.d), title, false) : 0;
}

// out is changed only once the image has been read, so a failure leaves the caller's earlier image
// as it was.
bool grab_window(unsigned long window, rgb_image& out) {
    connection c;
    if (!c.d) return false;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(c.d, window, &a)) return false;
    XImage* img = XGetImage(c.d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return false;
    out.width = a.width;
    out.height = a.height;
    // Sized from the attributes, which are also the size asked of XGetImage, so every pixel
    // written lies inside the buffer.
    out.rgb.assign(std::size_t(a.width) * a.height * 3, 0);
    const int rs = shift_of(img->red_mask);
    const int gs = shift_of(img->green_mask);
    const int bs = shift_of(img->blue_mask);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            pixel_rgb(img, x, y, rs, gs, bs, out.rgb.data() + (std::size_t(y) * a.width + x) * 3);
        }
    }
    XDestroyImage(img);
    return true;
}

// When the display cannot be opened, display_ stays null and read and brightest report failure
// without touching X.
pixel_watch::pixel_watch(unsigned long window) : window_(window) {
    XSetErrorHandler(ignore_x_error);
    display_ = XOpenDisplay(nullptr);
}

pixel_watch::~pixel_watch() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool pixel_watch::read(int x, int y, std::uint8_t rgb[3]) {
    if (!display_) return false;
    // A 1x1 image, so the wanted pixel is at 0, 0 of it.
    XImage* img = XGetImage(static_cast<Display*>(display_), window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return false;
    pixel_rgb(img, 0, 0, shift_of(img->red_mask), shift_of(img->green_mask), shift_of(img->blue_mask), rgb);
    XDestroyImage(img);
    return true;
}

// An all-black area gives 0, apart from the -1 of failure.
int pixel_watch::brightest(int x, int y, int width, int height) {
    if (!display_) return -1;
    XImage* img = XGetImage(static_cast<Display*>(display_), window_, x, y, width, height, AllPlanes, ZPixmap);
    if (!img) return -1;
    const int rs = shift_of(img->red_mask);
    const int gs = shift_of(img->green_mask);
    const int bs = shift_of(img->blue_mask);
    int most = 0;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            std::uint8_t rgb[3];
            pixel_rgb(img, i, j, rs, gs, bs, rgb);
            most = std::max({most, int(rgb[0]), int(rgb[1]), int(rgb[2])});
        }
    }
    XDestroyImage(img);
    return most;
}

bool resize_window(unsigned long window, int width, int height, int timeout_ms) {
    connection c;
    if (!c.d) return false;
    XMoveResizeWindow(c.d, window, 0, 0, width, height);  // whole on the screen, so it can be read back
    XSync(c.d, False);
    // Polls until the server reports exactly the asked size; any other size keeps it polling to
    // the deadline and returns false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(c.d, window, &a) && a.width == width && a.height == height) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool close_window(unsigned long window) {
    connection c;
    if (!c.d) return false;
    XEvent e{};
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW; data.l[1] is the timestamp.
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(c.d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(c.d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that made the window; true only means
    // it was sent, not that the window closed.
    const bool sent = XSendEvent(c.d, window, False, NoEventMask, &e) != 0;
    XSync(c.d, False);
    return sent;
}

}  // namespace test_support
