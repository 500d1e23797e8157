// tests/support/xorg_dummy.cpp: writes the dummy driver's config and starts
// Xorg on a free display.
#include "tests/support/xorg_dummy.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/x_server.h"

namespace test_support {
namespace {

// 1280x1024 at 60 and at 144 Hz. The dummy driver has no real monitor, so the
// ranges are wide; VideoRam covers a 24-bit screen with room to spare.
std::string config_for(int refresh_hz) {
    return std::string(R"(Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x1024_60" 109.00 1280 1368 1496 1712 1024 1027 1034 1063 -hsync +vsync
  Modeline "1280x1024_144" 287.00 1280 1376 1512 1744 1024 1027 1034 1142 -hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1280x1024_)") +
           std::to_string(refresh_hz) + R"("
  EndSubSection
EndSection
)";
}

// What the server's log says went wrong, since the log goes with the
// folder: the line after "Fatal server error:" (the cause), else the last
// error line.
std::string errors_in(const std::string& log) {
    std::ifstream in(log);
    std::string last;
    bool after_fatal = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("(EE)", 0) != 0 || line.find_first_not_of(" ", 4) == std::string::npos) continue;
        if (after_fatal) return line;
        after_fatal = line.find("Fatal server error") != std::string::npos;
        last = line;
    }
    return last;
}

}  // namespace

xorg_dummy_display::xorg_dummy_display(int refresh_hz) {
    if (refresh_hz != 60 && refresh_hz != 144) {
        error_ = "the config has modes for 60 and 144 Hz only";
        return;
    }
    if (geteuid() != 0) {
        error_ = "Xorg with the dummy driver runs as root only";
        return;
    }
    char name[] = "/tmp/dzd-xorg-XXXXXX";
    if (!mkdtemp(name)) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = name;
    const std::string config = folder_ + "/xorg.conf";
    std::ofstream(config) << config_for(refresh_hz);
    // An empty folder of config snippets: nothing of the machine's own setup.
    std::filesystem::create_directory(folder_ + "/xorg.conf.d");
    log_ = folder_ + "/Xorg.log";
    std::string display;
    if (!start_x_server("Xorg",
                        {"-config", config, "-configdir", folder_ + "/xorg.conf.d", "-noreset", "-nolisten", "tcp",
                         "-logfile", log_},
                        server_, display, error_)) {
        const std::string errors = errors_in(log_);
        error_ += errors.empty() ? " (are xserver-xorg-core and xserver-xorg-video-dummy installed?)" : ": " + errors;
        return;
    }
    if (const char* d = std::getenv("DISPLAY")) {
        had_display_ = true;
        old_display_ = d;
    }
    name_ = display;
    setenv("DISPLAY", name_.c_str(), 1);
}

void xorg_dummy_display::end_server() {
    if (server_ > 0) kill(server_, SIGKILL);
    stop_x_server(server_);
    server_ = -1;
}

xorg_dummy_display::~xorg_dummy_display() {
    stop_x_server(server_);
    if (!name_.empty()) {
        if (had_display_)
            setenv("DISPLAY", old_display_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

}  // namespace test_support
