// platform/display_backend.h: the display backend, the window (display_sdl.cpp)
// or none (display_null.cpp), as the rest of platform/ uses it: the mode
// switch, the pictures handed over, the keys and a display that went away.
// Nothing outside platform/ includes this.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Main thread, at set_gfx_mode: shows the window (made ready ahead when it
// could be) with its first frame. False with a reason when it cannot.
bool backend_open(std::string& error);
// Main thread, at allegro_exit: closes the window.
void backend_close();
// Any thread, after a hand-over: a new picture waits to be shown.
void backend_picture_ready();
// Microseconds from a picture being handed over to it being on the monitor.
std::int64_t backend_present_wait_us();

// Main thread: returns once the window's ahead-of-time set-up has finished
// (or none is under way). SDL's own start-up is not safe from two threads at
// once, so the sound output waits here before it starts SDL's audio.
void backend_wait_for_setup();
// Whether a window is open, with the show or with the console's text screen
// (any thread).
bool backend_has_window();
// Whether the display went away under the window (any thread); why, when
// given, says what happened. The window's thread is stuck for good then.
// (display_lost.cpp with the window.)
bool backend_display_lost(std::string* why = nullptr);
// A descriptor that becomes readable when the display is lost, for a wait
// on the terminal to wake on; -1 without a window.
int backend_lost_fd();
// Any thread, after the console's text screen changed (console_mirror.h):
// a window that shows it draws it anew.
void backend_text_changed();
// Keys from the window (any thread). 27 when the window was closed.
bool backend_key_waiting();
int backend_take_key();  // -1 when none

}  // namespace platform
