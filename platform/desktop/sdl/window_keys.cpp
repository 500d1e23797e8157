// platform/desktop/sdl/window_keys.cpp: SDL's key codes turned into those of the DOS
// keyboard.
#include "platform/desktop/sdl/window_keys.h"

namespace platform {
namespace {

// The keys that only change others (Shift, Ctrl, Alt, GUI, mode) and the three locks; dos_key
// turns each of these into -1 rather than a key.
bool is_modifier(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK: return true;
        default: return false;
    }
}

}  // namespace

int dos_key(SDL_Keycode sym) {
    if (is_modifier(sym)) return -1;
    if (sym == SDLK_KP_ENTER) return '\r';
    // SDL's keycodes for ASCII keys are their ASCII code, so 1 to 127 pass straight through
    // (Escape 27, Return 13, 'a' 97); arrows and F-keys lie outside and give 0.
    if (sym > 0 && sym < 128) return int(sym);
    return 0;
}

}  // namespace platform
