// platform/desktop/sdl/display_lost.h: the display going away under the window (the X
// server ends, the window is killed from outside, an ssh -X link drops).
// Used by display_sdl.cpp; the rest of platform/ asks backend_display_lost.
#pragma once
#include <condition_variable>
#include <mutex>

struct SDL_Window;

namespace platform {

// The window's thread, before SDL's video starts: from now on a broken
// connection to the display stops the thread that finds it, for good, marks
// the display lost and wakes whoever waits on cv (under mutex, which the
// waiters' predicates and the window's exit hook hold) so that the main
// thread ends the program through its ordinary release. Xlib's own answer
// would be exit() on that thread.
void lost_display_watch(std::mutex& mutex, std::condition_variable& cv);

// The window's thread, once the window is made: an X error about that window
// (another client destroyed it) marks the display lost and stops the thread
// that meets it, for good, as a broken connection does. Other X errors are
// let pass: Xlib's own answer to any of them would be exit() on this thread.
// nullptr before the window is destroyed here: what follows is no one else's
// doing.
void lost_display_window(SDL_Window* window);

// Whether the thread that found the display lost is stuck where it found
// out, for good: nobody may wait for it to end.
bool lost_display_thread_stuck();

// The window's thread, when SDL reports a quit: on Wayland a compositor that
// went away is reported so, as if the window were closed. When that is what
// happened, the display is marked lost and the thread stays here for good,
// as for a broken X connection; otherwise it returns at once.
void lost_display_check(SDL_Window* window);

}  // namespace platform
