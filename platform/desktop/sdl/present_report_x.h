// platform/desktop/sdl/present_report_x.h: the X Present extension's
// completions for the window, under XWayland (present_report_x.cpp). Used
// by present_report.cpp only, on the window's thread.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace platform {

// True where the window is on XWayland and the server has Present.
bool x_report_open(SDL_Window* window);
void x_report_close();
bool x_report_in_use();

// The present about to be made at made_us (CLOCK_MONOTONIC, microseconds),
// whose report carries id: held until its count comes, with a request for
// the next count waiting.
void x_report_ask(std::uint64_t id, std::int64_t made_us);

struct x_presented {
    std::uint32_t id;
    std::int64_t ust_us;  // CLOCK_MONOTONIC, microseconds
};

// The presents shown since the last call, up to most of them: each at the
// second count after it was made, when XWayland's new content reached the
// screen.
int x_report_take(x_presented* out, int most);

}  // namespace platform
