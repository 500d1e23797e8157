// tests/platform/desktop_test.cpp: the real program on Debian's default
// desktop, Wayland with PipeWire, as a person runs it there: started from a
// terminal, the show in a window on weston, natively (SDL's Wayland driver)
// and through XWayland (SDL's default on a Wayland desktop), the music on
// PipeWire. Everything is seen and done through the compositor's own output
// and seat: the picture is read back from weston's window, keys are typed and
// the window's close button clicked there. And on each sound server, ESC at
// the prompt ends the program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_runner.h"
#include "tests/support/sound_server.h"
#include "tests/support/weston.h"
#include "tests/support/work_dir.h"
#include "tests/support/x11_grab.h"

namespace test_support {
// Names for the cases, in test names and messages.
void PrintTo(wayland_kind kind, std::ostream* os) {
    *os << (kind == wayland_kind::native ? "NativeWayland" : "XWayland");
}
void PrintTo(server_kind kind, std::ostream* os) { *os << name_of(kind); }
}  // namespace test_support

namespace {

using test_support::pty_process;
using test_support::server_kind;
using test_support::wayland_kind;
using test_support::weston_desktop;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool timing_distorted = true;  // a sanitizer slows the program's threads several times over
#else
constexpr bool timing_distorted = false;
#endif

constexpr int generous_ms = 20000;
constexpr double vga_period_ms = 1e6 / 70086.0;
const std::string prompt = "--[ All done - hit anykey (or press ESC) !";
const std::string closing = "- miksi teit sen ? , a ZRM production, 1999 -";

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
           a.c_cc[VTIME] == b.c_cc[VTIME];
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string program_dir() { return std::filesystem::path(DZD_PROGRAM).parent_path().string(); }

// How many pixels of the output show the desktop behind the windows.
int background_pixels(const test_support::rgb_image& img) {
    const unsigned bg = weston_desktop::background_rgb;
    int n = 0;
    for (int y = 0; y < img.height; y += 4)
        for (int x = 0; x < img.width; x += 4) {
            const auto* p = img.at(x, y);
            n += p[0] == (bg >> 16) && p[1] == ((bg >> 8) & 0xff) && p[2] == (bg & 0xff);
        }
    return n;
}

// One desktop and the sound server for a test.
class WaylandDesktop : public ::testing::TestWithParam<wayland_kind> {
protected:
    void SetUp() override {
        sound = test_support::start_sound_server(server_kind::pipewire);
        ASSERT_TRUE(sound->ok()) << sound->error();
        desktop = std::make_unique<weston_desktop>(GetParam());
        ASSERT_TRUE(desktop->ok()) << desktop->error();
        // This process looks and types on the host display, where weston's
        // output is.
        const char* d = std::getenv("DISPLAY");
        old_display = d ? d : "";
        setenv("DISPLAY", desktop->host_display().c_str(), 1);
    }
    void TearDown() override {
        program.reset();
        if (old_display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", old_display.c_str(), 1);
        desktop.reset();
        sound.reset();
    }

    // Starts the program from the terminal, answers the prompt and waits for
    // the window's inside in weston's output.
    void start_show() {
        std::vector<std::string> env = joined(desktop->client_environment(), sound->client_environment());
        env.push_back("DZD_PRESENT_NOTE=" + present_note());  // how the window timed its way, as it closes
        program = std::make_unique<pty_process>(std::vector<std::string>{DZD_PROGRAM}, program_dir(), env);
        ASSERT_TRUE(program->started());
        terminal_before = program->modes();
        ASSERT_TRUE(program->wait_for_output(prompt, generous_ms)) << program->output();
        key_at = std::chrono::steady_clock::now();
        program->write("x");
        ASSERT_TRUE(desktop->find_window_inside(generous_ms, inside)) << "no window showed on weston's output\n"
                                                                      << program->output();
        // A click inside, as a person does before typing into a new window:
        // whichever window had the keyboard, it is this one's now.
        ASSERT_TRUE(click(inside.x + inside.width / 2, inside.y + inside.height / 2));
        if (GetParam() == wayland_kind::xwayland) {
            // The window is an X client of Xwayland, as the case says.
            setenv("DISPLAY", desktop->xwayland_display().c_str(), 1);
            const unsigned long x_window = test_support::find_window("Doridaduzadi", 0);
            setenv("DISPLAY", desktop->host_display().c_str(), 1);
            EXPECT_NE(x_window, 0ul) << "the window is not on Xwayland's display";
        }
    }

    // Keys as a person types them on the desktop's keyboard (xdotool's names),
    // to whatever window weston has given the focus.
    bool type(const std::string& keys) {
        const std::string command =
            "xdotool windowfocus --sync " + std::to_string(desktop->output_window()) + " key --delay 50 " + keys;
        return std::system(command.c_str()) == 0;
    }

    // A click at x, y of weston's output.
    bool click(int x, int y) {
        if (!desktop->point_at(x, y)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::system("xdotool click 1") == 0;
    }

    // The look of a frame's button at x, y: the mean colour of a patch above
    // and left of the spot, where the pointer's arrow (drawn down and right
    // of its tip) never covers it. False when the output cannot be read.
    bool button_look(int x, int y, int rgb[3]) {
        test_support::rgb_image img;
        if (!test_support::grab_window(desktop->output_window(), img)) return false;
        int sum[3] = {0, 0, 0}, n = 0;
        for (int py = y - 6; py <= y - 3; ++py)
            for (int px = x - 9; px <= x - 3; ++px, ++n)
                for (int c = 0; c < 3; ++c) sum[c] += img.at(px, py)[c];
        for (int c = 0; c < 3; ++c) rgb[c] = sum[c] / n;
        return true;
    }

    // A click on a button of the window's frame, as a person makes it: once
    // the frame is drawn, onto the button, and the press only when the button
    // has lit under the pointer. That light is the frame's own sign that the
    // pointer reached it through the compositor (and, through XWayland, the
    // X server and weston's window manager); a press sent before then may
    // land on a frame that is not yet there, or that has not yet taken the
    // pointer. False, with why, when the button never lights.
    bool click_frame_button(int x, int y, std::string& why) {
        auto differs = [](const int a[3], const int b[3]) {
            return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
        };
        const unsigned bg = weston_desktop::background_rgb;
        const int desk[3] = {int(bg >> 16), int((bg >> 8) & 0xff), int(bg & 0xff)};
        // Drawn: not the desktop's colour, and the same in two looks 100 ms
        // apart.
        int before[3] = {}, now[3] = {-1000, -1000, -1000};
        bool drawn = false;
        for (int waited = 0; !drawn && waited < generous_ms; waited += 100) {
            std::copy(now, now + 3, before);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            drawn = button_look(x, y, now) && differs(now, desk) && !differs(before, now);
        }
        if (!drawn) {
            why = "the window's frame was never drawn at the close button";
            return false;
        }
        // Onto the spot; again after a while if the button has not lit.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!desktop->point_at(x, y)) {
                why = "the pointer could not be moved";
                return false;
            }
            for (int waited = 0; waited < 2000; waited += 50) {
                if (button_look(x, y, now) && differs(before, now)) {
                    // A real press (XTEST): weston ignores one sent to its window.
                    if (std::system("xdotool click 1") == 0) return true;
                    why = "xdotool could not click";
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        why = "the close button did not light under the pointer";
        return false;
    }

    // The ordinary end: status 0, the closing line, the terminal as it was.
    void expect_ordinary_end() {
        ASSERT_EQ(exit_code(program->wait_exit(generous_ms)), 0) << program->output();
        const std::string out = program->output();
        EXPECT_NE(out.find(closing), std::string::npos) << out;
        EXPECT_TRUE(same_modes(terminal_before, program->modes())) << "the terminal was not restored";
    }

    std::string present_note() const { return folder.file("present-note"); }

    test_support::work_dir folder{"dzd-desktop"};
    std::unique_ptr<test_support::sound_server> sound;
    std::unique_ptr<weston_desktop> desktop;
    std::unique_ptr<pty_process> program;
    std::string old_display;
    termios terminal_before{};
    std::chrono::steady_clock::time_point key_at;
    test_support::area inside;
};

// One reading of the picture's brightest pixel.
struct reading {
    double at_ms;  // since the key that started the show
    int most;
};

// How long a card's fade from full to black takes, from the readings taken
// while it fell (a line fitted through them): the readings' own latency and
// the compositor's steps do not bias it, as they would an onset and an end.
double ramp_ms(const std::vector<reading>& fall) {
    double n = 0, st = 0, sb = 0, stt = 0, stb = 0;
    for (const reading& r : fall) {
        if (r.most < 25 || r.most > 230) continue;  // the ramp's straight middle
        n += 1;
        st += r.at_ms;
        sb += r.most;
        stt += r.at_ms * r.at_ms;
        stb += r.at_ms * r.most;
    }
    if (n < 10) return -1;
    const double slope = (n * stb - st * sb) / (n * stt - st * st);  // per ms, negative
    return slope < 0 ? -255 / slope : 0;
}

// The opening cards light and fade out (fade_out(1): each of 64 levels
// loaded at two retraces) on the VGA's clock, never faster, whatever the
// compositor's pace (a show paced by a 144 Hz one would fade twice as fast),
// and are not held up by the window's presents. The first card lights within
// a moment of the key; the second comes on the music's next pattern, some
// seconds on.
TEST_P(WaylandDesktop, TheOpeningCardsLightAndFadeOnTheVgasClock) {
    start_show();
    if (HasFatalFailure()) return;
    std::vector<std::vector<reading>> cards;  // the readings of each card seen, lit to black
    {
        test_support::pixel_watch watch(desktop->output_window());
        bool lit = false;
        // Both have come by then; a card still lit is watched to its end.
        const auto end = key_at + std::chrono::seconds(14);
        const auto give_up = key_at + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up &&
               (lit || (cards.size() < 2 && std::chrono::steady_clock::now() < end))) {
            const int most = watch.brightest(inside.x + 2, inside.y + 2, inside.width - 4, inside.height - 4);
            const double at =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - key_at).count();
            if (most < 0) continue;
            if (most > 0 && !lit) cards.emplace_back();
            lit = most > 0;
            if (lit) cards.back().push_back({at, most});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string seen;
    for (const auto& card : cards)
        seen += " lit from " + std::to_string(int(card.front().at_ms)) + " to " +
                std::to_string(int(card.back().at_ms)) + " ms;";
    ASSERT_FALSE(cards.empty()) << "no opening card lit";
    const bool first_seen = cards[0].front().at_ms < 4000;
    ASSERT_EQ(cards.size(), first_seen ? 2u : 1u) << "the opening cards did not light and go black:" << seen;
    std::vector<double> ramps;
    for (const auto& card : cards) ramps.push_back(ramp_ms(card));
    // From full to black: 63 levels of two retraces.
    const double vga_ramp_ms = 126 * vga_period_ms;
    std::printf("[ figures  ] %s:%s; fades from full to black:",
                GetParam() == wayland_kind::native ? "native Wayland" : "XWayland", seen.c_str());
    for (const double ramp : ramps) std::printf(" %.0f ms", ramp);
    std::printf(" (on the VGA's clock %.0f ms)\n", vga_ramp_ms);
    for (const double ramp : ramps) {
        if (ramp >= 0) {
            EXPECT_GT(ramp, vga_ramp_ms * 0.95) << "a fade ran faster than the VGA";
        }
    }
    // Under a sanitizer the program and the readings run several times
    // slower, and a card's fade has come back with too few readings on its
    // ramp to time it.
    if (!timing_distorted) {
        EXPECT_GE(*std::min_element(ramps.begin(), ramps.end()), 0) << "a fade went too fast to be timed:" << seen;
    }
    // A loaded machine keeps the show's thread from a retrace now and then,
    // which lengthens a fade (on two busy processors, by up to a fifth: a
    // 60 Hz pace, 17 % slower, cannot be told from that here), and may keep
    // it from the music's first row until that has passed (the first card is
    // then skipped, as the original skipped any row that passed while it was
    // held up).
    if (!timing_distorted) {
        EXPECT_TRUE(first_seen) << "the first opening card was not seen:" << seen;
        EXPECT_LT(*std::min_element(ramps.begin(), ramps.end()), vga_ramp_ms * 1.25)
            << "every fade was held up far past its retraces";
    }
    ASSERT_TRUE(type("x"));
    expect_ordinary_end();
}

// Alt+Enter makes the window fill weston's output (no desktop left to see)
// and the window again; neither it nor a modifier alone ends the show, and
// then a key does.
TEST_P(WaylandDesktop, AltEnterTogglesFullscreenAndAKeyEndsTheShow) {
    start_show();
    if (HasFatalFailure()) return;
    test_support::rgb_image img;
    ASSERT_TRUE(test_support::grab_window(desktop->output_window(), img));
    ASSERT_GT(background_pixels(img), 1000) << "the desktop does not show around the window";
    auto wait_for_background = [&](bool seen) {
        for (int waited = 0; waited < 5000; waited += 50) {
            if (test_support::grab_window(desktop->output_window(), img) && (background_pixels(img) > 0) == seen)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(type("shift ctrl alt+Return"));
    EXPECT_TRUE(wait_for_background(false)) << "Alt+Enter did not make the window fill the output";
    ASSERT_TRUE(type("alt+Return"));
    EXPECT_TRUE(wait_for_background(true)) << "Alt+Enter again did not give the window back";
    EXPECT_EQ(program->wait_exit(1000), -1) << "the show ended on Alt+Enter or a modifier";
    ASSERT_TRUE(type("x"));
    expect_ordinary_end();
}

// On a compositing desktop a frame reaches the screen at the compositor's
// next repaint, well after the present returned: the window times its way
// by the compositor's own word (its presentation feedback natively, under
// XWayland the count XWayland keeps by the compositor's frame callbacks), as
// the first of the opening card's frames are shown.
TEST_P(WaylandDesktop, TheWindowTimesItsWayToTheScreenByTheCompositorsWord) {
    start_show();
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the first card fades, frame after frame
    ASSERT_TRUE(type("x"));
    expect_ordinary_end();
    std::FILE* f = std::fopen(present_note().c_str(), "r");
    ASSERT_NE(f, nullptr) << "the window left no note of its way to the screen";
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    ASSERT_TRUE(read);
    const std::string said = line;
    const std::string measure = "the window's way to the screen: the display's report of the frame presented; ";
    ASSERT_EQ(said.rfind(measure, 0), 0u) << said;
    const int reports = std::atoi(said.c_str() + measure.size());
    EXPECT_GT(reports, 0) << said;
}

// The close button on the window's title bar (drawn by libdecor for a
// Wayland client, by weston for an X one): at the bar's right end.
TEST_P(WaylandDesktop, ClosingTheWindowEndsTheShow) {
    start_show();
    if (HasFatalFailure()) return;
    std::string why;
    ASSERT_TRUE(click_frame_button(inside.x + inside.width - 15, inside.y - 12, why)) << why;
    expect_ordinary_end();
}

INSTANTIATE_TEST_SUITE_P(Weston, WaylandDesktop, ::testing::Values(wayland_kind::native, wayland_kind::xwayland),
                         [](const ::testing::TestParamInfo<wayland_kind>& info) {
                             return std::string(info.param == wayland_kind::native ? "NativeWayland" : "XWayland");
                         });

// A desktop that offers both ways, the compositor and XWayland, with no
// choice made by the user: the window goes to the compositor itself.
class BothWays : public WaylandDesktop {};

TEST_P(BothWays, TheWindowGoesToTheCompositorNotThroughXwayland) {
    std::vector<std::string> env;
    for (const std::string& e : desktop->client_environment())
        if (e.rfind("SDL_VIDEODRIVER=", 0) != 0) env.push_back(e);
    ASSERT_FALSE(desktop->xwayland_display().empty());
    program = std::make_unique<pty_process>(std::vector<std::string>{DZD_PROGRAM}, program_dir(),
                                            joined(env, sound->client_environment()));
    ASSERT_TRUE(program->wait_for_output(prompt, generous_ms)) << program->output();
    program->write("x");
    ASSERT_TRUE(desktop->find_window_inside(generous_ms, inside)) << "no window showed on weston's output\n"
                                                                  << program->output();
    setenv("DISPLAY", desktop->xwayland_display().c_str(), 1);
    const unsigned long x_window = test_support::find_window("Doridaduzadi", 0);
    setenv("DISPLAY", desktop->host_display().c_str(), 1);
    EXPECT_EQ(x_window, 0ul) << "the window went through Xwayland";
    program->write("x");
    EXPECT_EQ(exit_code(program->wait_exit(generous_ms)), 0) << program->output();
}

INSTANTIATE_TEST_SUITE_P(Weston, BothWays, ::testing::Values(wayland_kind::xwayland),
                         [](const ::testing::TestParamInfo<wayland_kind>&) {
                             return std::string("WaylandAndXWayland");
                         });

// ESC at the prompt ends the program at once on either server: a hang check
// (bench_key_to_exit measures how long it takes). No display is needed for
// the prompt; the sound output is open by then.
class SoundServerPrompt : public ::testing::TestWithParam<server_kind> {};

TEST_P(SoundServerPrompt, EscAtThePromptEndsTheProgram) {
    const std::string kept_out = test_support::server_kept_out(GetParam());
    if (!kept_out.empty()) GTEST_SKIP() << kept_out;
    const auto sound = test_support::start_sound_server(GetParam());
    ASSERT_TRUE(sound->ok()) << sound->error();
    pty_process p({DZD_PROGRAM}, program_dir(), joined(sound->client_environment(), {"DISPLAY=", "WAYLAND_DISPLAY="}));
    ASSERT_TRUE(p.started());
    const termios before = p.modes();
    ASSERT_TRUE(p.wait_for_output(prompt, generous_ms)) << p.output();
    p.write("\033");
    ASSERT_EQ(exit_code(p.wait_exit(10000)), 0) << p.output();
    EXPECT_NE(p.output().find(closing), std::string::npos) << p.output();
    EXPECT_TRUE(same_modes(before, p.modes()));
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerPrompt, ::testing::Values(server_kind::pulseaudio, server_kind::pipewire),
                         [](const ::testing::TestParamInfo<server_kind>& info) {
                             return std::string(test_support::name_of(info.param));
                         });

}  // namespace
