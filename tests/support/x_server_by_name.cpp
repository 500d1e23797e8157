// tests/support/x_server_by_name.cpp: the names, and the server each stands for.
#include "tests/support/x_server_by_name.h"

#include <cstdlib>

namespace test_support {

x_server_by_name::x_server_by_name(const std::string& name) {
    unsetenv("DISPLAY");  // so that xvfb_display starts one of its own
    if (name == "xvfb") {
        xvfb_ = std::make_unique<xvfb_display>();
        if (!xvfb_->ok()) error_ = xvfb_->error();
        return;
    }
    if (name != "xorg60" && name != "xorg144" && name != "xorg60-gl") {
        error_ = "no X server goes by the name " + name;
        return;
    }
    refresh_hz_ = name == "xorg144" ? 144 : 60;
    gl_asked_ = name == "xorg60-gl";
    if (gl_asked_) setenv("SDL_RENDER_DRIVER", "opengl", 1);
    xorg_ = std::make_unique<xorg_dummy_display>(refresh_hz_);
    if (!xorg_->ok()) error_ = xorg_->error();
}

x_server_by_name::~x_server_by_name() {
    if (gl_asked_) unsetenv("SDL_RENDER_DRIVER");
}

}  // namespace test_support
