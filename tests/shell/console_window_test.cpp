// The real program with no terminal on its standard input (/dev/null, as from
// the desktop's menu), under Xvfb: its console in the window's text mode,
// compared with the text screen's own drawing of what it printed; the prompt
// answered in the window; the show and the way back to the text screen; an
// error's line there too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/scale.h"
#include "platform/text_screen.h"
#include "tests/support/work_dir.h"
#include "tests/support/x11_grab.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

const std::string prompt = "--[ All done - hit anykey (or press ESC) !\n";
const std::string closing = "- miksi teit sen ? , a ZRM production, 1999 -\n";
const char* const title = "Doridaduzadi";
constexpr int generous_ms = 20000;

// The program started with standard input from /dev/null and standard output
// (and error) into a pipe the test reads.
class piped_program {
public:
    explicit piped_program(const fs::path& dir) {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int null_fd = open("/dev/null", O_RDONLY);
            dup2(null_fd, STDIN_FILENO);
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            if (chdir(dir.c_str()) != 0) std::_Exit(126);
            execl(DZD_PROGRAM, DZD_PROGRAM, static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        close(ends[1]);
        out_fd_ = ends[0];
    }
    ~piped_program() {
        if (pid_ > 0 && status_ == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_fd_ >= 0) close(out_fd_);
    }
    piped_program(const piped_program&) = delete;
    piped_program& operator=(const piped_program&) = delete;

    const std::string& output() const { return output_; }

    bool wait_for_output(const std::string& text, int timeout_ms) {
        const auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        while (output_.find(text) == std::string::npos) {
            if (clock_type::now() >= end) return false;
            read_some(20);
        }
        return true;
    }

    // The wait status, or -1 when the program still runs after timeout_ms.
    int wait_exit(int timeout_ms) {
        const auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        while (status_ == -1) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            if (clock_type::now() >= end) return -1;
            read_some(20);
        }
        read_some(0);
        return status_;
    }

private:
    void read_some(int timeout_ms) {
        pollfd p{out_fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return;
        char buffer[4096];
        const ssize_t n = read(out_fd_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, std::size_t(n));
        if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int status_ = -1;
    std::string output_;
};

int exit_code(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

// What the window must show for these bytes written on a cleared text
// screen, with the cursor lit or not: the text mode's own drawing, placed and
// scaled into a window of this size as the window does it.
std::vector<std::uint32_t> expected_window(const std::string& printed, bool cursor_lit, int width, int height) {
    platform::text_screen s;
    platform::text_clear(s);
    platform::text_write(s, printed.data(), printed.size());
    std::vector<std::uint32_t> text(std::size_t(platform::text_width) * platform::text_height);
    platform::text_draw(s, cursor_lit, text.data());
    std::vector<std::uint32_t> window(std::size_t(width) * height, 0xff000000u);
    const platform::picture_rect r = platform::fit_picture(width, height);
    platform::scale_plan plan;
    platform::plan_sharp_bilinear_xrgb(plan, platform::text_width, platform::text_height, r.w, r.h);
    platform::scale_sharp_bilinear_xrgb(plan, text.data(), window.data() + std::size_t(r.y) * width + r.x, width);
    return window;
}

// How many pixels of the grab differ from the expected picture.
long differing_pixels(const test_support::rgb_image& grab, const std::vector<std::uint32_t>& expected) {
    long differ = 0;
    for (int y = 0; y < grab.height; ++y) {
        for (int x = 0; x < grab.width; ++x) {
            const std::uint8_t* p = grab.at(x, y);
            const std::uint32_t e = expected[std::size_t(y) * grab.width + x];
            differ += p[0] != ((e >> 16) & 255) || p[1] != ((e >> 8) & 255) || p[2] != (e & 255);
        }
    }
    return differ;
}

// Whether most of the pixels the text lights are not in the grab.
bool text_mostly_gone(const test_support::rgb_image& grab, const std::vector<std::uint32_t>& expected) {
    long lit = 0;
    long gone = 0;
    for (int y = 0; y < grab.height; ++y) {
        for (int x = 0; x < grab.width; ++x) {
            const std::uint32_t e = expected[std::size_t(y) * grab.width + x];
            if ((e & 0xffffffu) == 0) continue;
            const std::uint8_t* p = grab.at(x, y);
            ++lit;
            gone += p[0] != ((e >> 16) & 255) || p[1] != ((e >> 8) & 255) || p[2] != (e & 255);
        }
    }
    return lit > 0 && gone * 2 > lit;
}

// Waits until the window shows the text screen with these bytes on it (the
// cursor lit or not, whichever the grab caught). On failure, how close it came.
::testing::AssertionResult window_shows(unsigned long window, const std::string& printed) {
    long fewest = -1;
    const auto end = clock_type::now() + std::chrono::milliseconds(generous_ms);
    while (clock_type::now() < end) {
        test_support::rgb_image grab;
        if (test_support::grab_window(window, grab) && grab.width > 0) {
            for (bool lit : {true, false}) {
                const long differ = differing_pixels(grab, expected_window(printed, lit, grab.width, grab.height));
                if (differ == 0) return ::testing::AssertionSuccess();
                if (fewest < 0 || differ < fewest) fewest = differ;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "the window never showed the text screen with \"" << printed
                                         << "\"; at best " << fewest << " pixels differed";
}

// Keys typed into the window, as a person would. SDL takes a window's keys
// a moment after it gets the focus (the first time, it waits for the focus to
// settle), so the keys come a little after it.
bool type_in_window(unsigned long window, const std::string& keys) {
    const std::string command = "xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.3 key " + keys;
    return std::system(command.c_str()) == 0;
}

struct show_dir : test_support::work_dir {
    explicit show_dir(bool with_module = true) : work_dir("dzd-console") {
        if (with_module) fs::copy_file(DZD_MODULE, path / "vaeaerae.xm");
    }
};

// The DOS screen with the prompt, then ESC in the window: status 0, the
// closing line alone on the text screen, and the window stays until a key.
TEST(ConsoleWindow, ThePromptIsOnTheTextScreenAndEscInTheWindowQuits) {
    show_dir dir;
    piped_program p(dir.path);
    ASSERT_TRUE(p.wait_for_output(prompt, generous_ms)) << p.output();
    const unsigned long window = test_support::find_window(title, generous_ms);
    ASSERT_NE(window, 0ul) << "no window for the console";
    EXPECT_TRUE(window_shows(window, p.output()));
    EXPECT_EQ(p.wait_exit(500), -1) << "end of input answered the prompt: " << p.output();

    ASSERT_TRUE(type_in_window(window, "Escape"));
    ASSERT_TRUE(p.wait_for_output(closing, generous_ms)) << p.output();
    EXPECT_EQ(p.output().substr(p.output().size() - closing.size()), closing);
    EXPECT_TRUE(window_shows(window, closing));
    EXPECT_EQ(p.wait_exit(1000), -1) << "the window went before the closing line could be read";
    ASSERT_TRUE(type_in_window(window, "space"));
    EXPECT_EQ(exit_code(p.wait_exit(generous_ms)), 0) << p.output();
}

// A key in the window starts the show, which takes the window; a key ends
// it, the closing line comes back on the text screen, and after a few seconds
// the window goes by itself.
TEST(ConsoleWindow, AKeyInTheWindowStartsTheShowAndTheTextScreenComesBack) {
    show_dir dir;
    piped_program p(dir.path);
    ASSERT_TRUE(p.wait_for_output(prompt, generous_ms)) << p.output();
    const unsigned long window = test_support::find_window(title, generous_ms);
    ASSERT_NE(window, 0ul);
    ASSERT_TRUE(window_shows(window, p.output()));

    ASSERT_TRUE(type_in_window(window, "x"));
    // The show takes the window: most of the text's lit pixels are gone.
    const std::string text = p.output();
    bool show_seen = false;
    const auto end = clock_type::now() + std::chrono::milliseconds(generous_ms);
    while (!show_seen && clock_type::now() < end) {
        test_support::rgb_image grab;
        if (test_support::grab_window(window, grab) && grab.width > 0)
            show_seen = text_mostly_gone(grab, expected_window(text, false, grab.width, grab.height));
        if (!show_seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(show_seen) << "the window still shows the text";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(type_in_window(window, "q"));
    ASSERT_TRUE(p.wait_for_output(closing, generous_ms)) << p.output();
    EXPECT_TRUE(window_shows(window, closing));
    EXPECT_EQ(p.wait_exit(2000), -1) << "the window went at once";
    EXPECT_EQ(exit_code(p.wait_exit(generous_ms)), 0) << p.output();
    EXPECT_EQ(test_support::find_window(title, 200), 0ul);
}

// No module: the player's line on the text screen, status 1 once the window
// is closed.
TEST(ConsoleWindow, AnErrorAtStartUpIsShownOnTheTextScreen) {
    show_dir dir(false);
    piped_program p(dir.path);
    ASSERT_TRUE(p.wait_for_output("MIDAS error: File does not exist\n", generous_ms)) << p.output();
    EXPECT_EQ(p.output().find(prompt), std::string::npos) << p.output();
    const unsigned long window = test_support::find_window(title, generous_ms);
    ASSERT_NE(window, 0ul);
    EXPECT_TRUE(window_shows(window, p.output().substr(p.output().find("MIDAS error"))));
    ASSERT_TRUE(test_support::close_window(window));
    EXPECT_EQ(exit_code(p.wait_exit(generous_ms)), 1) << p.output();
}

}  // namespace
