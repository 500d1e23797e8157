// assets/assets.h: the show's datafile, loaded once before the prompt and
// released on the way out. Every picture, palette and the font are read
// from it through the index constants of data.h.
#pragma once
#include <allegro.h>

// The loaded datafile; nullptr until it is loaded and after it is released.
extern DATAFILE* assets;
