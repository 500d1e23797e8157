// platform/desktop/sdl/wayland_queue.cpp: an event queue of our own on SDL's
// Wayland connection.
#include "platform/desktop/sdl/wayland_queue.h"

#include <poll.h>

namespace platform {

wl_registry* queue_registry(wl_display* display, wl_event_queue* queue) {
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    return registry;
}

void queue_dispatch(wl_display* display, wl_event_queue* queue, int wait_ms) {
    // SDL may have filed ours already: those first, then a read of our own.
    while (wl_display_prepare_read_queue(display, queue) != 0) wl_display_dispatch_queue_pending(display, queue);
    wl_display_flush(display);
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, wait_ms) > 0)
        wl_display_read_events(display);
    else
        wl_display_cancel_read(display);
    wl_display_dispatch_queue_pending(display, queue);
}

}  // namespace platform
