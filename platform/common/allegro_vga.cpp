// platform/common/allegro_vga.cpp: Allegro as a software library. SYSTEM_NONE gives
// Allegro no timer, keyboard or display of its own; two hooks on its public
// driver structs give it the program file (for the "#" datafile) and a
// GFX_VGA driver whose screen is handed to our window at each retrace.
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/allegro_vga.h"
#include "platform/console_mirror.h"
#include "platform/display_backend.h"
#include "platform/internal.h"
#include "platform/picture_handover.h"
#include "platform/retrace.h"

namespace platform {
namespace {

// The VGA's memory and its DAC; touched by the main thread only.
std::uint8_t vga_memory[screen_w * screen_h];
std::uint8_t dac[256][3];
bool mode_set = false;

// Allegro turns the name it is given from its own text encoding into the
// file system's, which it guesses from the locale; a path is bytes, and any
// byte that is not ASCII may come out of that changed (a folder named with
// an accented letter, in UTF-8 or not). The link in /proc names this very
// program file in ASCII, wherever it lies and however long its path is.
void executable_name(char* output, int size) { do_uconvert("/proc/self/exe", U_ASCII, output, U_CURRENT, size); }

void set_error(const std::string& text) { ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text(text.c_str())); }

BITMAP* vga_init(int w, int h, int v_w, int v_h, int color_depth);
void vga_exit(BITMAP* b);
void vga_vsync();
void vga_set_palette(const RGB* p, int from, int to, int retracesync);

// Allegro's driver record, its fields grouped as its header groups them.
// clang-format off
GFX_DRIVER gfx_window = {
    GFX_VGA, empty_string, empty_string, "Doridaduzadi window",
    vga_init, vga_exit,
    nullptr,  // scroll
    vga_vsync, vga_set_palette,
    nullptr, nullptr, nullptr,  // request_scroll, poll_scroll, triple buffer
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // video/system bitmaps
    nullptr, nullptr, nullptr,  // mouse sprite, show, hide
    nullptr, nullptr, nullptr, nullptr, nullptr,  // move mouse, drawing mode, states, blender
    nullptr,  // mode list
    screen_w, screen_h,
    TRUE,  // linear
    0, 0,
    screen_w * screen_h,
    0,
    TRUE,  // windowed
};
// clang-format on

_DRIVER_INFO gfx_list[] = {
    {GFX_VGA, &gfx_window, TRUE},
    {0, nullptr, 0},
};

_DRIVER_INFO* gfx_drivers() { return gfx_list; }

BITMAP* vga_init(int w, int h, int v_w, int v_h, int color_depth) {
    if (w != screen_w || h != screen_h || color_depth != 8 || (v_w != 0 && v_w != screen_w) ||
        (v_h != 0 && v_h != screen_h)) {
        set_error("only 320x200 with 256 colours");
        return nullptr;
    }
    std::memset(vga_memory, 0, sizeof vga_memory);
    std::memset(dac, 0, sizeof dac);
    mode_set = true;
    cycle_graphics_on();
    std::string why;
    if (!backend_open(why)) {
        mode_set = false;
        cycle_graphics_off();
        set_error(why);
        return nullptr;
    }
    BITMAP* b = _make_bitmap(screen_w, screen_h, reinterpret_cast<uintptr_t>(vga_memory), &gfx_window, 8, screen_w);
    if (!b) {
        backend_close();
        mode_set = false;
        cycle_graphics_off();
        set_error("out of memory");
    }
    return b;
}

void vga_exit(BITMAP*) {
    if (!mode_set) return;
    mode_set = false;
    // The way back to the text mode sets it anew: a blank screen.
    if (console_mirror_on()) console_screen_clear();
    backend_close();
    cycle_graphics_off();
}

void vga_vsync() { wait_retrace(); }

// A load with the retrace flag waits for the retrace, then loads, as a
// program writing the DAC in the vertical blank did.
void vga_set_palette(const RGB* p, int from, int to, int retracesync) {
    if (retracesync) wait_retrace();
    for (int i = from; i <= to; ++i) {
        dac[i][0] = p[i].r & 63;
        dac[i][1] = p[i].g & 63;
        dac[i][2] = p[i].b & 63;
    }
    hand_over_picture();
}

}  // namespace

const std::uint8_t* vga_screen_pixels() { return mode_set ? vga_memory : nullptr; }

const std::uint8_t (*vga_palette())[3] { return dac; }

int start_allegro() {
    system_none.get_executable_name = executable_name;
    system_none.gfx_drivers = gfx_drivers;
    return install_allegro(SYSTEM_NONE, &errno, atexit);
}

}  // namespace platform
