// platform/desktop/sdl/wayland_shm.h: the CPU's way on Wayland. Where GL
// draws in software (Mesa's llvmpipe, no GPU), its two passes over a 960x720
// window cost several milliseconds of CPU a frame; our own scaler does the
// same in well under one. Under X the scaler writes into the window's X
// image; a Wayland window has no such surface, so the picture is scaled into
// buffers in shared memory (wl_shm) that are attached to SDL's own surface
// of the window. Touched by the window's thread only.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace platform {

// Sets up the buffers' way to the compositor for a window made without GL:
// false where the window is not on Wayland or the compositor offers no
// shared memory.
bool shm_open(SDL_Window* window);
void shm_close();
bool shm_in_use();

// A free buffer of the window's size in pixels (remade after a resize), its
// rows pitch_px pixels apart, XRGB: nullptr while the compositor still reads
// every buffer.
std::uint32_t* shm_begin_frame(int& width, int& height, int& pitch_px);

// Hands the buffer filled since shm_begin_frame to the compositor.
void shm_end_frame();

}  // namespace platform
