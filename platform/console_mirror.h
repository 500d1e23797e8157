// platform/console_mirror.h: the console's text on the emulated text screen
// as well as on standard output. Where there is no terminal to answer the
// prompt on (the desktop without one, the browser), the program's lines are
// shown in its window, as the DOS console and the show shared one screen.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/text_screen.h"

namespace platform {

// Puts a stream in place of stdout that writes every byte to the stream
// stdout was, as before (its errors stay the caller's: a reader that went
// away still fails puts and printf), and onto the text screen. The text
// screen starts cleared. Once; false when the stream cannot be made.
bool console_mirror_start();

// Whether the console's text goes to the text screen too.
bool console_mirror_on();

// The stream stdout was before the mirror (stdout itself without one): for
// what only a terminal should get, such as its escape sequences.
std::FILE* console_plain_output();

// Clears the text screen, as setting the text mode does.
void console_screen_clear();

// Copies the text screen into out when it changed since held_serial was
// returned; returns the screen's serial (0: never written). Any thread.
std::uint64_t console_screen_take(text_screen& out, std::uint64_t held_serial);

// Whether a write to the plain output failed (its reader went away): then
// nobody is there to read the text screen either.
bool console_output_failed();

}  // namespace platform
