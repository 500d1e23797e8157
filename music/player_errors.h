// music/player_errors.h: the player's error codes; player_error_message gives
// each its text.
#pragma once

namespace music {

enum player_error : int {
    error_none = 0,
    error_out_of_memory = 1,     // "Not enough memory"
    error_file_missing = 2,      // "File does not exist"
    error_file_open = 3,         // "Unable to open file"
    error_file_read = 4,         // "Error reading file"
    error_not_a_module = 5,      // "Invalid module file"
    error_module_damaged = 6,    // "Corrupted module file"
    error_no_sound_output = 7,   // "Unable to open sound output"
    error_not_initialized = 8,   // "Player not initialized"
    error_bad_module = 9,        // "Invalid module"
    error_bad_handle = 10,       // "Invalid play handle"
    error_no_free_handle = 11,   // "No free play handle"
    error_already_playing = 12,  // "Module is already playing"
    error_bad_timer_rate = 13,   // "Invalid timer rate"
    error_mixer_start = 14,      // "Unable to start playing"
    error_bad_argument = 15,     // "Invalid argument"
};

}  // namespace music
