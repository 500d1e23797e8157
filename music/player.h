// music/player.h: the module player the show is keyed on. Plays one module
// looping, reports the (position, row) being heard, and drives the retrace
// timer. Results: 1 success, 0 failure, unless said otherwise.
#pragma once
#include <cstdint>

struct PlayStatus {
    std::int32_t position;  // in the order list, from 0
    std::int32_t pattern;   // at that position
    std::int32_t row;       // from 0
    // Last sync command's argument; -1: none met. Always -1: libxmp plays XM,
    // MOD, S3M and IT, none of which has a sync command, and reports none.
    std::int32_t sync;
    std::int32_t loop_count;  // times play came back to the restart position
};

struct player_module;  // opaque: a loaded module
using player_callback = void (*)();

int player_startup();
int player_refresh_rate();  // milli-hertz; 0 when it cannot be measured
int player_init();
int player_mix_rate();  // frames a second of the sound output; 0 before player_init
// display_sync is taken for the original interface's sake: the timer always
// follows the (emulated) VGA's retrace, so it holds by itself.
int player_set_timer_callbacks(int rate_mhz, int display_sync, player_callback pre_retrace, player_callback at_retrace,
                               player_callback in_retrace);
player_module* player_load_module(const char* file_name);  // nullptr on failure
int player_play_module(player_module* module, int loop);   // handle 1..16; 0 on failure
int player_get_status(int handle, PlayStatus* status);
int player_stop_module(int handle);
int player_free_module(player_module* module);  // nullptr: no effect
int player_remove_timer_callbacks();
int player_close();
int player_last_error();
const char* player_error_message(int code);
