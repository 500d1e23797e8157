// shell/flow.h: the program's spine: the steps main() takes, in order, with
// the console's lines and every way out. What the program holds is in
// resources.h.
#pragma once
#include "shell/resources.h"

// Console, player, graphics library, datafile and module; ends with the
// prompt line. A failure here ends the program.
void start_up();

// Reads the one key at the prompt: true for ESC.
bool prompt_says_quit();

// Timer callbacks, the music, the 320x200 mode. A failure here ends the
// program.
void start_show();

// One pass per display refresh until a key or the last trigger ends the show.
void run_main_loop();

// Ends the show and the program's run, after ESC at the prompt as after the
// show: releases everything in order, restores text mode, prints the closing
// line. Gives the exit status: 0, or 1 when the line could not be written.
int end_show();

// The player-error exit: prints the player's text, exits with status 1.
[[noreturn]] void report_player_error();
