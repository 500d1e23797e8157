// platform/desktop/sdl/window_draw.cpp: the window's picture: the palette's colours, the
// 4:3 placement with black bars, and the two ways of scaling (GL renderer, or
// the CPU straight into the window surface).
#include <algorithm>

#include "platform/picture_convert.h"
#include "platform/desktop/sdl/wayland_shm.h"
#include "platform/desktop/sdl/window.h"

namespace platform {
namespace {

// Sharp bilinear: enlarge by whole factors (at least the output size, so the
// last step only shrinks a little), then filter linearly to the output size.
// Every source pixel becomes the same block, so no column comes out wider.
void ensure_enlarged(window_state& w, const SDL_Rect& dest) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.renderer, &info);
    const int max_w = info.max_texture_width > 0 ? info.max_texture_width : 4096;
    const int max_h = info.max_texture_height > 0 ? info.max_texture_height : 4096;
    const int fx = std::min(enlarge_factor(screen_w, dest.w), std::max(1, max_w / screen_w));
    const int fy = std::min(enlarge_factor(screen_h, dest.h), std::max(1, max_h / screen_h));
    if (w.enlarged && w.enlarged_w == fx * screen_w && w.enlarged_h == fy * screen_h) return;
    if (w.enlarged) SDL_DestroyTexture(w.enlarged);
    w.enlarged =
        SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, fx * screen_w, fy * screen_h);
    w.enlarged_w = w.enlarged ? fx * screen_w : 0;
    w.enlarged_h = w.enlarged ? fy * screen_h : 0;
    if (w.enlarged) SDL_SetTextureScaleMode(w.enlarged, SDL_ScaleModeLinear);
}

}  // namespace

void upload_picture(window_state& w) {
    widen_palette(w.shown.palette, w.rgb);
    if (w.cpu_scaling) return;  // scaled straight from the indices when drawn
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w.source, nullptr, &texels, &pitch) != 0) return;
    picture_to_xrgb(w.shown.pixels, w.rgb, texels, pitch);
    SDL_UnlockTexture(w.source);
}

namespace {

// The CPU's way: the picture scaled at its final size straight into the
// window surface, the bars filled black around it.
void draw_on_cpu(window_state& w) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);  // anew after a resize
    if (!surface) return;
    const picture_rect r = fit_picture(surface->w, surface->h);
    if (w.plan.out_w != r.w || w.plan.out_h != r.h) plan_sharp_bilinear(w.plan, r.w, r.h);
    const SDL_Rect bars[2] = {
        r.w < surface->w ? SDL_Rect{0, 0, r.x, surface->h} : SDL_Rect{0, 0, surface->w, r.y},
        r.w < surface->w ? SDL_Rect{r.x + r.w, 0, surface->w - r.x - r.w, surface->h}
                         : SDL_Rect{0, r.y + r.h, surface->w, surface->h - r.y - r.h},
    };
    SDL_FillRects(surface, bars, 2, SDL_MapRGB(surface->format, 0, 0, 0));
    const bool xrgb = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xff0000u &&
                      surface->format->Gmask == 0xff00u && surface->format->Bmask == 0xffu;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + r.y * surface->pitch + r.x * 4;
    if (xrgb) {
        scale_sharp_bilinear(w.plan, w.shown.pixels, w.rgb, reinterpret_cast<std::uint32_t*>(target),
                             surface->pitch / 4);
    } else {
        // Some other pixel format: scale aside, then let SDL convert.
        w.converted.resize(std::size_t(r.w) * r.h);
        scale_sharp_bilinear(w.plan, w.shown.pixels, w.rgb, w.converted.data(), r.w);
        SDL_ConvertPixels(
            r.w, r.h, SDL_PIXELFORMAT_ARGB8888, w.converted.data(), r.w * 4, surface->format->format,
            static_cast<std::uint8_t*>(surface->pixels) + r.y * surface->pitch + r.x * surface->format->BytesPerPixel,
            surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(w.window);
}

// The CPU's way on Wayland: the picture scaled into a buffer in shared
// memory. A buffer is black when made, and the bars around the picture stay
// so.
void draw_on_shm(window_state& w) {
    int width = 0, height = 0, pitch_px = 0;
    std::uint32_t* out = shm_begin_frame(width, height, pitch_px);
    if (!out) return;
    const picture_rect r = fit_picture(width, height);
    if (w.plan.out_w != r.w || w.plan.out_h != r.h) plan_sharp_bilinear(w.plan, r.w, r.h);
    scale_sharp_bilinear(w.plan, w.shown.pixels, w.rgb, out + std::ptrdiff_t(r.y) * pitch_px + r.x, pitch_px);
    shm_end_frame();
}

// The GPU's way: nearest-pixel into the enlarged texture, then linear.
void draw_on_gpu(window_state& w, const SDL_Rect& dest) {
    ensure_enlarged(w, dest);
    if (w.enlarged && SDL_SetRenderTarget(w.renderer, w.enlarged) == 0) {
        SDL_RenderCopy(w.renderer, w.source, nullptr, nullptr);
        SDL_SetRenderTarget(w.renderer, nullptr);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.enlarged, nullptr, &dest);
    } else {
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.source, nullptr, &dest);
    }
}

}  // namespace

SDL_Rect renderer_picture_rect(window_state& w) {
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(w.renderer, &out_w, &out_h);
    const picture_rect r = fit_picture(out_w, out_h);
    return SDL_Rect{r.x, r.y, r.w, r.h};
}

void draw_frame(window_state& w) {
    if (w.cpu_scaling) {
        if (shm_in_use())
            draw_on_shm(w);
        else
            draw_on_cpu(w);
        return;
    }
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    draw_on_gpu(w, renderer_picture_rect(w));
    SDL_RenderPresent(w.renderer);
}

}  // namespace platform
