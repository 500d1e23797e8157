// platform/null/display_null.cpp: the headless display for tests and benchmarks.
// No window: the mode always sets, pictures handed over are dropped and no key
// ever comes from a window. The emulated VGA still retraces at its own rate,
// so that is the rate reported (a recording runs at it).
#include "platform/display_backend.h"
#include "platform/internal.h"
#include "platform/retrace.h"

namespace platform {

int display_refresh_mhz() { return vga_refresh_mhz; }

bool backend_open(std::string&) { return true; }
void backend_close() {}

void backend_picture_ready() {
    static picture dropped{};
    picture_take_newest(dropped);  // keeps the hand-over exercised, as a window would
}

void backend_wait_for_setup() {}
std::int64_t backend_present_wait_us() { return 0; }
bool backend_has_window() { return false; }
bool backend_display_lost(std::string*) { return false; }
int backend_lost_fd() { return -1; }
void backend_text_changed() {}
bool backend_key_waiting() { return false; }
int backend_take_key() { return -1; }

}  // namespace platform
