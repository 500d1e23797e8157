// tests/support/x_server_by_name.h: a private X server of the kind a test or a
// benchmark names: "xorg60" or "xorg144" (Xorg's dummy driver at that refresh
// rate), "xorg60-gl" (the same at 60 Hz, with SDL's GL renderer asked for),
// or "xvfb" (no refresh rate: the CPU scales). Never the caller's own
// display: DISPLAY names the private server for the life of the object.
#pragma once
#include <memory>
#include <string>

#include "tests/support/xorg_dummy.h"
#include "tests/support/xvfb.h"

namespace test_support {

class x_server_by_name {
public:
    explicit x_server_by_name(const std::string& name);
    // Ends the server, and takes back SDL_RENDER_DRIVER where it asked for GL.
    ~x_server_by_name();
    x_server_by_name(const x_server_by_name&) = delete;
    x_server_by_name& operator=(const x_server_by_name&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool is_xvfb() const { return xvfb_ != nullptr; }
    int refresh_hz() const { return refresh_hz_; }  // 0: Xvfb, which reports none
    bool gl_asked() const { return gl_asked_; }     // SDL_RENDER_DRIVER=opengl, for this process and its children

private:
    std::unique_ptr<xorg_dummy_display> xorg_;
    std::unique_ptr<xvfb_display> xvfb_;
    int refresh_hz_ = 0;
    bool gl_asked_ = false;
    std::string error_;
};

}  // namespace test_support
