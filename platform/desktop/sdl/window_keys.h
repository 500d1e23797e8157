// platform/desktop/sdl/window_keys.h: keys pressed in the window, as the DOS program read
// them from the keyboard.
#pragma once
#include <SDL.h>

namespace platform {

// The DOS key code of a key pressed in the window: ESC is 27, plain keys
// their ASCII code (the keypad's Enter is Enter), the rest 0 as the extended
// keys gave. -1 for a modifier (Shift, Ctrl, Alt, the locks ...) pressed
// alone: it is no key of its own.
int dos_key(SDL_Keycode sym);

}  // namespace platform
