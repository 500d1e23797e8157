// platform/desktop/sdl/window_text.cpp: the console's text screen in the
// window: drawn by the platform-free renderer (text_screen.h) into a 720x400
// picture, then placed and scaled as the show's picture is, at 4:3 with the
// same sharp bilinear, on the GPU or the CPU.
#include <algorithm>

#include "platform/console_mirror.h"
#include "platform/desktop/sdl/wayland_shm.h"
#include "platform/desktop/sdl/window.h"

namespace platform {
namespace {

// The text picture through the renderer: nearest pixel into a texture
// enlarged by whole factors, then linear to the window's size.
void draw_text_on_gpu(window_state& w, const SDL_Rect& dest) {
    // The source texture is made on first use with the current renderer and kept until
    // drop_text_textures; nearest scaling keeps each text pixel a hard block.
    window_text& t = w.text;
    if (!t.source) {
        t.source = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, text_width,
                                     text_height);
        if (!t.source) return;
        SDL_SetTextureScaleMode(t.source, SDL_ScaleModeNearest);
    }
    // The whole picture is uploaded anew on every draw, four bytes per pixel in each row.
    SDL_UpdateTexture(t.source, nullptr, t.pixels.data(), text_width * 4);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.renderer, &info);
    const int max_w = info.max_texture_width > 0 ? info.max_texture_width : 4096;
    const int max_h = info.max_texture_height > 0 ? info.max_texture_height : 4096;
    // Factors are capped by the renderer's largest texture, 4096 when it reports none: with the
    // 720x400 picture that is at most 5 across and 10 down, and never below 1.
    const int fx = std::min(enlarge_factor(text_width, dest.w), std::max(1, max_w / text_width));
    const int fy = std::min(enlarge_factor(text_height, dest.h), std::max(1, max_h / text_height));
    // Remade only when missing or when the factors change; on failure its size stays 0, so the
    // next draw tries again.
    if (!t.enlarged || t.enlarged_w != fx * text_width || t.enlarged_h != fy * text_height) {
        if (t.enlarged) SDL_DestroyTexture(t.enlarged);
        t.enlarged = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, fx * text_width,
                                       fy * text_height);
        t.enlarged_w = t.enlarged ? fx * text_width : 0;
        t.enlarged_h = t.enlarged ? fy * text_height : 0;
        if (t.enlarged) SDL_SetTextureScaleMode(t.enlarged, SDL_ScaleModeLinear);
    }
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    // Without an enlarged texture, or when it cannot be a render target, the source goes straight
    // to dest by nearest pixel alone.
    if (t.enlarged && SDL_SetRenderTarget(w.renderer, t.enlarged) == 0) {
        SDL_RenderCopy(w.renderer, t.source, nullptr, nullptr);
        SDL_SetRenderTarget(w.renderer, nullptr);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, t.enlarged, nullptr, &dest);
    } else {
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, t.source, nullptr, &dest);
    }
    SDL_RenderPresent(w.renderer);
}

// The CPU's way on Wayland, as for the show's picture: into a buffer in
// shared memory, whose bars stay black.
void draw_text_on_shm(window_state& w) {
    int width = 0, height = 0, pitch_px = 0;
    std::uint32_t* out = shm_begin_frame(width, height, pitch_px);
    if (!out) return;
    window_text& t = w.text;
    const picture_rect r = fit_picture(width, height);
    // The text keeps its own plan, apart from w.plan, since it scales 720x400 colours rather than
    // palette indices; it is rebuilt only when the fitted size changes.
    if (t.plan.out_w != r.w || t.plan.out_h != r.h) plan_sharp_bilinear_xrgb(t.plan, text_width, text_height, r.w, r.h);
    scale_sharp_bilinear_xrgb(t.plan, t.pixels.data(), out + std::ptrdiff_t(r.y) * pitch_px + r.x, pitch_px);
    shm_end_frame();
}

// The text picture scaled on the CPU straight into the window surface.
void draw_text_on_cpu(window_state& w) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (!surface) return;
    window_text& t = w.text;
    const picture_rect r = fit_picture(surface->w, surface->h);
    if (t.plan.out_w != r.w || t.plan.out_h != r.h) plan_sharp_bilinear_xrgb(t.plan, text_width, text_height, r.w, r.h);
    // The whole surface is blacked first and the picture area written over, not only the bars.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const bool xrgb = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xff0000u &&
                      surface->format->Gmask == 0xff00u && surface->format->Bmask == 0xffu;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + r.y * surface->pitch;
    if (xrgb) {
        scale_sharp_bilinear_xrgb(t.plan, t.pixels.data(), reinterpret_cast<std::uint32_t*>(target + r.x * 4),
                                  surface->pitch / 4);
    } else {
        // Scaled aside into the same buffer the show's picture uses, then converted by SDL into
        // the surface's format at the picture's offset.
        w.converted.resize(std::size_t(r.w) * r.h);
        scale_sharp_bilinear_xrgb(t.plan, t.pixels.data(), w.converted.data(), r.w);
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, w.converted.data(), r.w * 4, surface->format->format,
                          target + r.x * surface->format->BytesPerPixel, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(w.window);
}

}  // namespace

// The screen is drawn again only when the console hands over a newer serial or the cursor's blink
// state flips.
bool take_text(window_state& w, std::int64_t now_us) {
    window_text& t = w.text;
    const std::uint64_t serial = console_screen_take(t.screen, t.serial);
    const bool lit = text_cursor_lit(now_us);
    // The empty check makes the first call draw even when the serial and cursor still match their
    // starting values.
    if (serial == t.serial && lit == t.cursor_lit && !t.pixels.empty()) return false;
    t.serial = serial;
    t.cursor_lit = lit;
    t.pixels.resize(std::size_t(text_width) * text_height);
    text_draw(t.screen, lit, t.pixels.data());
    return true;
}

void draw_text_frame(window_state& w) {
    // Before take_text has drawn anything there is nothing to show, and the window is left as it
    // is.
    if (w.text.pixels.empty()) return;
    if (w.cpu_scaling) {
        if (shm_in_use())
            draw_text_on_shm(w);
        else
            draw_text_on_cpu(w);
        return;
    }
    draw_text_on_gpu(w, renderer_picture_rect(w));
}

// Nulling the pointers and clearing the plan makes the next draw remake both textures with the new
// renderer and rebuild the plan.
void drop_text_textures(window_state& w) {
    if (w.text.enlarged) SDL_DestroyTexture(w.text.enlarged);
    if (w.text.source) SDL_DestroyTexture(w.text.source);
    w.text.enlarged = w.text.source = nullptr;
    w.text.enlarged_w = w.text.enlarged_h = 0;
    w.text.plan = scale_plan{};
}

}  // namespace platform
