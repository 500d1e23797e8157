// tests/platform/window_keys_test.cpp: keys pressed in the window read as the
// DOS keyboard gave them. The window test presses keys through a real X
// server; this covers the keys it cannot tell apart there.
#include <gtest/gtest.h>

#include "platform/desktop/sdl/window_keys.h"

TEST(WindowKeys, EachKeyReadsAsItsDosCode) {
    struct key_case {
        SDL_Keycode sym;
        int dos;
    };
    const key_case cases[] = {
        {SDLK_ESCAPE, 27},     {SDLK_a, 'a'},       {SDLK_SPACE, ' '},  {SDLK_1, '1'},      {SDLK_RETURN, '\r'},
        {SDLK_KP_ENTER, '\r'}, {SDLK_BACKSPACE, 8}, {SDLK_TAB, '\t'},   {SDLK_DELETE, 127}, {SDLK_UP, 0},
        {SDLK_F1, 0},          {SDLK_KP_5, 0},      {SDLK_PAGEDOWN, 0}, {SDLK_UNKNOWN, 0},
    };
    for (const key_case& c : cases) EXPECT_EQ(platform::dos_key(c.sym), c.dos) << SDL_GetKeyName(c.sym);
}

TEST(WindowKeys, AModifierAloneIsNoKey) {
    for (SDL_Keycode sym : {SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT, SDLK_RALT, SDLK_LGUI,
                            SDLK_RGUI, SDLK_MODE, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK})
        EXPECT_EQ(platform::dos_key(sym), -1) << SDL_GetKeyName(sym);
}
