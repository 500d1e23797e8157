// platform/desktop/sdl/wayland_queue.h: an event queue of our own on SDL's
// Wayland connection. SDL's event pump reads the socket (on this same
// thread) and files our objects' events on our queue, where only we
// dispatch them, so SDL never sees them and we never dispatch SDL's.
#pragma once
#include <wayland-client.h>

namespace platform {

// The display's registry, made on `queue`: the globals it announces, and
// everything bound from them, have their events filed there.
wl_registry* queue_registry(wl_display* display, wl_event_queue* queue);

// Files what has come on the socket, waiting up to wait_ms for it (0: not at
// all), then handles what is on `queue`.
void queue_dispatch(wl_display* display, wl_event_queue* queue, int wait_ms);

}  // namespace platform
