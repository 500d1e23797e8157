// platform/desktop/sdl/present_report.h: the display's report of when each
// of the window's frames reached the screen, where it gives one: on Wayland
// the presentation-time protocol (wp_presentation), bound on SDL's own
// connection. A compositor shows a frame at its own next repaint, well after
// SDL's present has returned; its report is the time the frame turned to
// light. Touched by the window's thread only.
#pragma once
#include <SDL.h>

#include "platform/present_latency.h"
#include "platform/presented_frames.h"

namespace platform {

// Looks for the display's reports for this window: true when it gives them.
bool present_report_open(SDL_Window* window);
void present_report_close();

// Asks for the report of the present about to be made, for the picture
// handed over at handed_at. Nothing where the display gives none.
void present_report_ask(microseconds handed_at);

// Takes the reports that have come: each presented frame's way from
// hand-over to screen goes into latency. The first report forgets the
// present-return times measured before it. Returns how many came.
int present_report_collect(present_latency& latency);

// Which measure the look-ahead uses: the display's reports once one came.
present_measure present_report_measure();

// Where DZD_PRESENT_NOTE names a file (benchmarks set it), appends a line
// there: the measure in use, and the window's lately measured way.
void present_report_note(const present_latency& latency);

}  // namespace platform
