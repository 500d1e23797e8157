// platform/conio.h: the DOS console and keyboard on a terminal and an SDL
// window. The names are those the program was written with.
#pragma once
#include <string>

namespace platform {

constexpr int C80 = 3;  // the 80x25 colour text mode

// C80: clears the terminal when standard output is one, and the text screen
// where the console is shown in the window (console_mirror.h); writes
// nothing else. The keyboard's raw input stays on until the program ends (see
// console_startup), so that nothing typed echoes over the screen.
void textmode(int mode);

// Reads one key, without echo. A lone ESC is 27; escape sequences (arrows,
// function keys) are some other key. Not a terminal: one byte; end of input
// reads as ESC, except while a window is open (the show's, or the console's,
// which is waited for when it is on its way): its keys are waited for.
// Keys typed in the window count: ESC 27, plain keys their ASCII code, other
// keys 0; closing the window reads as ESC.
int getch();

// True when a key waits on the terminal or in the window (closing the window
// counts as a key). Looks without reading: a key typed on the terminal stays
// in the terminal's input, for the next program once this one has ended.
bool kbhit();

// Blocks for ms milliseconds on the platform clock.
void delay(int ms);

// Puts the terminal into unbuffered, no-echo input and arranges for it to be
// restored on every way out: exit, and every signal that ends the process
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, faults ...). Ctrl+Z gives the shell its
// terminal back and fg takes it again. SIGPIPE is ignored: a write to a
// reader that went away fails instead. Where standard input is no terminal,
// the console's lines go onto the window's text screen too (console_mirror.h).
// Called first thing at start-up so that keys typed during loading are kept.
void console_startup();

// Standard input, output and error that were closed when the program started
// are opened on /dev/null, so that no file the program opens later (the X
// connection, a recording) takes their numbers and gets their text.
void open_standard_descriptors();

// True once the window's display has gone (the X server ended, the window
// was killed from outside, the link to it broke); why says what happened.
// getch then returns ESC at once and kbhit is true: the caller ends the
// program. Any thread.
bool display_lost(std::string& why);

// Ends the program once the display was lost and the program has released
// what it holds: the terminal's modes back, the line and a newline on standard
// output, status 1. Not exit(): the thread that found the display lost keeps
// the connection's Xlib lock for good, and a library's own exit handler that
// closes it (GLX's, loaded wherever the X server offers GL) would wait for that
// lock for ever.
[[noreturn]] void end_after_lost_display(const std::string& line);

}  // namespace platform
