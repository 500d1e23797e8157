// shell/resources.h: what the program holds for the whole run. Acquired in
// the fixed order of start-up and show start, released by one sequence on
// every way out. The demo and the recorder load and start the show through
// these same steps.
#pragma once
#include "music/player.h"

// The music, read from the current directory.
constexpr const char* module_file_name = "vaeaerae.xm";
// The datafile appended to the program file, as Allegro's loader names it.
constexpr const char* own_datafile_name = "#";

extern int refresh_rate;     // milli-hertz; 70000 when it cannot be measured
extern player_module* song;  // the music; nullptr before it is loaded and once freed

// The player's measurement of the display refresh into refresh_rate. When it
// cannot measure: 70000 in its place, and false.
bool measure_refresh_rate();

// player_init, then the graphics library. Gives player_init's result (false:
// no sound output), which the demo does not look at.
bool start_player_and_graphics();

// What stopped load_show.
enum class load_failure {
    none,
    datafile,           // missing, damaged, or not the show's own objects
    module_not_a_file,  // a FIFO, a directory, a device: module_kind says which
    module,             // the player's refusal: player_last_error says why
};

struct load_result {
    load_failure failure = load_failure::none;
    const char* module_kind = nullptr;  // "a FIFO (named pipe)", "a directory" ...
};

// The show's data, after start_player_and_graphics: assets from
// datafile_name, checked before Allegro's loader reads it (a damaged one
// would crash the loader), then song from module_name. Stops at the first
// failure; what was loaded stays for the release.
load_result load_show(const char* datafile_name, const char* module_name);

// What stopped begin_show.
enum class start_failure {
    none,
    music,          // player_last_error says why
    graphics_mode,  // allegro_error says why
};

// Show start: the tick callback at refresh_rate, the music playing and
// looping under play_handle, the 320x200 mode. Stops at the first failure.
start_failure begin_show();

// The release on every way out, in the show's order: the datafile, the
// graphics library, then the music and the player (stop, free, remove the
// timer callbacks, close). A part never acquired is passed over, so each way
// out runs this one sequence as far as start-up got. Text mode is the
// console's, not part of it.
void release_held();
