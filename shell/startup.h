// shell/startup.h: the steps main() takes, in order.
#pragma once

// Console, player, graphics library, datafile and module; ends with the
// prompt line. A failure here ends the program.
void start_up();

// Reads the one key at the prompt: true for ESC.
bool prompt_says_quit();

// ESC at the prompt: releases what start-up acquired and exits with status 0.
[[noreturn]] void quit_at_prompt();

// Timer callbacks, the music, the 320x200 mode.
void start_show();

// One pass per display refresh until a key or the last trigger ends the show.
[[noreturn]] void run_main_loop();
