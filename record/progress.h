// record/progress.h: the line on the terminal while a recording is made:
// how far, where in the music, how long still. Silent when standard error is
// not a terminal.
#pragma once
#include <cstdint>

namespace record {

// Starts the line. The show's length may come later (0: not known yet).
void progress_start();
bool progress_shown();
void progress_know_length(std::int64_t show_us);

// At most a few times a second: the show's time and the music's place.
void progress_update(std::int64_t show_us, int position, int row);

// Ends the line: done, or left where it stopped.
void progress_end(bool done);

}  // namespace record
