// show/timeline.h: the show's script. Once per pass of the main loop the
// polled play position is compared with 40 triggers; the one that matches
// runs its actions, which block until they are done.
#pragma once

namespace show {

// Runs the actions of the trigger at exactly (position, row), if any. Every
// trigger is tested on every call; nothing is remembered between calls.
// Whether the show goes on: false once the trigger at (22, 36) has cleared
// the screen, after which the caller ends the show.
bool run_timeline(int position, int row);

}  // namespace show

// The main loop calls it by its plain name.
using show::run_timeline;
