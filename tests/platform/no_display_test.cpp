// tests/platform/no_display_test.cpp: with no display at all, the refresh
// rate is 0 and set_gfx_mode fails with a clear reason; SDL's stand-in video
// drivers are not taken silently. Runs the fade demo without DISPLAY.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(NoDisplay, RefreshIsZeroAndTheModeFailsWithAReason) {
    const std::string cmd =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + FADE_DEMO + " </dev/null 2>&1";
    std::string out;
    int status = -1;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        status = pclose(f);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find("display refresh: 0 mHz"), std::string::npos) << out;
    EXPECT_NE(out.find("no graphics mode: no display to open a window on"), std::string::npos) << out;
}

}  // namespace
