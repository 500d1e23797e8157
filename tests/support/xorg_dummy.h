// tests/support/xorg_dummy.h: a real X server with a refresh rate for window
// tests. Xvfb reports no rate, so the vsync'd path never runs under it; Xorg
// with its dummy video driver reports the rate of its mode and blocks GL
// presents on its (timer-made) vertical blank. Its config and log live in a
// temporary folder that goes with the object. Xorg runs as root only.
#pragma once
#include <sys/types.h>

#include <string>

namespace test_support {

class xorg_dummy_display {
public:
    // refresh_hz: 60 or 144 (the modes the config carries). Sets DISPLAY for
    // the life of the object.
    explicit xorg_dummy_display(int refresh_hz);
    ~xorg_dummy_display();
    xorg_dummy_display(const xorg_dummy_display&) = delete;
    xorg_dummy_display& operator=(const xorg_dummy_display&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // e.g. ":3"
    const std::string& error() const { return error_; }
    const std::string& log_file() const { return log_; }

    // Kills the server at once, as a crash or a lost link would end it.
    void end_server();

private:
    pid_t server_ = -1;
    std::string folder_;
    std::string log_;
    std::string name_;
    std::string error_;
    std::string old_display_;
    bool had_display_ = false;
};

}  // namespace test_support
