// platform/allegro_vga.h: Allegro on this platform, its GFX_VGA driver the
// window and its "#" datafile the one appended to the program file.
#pragma once

namespace platform {

// allegro_init() on this platform: Allegro as a software library
// (SYSTEM_NONE) whose GFX_VGA driver is our window, and whose "#" datafile is
// the one appended to the program file. Returns Allegro's result.
int start_allegro();

}  // namespace platform
