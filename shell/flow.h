// shell/flow.h: the program's spine: start-up, the prompt, the show's loop and
// every way out. It owns the global resources for the whole run.
#pragma once
#include <allegro.h>

#include "music/player.h"

// The music, read from the current directory.
constexpr const char* module_file_name = "vaeaerae.xm";

extern int refresh_rate;         // milli-hertz; 70000 when it cannot be measured
extern DATAFILE* assets;         // every picture, palette and the font
extern player_module* song;      // the music
extern int play_handle;          // the playing module

// The player's measurement of the display refresh into refresh_rate. When it
// cannot measure: 70000 in its place, and false.
bool measure_refresh_rate();

// When the module's name is there but is no regular file (a FIFO, a
// directory, a device), what it is ("a FIFO (named pipe)" ...); otherwise
// nullptr. The loader would wait forever on a FIFO.
const char* module_file_odd_kind();

// Ends the show and the program: releases everything in order, prints the
// closing line, exits with status 0. Called by the main loop on a key and by
// the timeline's last trigger.
[[noreturn]] void end_show();

// The player-error exit: prints the player's text, exits with status 1.
[[noreturn]] void report_player_error();
