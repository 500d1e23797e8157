// platform/desktop/sdl/window.h: the SDL window's state and drawing, shared by the window's
// thread (display_sdl.cpp) and its drawing (window_draw.cpp). Touched by the
// window's thread only.
#pragma once
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/internal.h"
#include "platform/present_latency.h"
#include "platform/scale.h"
#include "platform/text_screen.h"

namespace platform {

// The console's text screen as the window shows it (window_text.cpp).
struct window_text {
    text_screen screen{};
    std::uint64_t serial = 0;  // the console's serial of the screen held
    bool cursor_lit = false;
    std::vector<std::uint32_t> pixels;  // text_width x text_height, as drawn
    SDL_Texture* source = nullptr;      // the same on the GPU's way
    SDL_Texture* enlarged = nullptr;
    int enlarged_w = 0;
    int enlarged_h = 0;
    scale_plan plan;  // the CPU's way
};

struct window_state {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* source = nullptr;    // 320x200, one texel per pixel
    SDL_Texture* enlarged = nullptr;  // the source by whole factors, nearest pixel
    int enlarged_w = 0;
    int enlarged_h = 0;
    bool cpu_scaling = false;  // no renderer: we scale into the window surface (Wayland: our buffers)
    scale_plan plan;
    std::vector<std::uint32_t> converted;  // for a window surface that is not XRGB
    bool vsync = false;                    // presents wait for the monitor's refresh
    int monitor_mhz = 0;                   // the desktop's rate; 0 when it reports none
    bool dirty = true;                     // the window must be drawn again (new picture, resize, expose)
    std::chrono::steady_clock::time_point last_present{};  // when the last present returned
    picture shown{};
    present_latency latency;         // hand-over to screen, lately
    microseconds latency_guess = 0;  // the same before any picture was timed
    std::uint32_t rgb[256] = {};
    window_text text;  // the console's text screen, when the window shows it
};

// Turns the picture's palette into colours and, on the GPU's way, fills the
// source texture from it.
void upload_picture(window_state& w);

// Draws the picture, scaled, with black bars, and presents it.
void draw_frame(window_state& w);
// Where the 4:3 picture goes in the renderer's output (the GPU's way), for
// the show's picture and the text screen alike.
SDL_Rect renderer_picture_rect(window_state& w);

// Takes the console's newest text screen and the cursor's state at
// now_us (steady microseconds); true when what the window shows changed.
bool take_text(window_state& w, std::int64_t now_us);
// Draws the text screen, scaled as the picture is, and presents it.
void draw_text_frame(window_state& w);
// Lets the text screen's textures go (before their renderer goes).
void drop_text_textures(window_state& w);

}  // namespace platform
