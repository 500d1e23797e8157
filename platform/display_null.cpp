// platform/display_null.cpp: the headless display for tests and benchmarks.
// No window: the mode always sets, pictures handed over are dropped, no key
// ever comes from a window, and there is no refresh rate to report.
#include "platform/display.h"
#include "platform/internal.h"

namespace platform {

int display_refresh_mhz() { return 0; }

bool backend_open(std::string&) { return true; }
void backend_close() {}
bool backend_paces() { return false; }

void backend_present() {
    static picture dropped{};
    picture_take_newest(dropped);  // keeps the hand-over exercised, as a window would
}

void backend_service() {}
void backend_thread_exit() {}
bool backend_has_window() { return false; }
bool backend_key_waiting() { return false; }
int backend_take_key() { return -1; }

}  // namespace platform
