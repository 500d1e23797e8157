// platform/display_sdl.cpp: the window. Created, presented into, pumped and
// destroyed on the platform thread only; the main thread asks for it to be
// opened or closed and waits for the answer. Keys and the window's close
// button come back through a small queue.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/display.h"
#include "platform/internal.h"
#include "platform/quiet.h"
#include "platform/scale.h"

namespace platform {
namespace {

constexpr const char* window_title = "Doridaduzadi";
constexpr int start_w = 960;  // 3x, at 4:3
constexpr int start_h = 720;

// --- requests from the main thread ---
enum class request { none, open, close };
std::mutex request_mutex;
std::condition_variable request_cv;
request pending = request::none;
bool request_answered = false;
bool open_ok = false;
std::string open_error;

// --- keys from the window ---
std::mutex key_mutex;
std::deque<int> window_keys;
bool window_closed = false;  // the close button: one key, ESC
std::atomic<bool> window_open{false};

// --- SDL video, initialised on one thread at a time ---
std::mutex video_mutex;
int refresh_cache = -1;  // under video_mutex; -1: not asked yet

// --- the platform thread's own ---
struct window_state {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* source = nullptr;    // 320x200, one texel per pixel
    SDL_Texture* enlarged = nullptr;  // the source by whole factors, nearest pixel
    int enlarged_w = 0;
    int enlarged_h = 0;
    bool cpu_scaling = false;  // no renderer: we scale into the window surface
    scale_plan plan;
    std::vector<std::uint32_t> converted;  // for a window surface that is not XRGB
    bool vsync = false;
    bool video_up = false;
    bool dirty = true;  // the window must be drawn again (new picture, resize, expose)
    picture shown{};
    std::uint32_t rgb[256] = {};
} w;

void silence_sdl_log(void*, int, SDL_LogPriority, const char*) {}

bool driver_asked_for(const char* driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && SDL_strcasestr(asked, driver) != nullptr;
}

// Initialises SDL video on the calling thread. SDL's stand-ins for a missing
// display (dummy, offscreen) count as no display unless the user asked for
// them. Called with video_mutex held.
bool video_init(std::string& error) {
    SDL_LogSetOutputFunction(silence_sdl_log, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the console restores the terminal on signals
    quiet_stderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display to open a window on: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* stand_in : {"dummy", "offscreen"}) {
        if (driver && SDL_strcasecmp(driver, stand_in) == 0 && !driver_asked_for(stand_in)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            error = std::string("no display to open a window on: only SDL's ") + driver + " video";
            return false;
        }
    }
    return true;
}

int desktop_refresh_mhz() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) return 0;
    return mode.refresh_rate * 1000;
}

// The largest 4:3 size up to 960x720 that fits the desktop.
void first_window_size(int& width, int& height) {
    width = start_w;
    height = start_h;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    while (width > 320 && (width > usable.w || height > usable.h)) {
        width -= 4;
        height -= 3;
    }
}

void destroy_window() {
    window_open.store(false);
    w.plan = scale_plan{};
    if (w.enlarged) SDL_DestroyTexture(w.enlarged);
    if (w.source) SDL_DestroyTexture(w.source);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    w.enlarged = w.source = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
    w.enlarged_w = w.enlarged_h = 0;
    if (w.video_up) {
        std::lock_guard lock(video_mutex);
        quiet_stderr quiet;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        w.video_up = false;
    }
}

bool create_window(std::string& error) {
    {
        std::lock_guard lock(video_mutex);
        if (!video_init(error)) return false;
        refresh_cache = desktop_refresh_mhz();
        w.video_up = true;
        // Follow the display's own refresh only where it tells us its rate:
        // under Xvfb vsync'd presents run at some unrelated pace.
        w.vsync = cycle_sync_wanted() && refresh_cache > 0;
    }
    quiet_stderr quiet;
    int width = 0;
    int height = 0;
    first_window_size(width, height);
    w.window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w.window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        destroy_window();
        return false;
    }
    // Without vsync nothing is gained from a GPU renderer (under Xvfb it is
    // Mesa drawing on the CPU): we scale on the CPU straight into the window
    // surface, which is to be the plain X image in shared memory. A user's
    // SDL_RENDER_DRIVER still picks a renderer.
    w.cpu_scaling = !w.vsync && !std::getenv("SDL_RENDER_DRIVER");
    if (w.cpu_scaling) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(w.window)) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            destroy_window();
            return false;
        }
        w.shown.serial = 0;
        w.dirty = true;
        window_open.store(true);
        return true;
    }
    const Uint32 flags = SDL_RENDERER_TARGETTEXTURE | (w.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    w.renderer = SDL_CreateRenderer(w.window, -1, flags);
    if (w.renderer) {
        w.source = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     screen_w, screen_h);
    }
    if (!w.source) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        destroy_window();
        return false;
    }
    SDL_SetTextureScaleMode(w.source, SDL_ScaleModeNearest);
    w.shown.serial = 0;
    w.dirty = true;
    // The window's first frame is black, as the VGA's is after a mode set.
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderPresent(w.renderer);
    window_open.store(true);
    return true;
}

// Sharp bilinear: enlarge by whole factors (at least the output size, so the
// last step only shrinks a little), then filter linearly to the output size.
// Every source pixel becomes the same block, so no column comes out wider.
void ensure_enlarged(const SDL_Rect& dest) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.renderer, &info);
    const int max_w = info.max_texture_width > 0 ? info.max_texture_width : 4096;
    const int max_h = info.max_texture_height > 0 ? info.max_texture_height : 4096;
    const int fx = std::min(enlarge_factor(screen_w, dest.w), std::max(1, max_w / screen_w));
    const int fy = std::min(enlarge_factor(screen_h, dest.h), std::max(1, max_h / screen_h));
    if (w.enlarged && w.enlarged_w == fx * screen_w && w.enlarged_h == fy * screen_h) return;
    if (w.enlarged) SDL_DestroyTexture(w.enlarged);
    w.enlarged = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   fx * screen_w, fy * screen_h);
    w.enlarged_w = w.enlarged ? fx * screen_w : 0;
    w.enlarged_h = w.enlarged ? fy * screen_h : 0;
    if (w.enlarged) SDL_SetTextureScaleMode(w.enlarged, SDL_ScaleModeLinear);
}

void upload_picture() {
    widen_palette(w.shown.palette, w.rgb);
    if (w.cpu_scaling) return;  // scaled straight from the indices when drawn
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w.source, nullptr, &texels, &pitch) != 0) return;
    for (int y = 0; y < screen_h; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch);
        const std::uint8_t* in = w.shown.pixels + y * screen_w;
        for (int x = 0; x < screen_w; ++x) out[x] = w.rgb[in[x]];
    }
    SDL_UnlockTexture(w.source);
}

// The CPU's way: the picture scaled at its final size straight into the
// window surface, the bars filled black around it.
void draw_on_cpu() {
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
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, w.converted.data(), r.w * 4, surface->format->format,
                          static_cast<std::uint8_t*>(surface->pixels) + r.y * surface->pitch +
                              r.x * surface->format->BytesPerPixel,
                          surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(w.window);
}

// The GPU's way: nearest-pixel into the enlarged texture, then linear.
void draw_on_gpu(const SDL_Rect& dest) {
    ensure_enlarged(dest);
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

void draw_frame() {
    if (w.cpu_scaling) {
        draw_on_cpu();
        return;
    }
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(w.renderer, &out_w, &out_h);
    const picture_rect r = fit_picture(out_w, out_h);
    const SDL_Rect dest{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    draw_on_gpu(dest);
    SDL_RenderPresent(w.renderer);
}

bool is_modifier(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
        case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

// The DOS key code: ESC is 27, plain keys their ASCII code, the rest 0 as the
// extended keys gave.
int dos_key(SDL_Keycode sym) {
    if (sym == SDLK_KP_ENTER) return '\r';
    if (sym > 0 && sym < 128) return int(sym);
    return 0;
}

void push_key(int key) {
    std::lock_guard lock(key_mutex);
    window_keys.push_back(key);
}

void handle_event(const SDL_Event& e) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        std::lock_guard lock(key_mutex);
        window_closed = true;
        return;
    }
    if (e.type == SDL_WINDOWEVENT) {
        w.dirty = true;  // exposed, resized, shown again: draw it anew
        return;
    }
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    const SDL_Keycode sym = e.key.keysym.sym;
    if (is_modifier(sym)) return;
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
        const bool full = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    push_key(dos_key(sym));
}

void answer(bool ok, const std::string& error) {
    {
        std::lock_guard lock(request_mutex);
        pending = request::none;
        request_answered = true;
        open_ok = ok;
        open_error = error;
    }
    request_cv.notify_all();
}

bool ask_platform_thread(request r, std::string& error) {
    std::unique_lock lock(request_mutex);
    pending = r;
    request_answered = false;
    while (!request_answered) {
        if (!cycle_thread_running()) {
            pending = request::none;
            error = "no platform thread to open a window on";
            return false;
        }
        request_cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    error = open_error;
    return open_ok;
}

}  // namespace

int display_refresh_mhz() {
    std::lock_guard lock(video_mutex);
    if (refresh_cache >= 0) return refresh_cache;
    std::string ignored;
    if (!video_init(ignored)) return 0;  // no display: no rate; asked again next time
    refresh_cache = desktop_refresh_mhz();
    quiet_stderr quiet;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return refresh_cache;
}

bool backend_open(std::string& error) {
    {
        std::lock_guard lock(key_mutex);
        window_keys.clear();
        window_closed = false;
    }
    return ask_platform_thread(request::open, error);
}

void backend_close() {
    std::string ignored;
    ask_platform_thread(request::close, ignored);
}

bool backend_paces() { return w.window && w.vsync; }

// Without vsync nothing paces the presents, so an unchanged window is left
// alone: most of the show holds a picture for many retraces.
void backend_present() {
    if (!w.window) return;
    if (picture_take_newest(w.shown)) {
        upload_picture();
        w.dirty = true;
    }
    if (!w.dirty && !w.vsync) return;
    draw_frame();
    w.dirty = false;
}

void backend_service() {
    request r;
    {
        std::lock_guard lock(request_mutex);
        r = pending;
    }
    if (r == request::open) {
        std::string error;
        destroy_window();
        const bool ok = create_window(error);
        answer(ok, error);
    } else if (r == request::close) {
        destroy_window();
        answer(true, "");
    }
    if (!w.window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
}

void backend_thread_exit() { destroy_window(); }

bool backend_has_window() { return window_open.load(); }

bool backend_key_waiting() {
    std::lock_guard lock(key_mutex);
    return window_closed || !window_keys.empty();
}

int backend_take_key() {
    std::lock_guard lock(key_mutex);
    if (!window_keys.empty()) {
        const int key = window_keys.front();
        window_keys.pop_front();
        return key;
    }
    if (window_closed) {
        window_closed = false;
        return 27;
    }
    return -1;
}

}  // namespace platform
