// tests/support/xvfb.cpp: starts a private Xvfb when no display is set.
#include "tests/support/xvfb.h"

#include <cstdlib>

#include "tests/support/x_server.h"

namespace test_support {

xvfb_display::xvfb_display() {
    // A non-empty DISPLAY is used as it stands and server_ stays -1, so the destructor neither
    // stops a server nor touches DISPLAY; an empty DISPLAY counts as unset and starts Xvfb.
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
        name_ = d;
        return;
    }
    if (!start_x_server("Xvfb", {"-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, server_, name_,
                        error_)) {
        error_ += " (is the xvfb package installed?)";
        // Clearing name_ makes ok() report false, whatever start_x_server left in it.
        name_.clear();
        return;
    }
    setenv("DISPLAY", name_.c_str(), 1);
}

xvfb_display::~xvfb_display() {
    if (server_ <= 0) return;
    stop_x_server(server_);
    // Unsetting rather than restoring is right here: this path runs only when DISPLAY was unset or
    // empty at construction.
    unsetenv("DISPLAY");
}

void xvfb_environment::SetUp() {
    display_ = new xvfb_display;
    // The failure message carries the server's error text.
    ASSERT_TRUE(display_->ok()) << display_->error();
}

void xvfb_environment::TearDown() {
    // Deleting stops the private server, if one was started, and unsets DISPLAY.
    delete display_;
    display_ = nullptr;
}

}  // namespace test_support
