// platform/desktop/sdl/wayland_shm.cpp: the window's pictures in shared
// memory on Wayland. wl_shm and the buffers live on an event queue of our
// own on SDL's connection (SDL's event pump files our events there; we
// handle them ourselves), and are attached to the surface SDL made for the
// window, which has no GL of its own.
#include "platform/desktop/sdl/wayland_shm.h"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/desktop/sdl/wayland_queue.h"

namespace platform {
namespace {

struct shm_buffer {
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false;  // the compositor may read it until it gives it back
};

// Three: one on the screen, one the compositor is taking, one to draw into.
constexpr int buffer_count = 3;

struct shm_state {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    SDL_Window* window = nullptr;
    shm_buffer buffers[buffer_count];
    int drawing = -1;  // the buffer between begin and end
};

shm_state s;

void on_release(void* data, wl_buffer*) { static_cast<shm_buffer*>(data)->busy = false; }

const wl_buffer_listener buffer_listener = {on_release};

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (!s.shm && std::strcmp(interface, wl_shm_interface.name) == 0)
        s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

void free_buffer(shm_buffer& b) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    if (b.pixels) munmap(b.pixels, b.bytes);
    b = shm_buffer{};
}

// A buffer of width x height in a memory file of its own.
bool make_buffer(shm_buffer& b, int width, int height) {
    free_buffer(b);
    const std::size_t bytes = std::size_t(width) * height * 4;
    const int fd = memfd_create("doridaduzadi-picture", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, std::int32_t(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    b.pixels = pixels;
    b.bytes = bytes;
    b.width = width;
    b.height = height;
    wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    return true;
}

}  // namespace

bool shm_open(SDL_Window* window) {
    shm_close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    s.display = info.info.wl.display;
    s.surface = info.info.wl.surface;
    s.window = window;
    s.queue = wl_display_create_queue(s.display);
    s.registry = queue_registry(s.display, s.queue);
    wl_registry_add_listener(s.registry, &registry_listener, nullptr);
    wl_display_roundtrip_queue(s.display, s.queue);
    if (!s.shm) {
        shm_close();
        return false;
    }
    return true;
}

void shm_close() {
    if (!s.display) return;
    for (shm_buffer& b : s.buffers) free_buffer(b);
    if (s.shm) wl_shm_destroy(s.shm);
    if (s.registry) wl_registry_destroy(s.registry);
    wl_display_flush(s.display);
    if (s.queue) wl_event_queue_destroy(s.queue);
    s = shm_state{};
}

bool shm_in_use() { return s.shm != nullptr; }

std::uint32_t* shm_begin_frame(int& width, int& height, int& pitch_px) {
    if (!s.shm) return nullptr;
    SDL_GetWindowSizeInPixels(s.window, &width, &height);
    if (width <= 0 || height <= 0) return nullptr;
    // Buffers given back since; should the compositor hold all three, it
    // gets a little while to give one back (it copies a buffer at its
    // repaint).
    for (int wait_ms : {0, 5, 5, 10}) {
        queue_dispatch(s.display, s.queue, wait_ms);
        for (int i = 0; i < buffer_count; ++i) {
            shm_buffer& b = s.buffers[i];
            if (b.busy) continue;
            // A new buffer is all black, and so the bars around the picture
            // stay, as every picture at this size goes to the same place.
            if ((b.width != width || b.height != height) && !make_buffer(b, width, height)) return nullptr;
            s.drawing = i;
            pitch_px = width;
            return static_cast<std::uint32_t*>(b.pixels);
        }
    }
    return nullptr;
}

void shm_end_frame() {
    if (s.drawing < 0) return;
    shm_buffer& b = s.buffers[s.drawing];
    s.drawing = -1;
    b.busy = true;
    wl_surface_attach(s.surface, b.buffer, 0, 0);
    wl_surface_damage(s.surface, 0, 0, INT32_MAX, INT32_MAX);  // the whole surface, in any version
    wl_surface_commit(s.surface);
    wl_display_flush(s.display);
}

}  // namespace platform
