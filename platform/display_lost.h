// platform/display_lost.h: the display going away under the window (the X
// server ends, the window is killed from outside, an ssh -X link drops).
// Used by display_sdl.cpp; the rest of platform/ asks backend_display_lost.
#pragma once

namespace platform {

// The window's thread, before SDL's video starts: from now on a broken
// connection to the display stops the thread that finds it, for good, marks
// the display lost and calls wake (which must only wake waiters) so that the
// main thread ends the program through its ordinary release. Xlib's own
// answer would be exit() on that thread.
void lost_display_watch(void (*wake)());

}  // namespace platform
