// The real program, end to end: a person at a terminal, under Xvfb when no
// display is set. Console lines, the prompt, the ways into and out of the
// show, and the terminal left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pty_runner.h"
#include "tests/support/work_dir.h"
#include "tests/support/x11_grab.h"

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::pty_process;

namespace {

const std::string clear_screen = "\033[H\033[2J";
const std::string warning = "Unable to synchronize the refreshrate !\nCan't get away from this.\n";
const std::string banner = "\n--[ Doridaduzadi by tumpe-rolli & voru kelpa of ZRM, 1999\n\n";
const std::string progress = "--[ Initializing MIDAS 'n' Stuff...\n--[ Loading data...\n";
const std::string prompt = "--[ All done - hit anykey (or press ESC) !\n";
const std::string closing = "- miksi teit sen ? , a ZRM production, 1999 -\n";
constexpr int generous_ms = 20000;

// A fresh working directory, with the built module in it unless told otherwise.
struct show_dir : test_support::work_dir {
    explicit show_dir(bool with_module = true) : work_dir("dzd-program") {
        if (with_module) fs::copy_file(DZD_MODULE, path / "vaeaerae.xm");
    }
};

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
           a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Starts the program and waits for the prompt.
void start_to_prompt(pty_process& p) {
    ASSERT_TRUE(p.started());
    // The terminal may end lines with CR LF: wait for the words alone.
    ASSERT_TRUE(p.wait_for_output(prompt.substr(0, prompt.size() - 1), generous_ms)) << lines_of(p);
}

// The ordinary end: status 0, and the closing line last, on a cleared screen.
void expect_ordinary_end(pty_process& p) {
    ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 0);
    const std::string out = lines_of(p);
    const std::string tail = clear_screen + closing;
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// Starts the show from the prompt and waits for its window.
unsigned long start_show(pty_process& p) {
    p.write("x");
    return test_support::find_window("Doridaduzadi", generous_ms);
}

TEST(Program, EscAtThePromptQuitsWithTheClosingLineAndNoWindow) {
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path);
    start_to_prompt(p);
    p.write("\033");
    ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 0);
    // A display is there (even Xvfb, which reports no rate of its own): the
    // player measures the VGA's rate and gives no warning.
    EXPECT_EQ(lines_of(p), clear_screen + banner + progress + prompt + clear_screen + closing);
    EXPECT_EQ(test_support::find_window("Doridaduzadi", 200), 0ul);
}

TEST(Program, KeyTypedDuringLoadingAnswersThePrompt) {
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path);
    ASSERT_TRUE(p.started());
    p.write("\033");  // before anything is printed
    ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 0);
    EXPECT_NE(lines_of(p).find(prompt + clear_screen + closing), std::string::npos) << lines_of(p);
}

// The module cannot be had: the player's text, status 1, no prompt.
TEST(Program, ModuleProblemsEndAtStartUpWithThePlayersText) {
    struct {
        const char* what;
        const char* contents;  // nullptr: no file at all
        const char* expected;
    } cases[] = {
        {"missing", nullptr, "MIDAS error: File does not exist\n"},
        {"text", "this is not music, just a text file that happens to have the name\n", "MIDAS error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show_dir dir(false);
        if (c.contents)
            std::ofstream(dir.path / "vaeaerae.xm") << std::string(40, '-') + c.contents + std::string(300, '.');
        pty_process p({DZD_PROGRAM}, dir.path);
        ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 1);
        const std::string out = lines_of(p);
        const auto error_at = out.find(c.expected);
        ASSERT_NE(error_at, std::string::npos) << out;
        EXPECT_EQ(out.find(prompt), std::string::npos) << out;
        // The error stands on a cleared screen, and nothing follows its line.
        EXPECT_EQ(out.rfind(clear_screen), error_at - clear_screen.size());
        EXPECT_EQ(out.find('\n', error_at), out.size() - 1);
        EXPECT_GT(out.size() - error_at, std::string("MIDAS error: \n").size());
    }
}

// No datafile appended, or one cut short (which Allegro's own loader would
// crash on): a clear line before the prompt, status 1.
TEST(Program, WithoutAWholeDatafileTheProgramSaysSoBeforeThePrompt) {
    struct {
        const char* what;
        long keep_bytes;  // of the datafile file to append; 0: append nothing
    } cases[] = {{"none", 0}, {"cut in its first object", 1000}, {"cut in the font", 400000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show_dir dir;
        const fs::path bare = dir.path / "doridaduzadi";
        fs::copy_file(DZD_PROGRAM, bare);
        ASSERT_EQ(std::system(("exedat -d " + bare.string() + " > /dev/null").c_str()), 0);
        if (c.keep_bytes > 0) {
            const fs::path cut = dir.path / "cut.dat";
            fs::copy_file(DZD_DATAFILE, cut);
            fs::resize_file(cut, c.keep_bytes);
            ASSERT_EQ(std::system(("exedat " + bare.string() + " " + cut.string() + " > /dev/null").c_str()), 0);
        }
        pty_process p({bare.string()}, dir.path);
        ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 1);
        const std::string out = lines_of(p);
        EXPECT_EQ(out.find(prompt), std::string::npos) << out;
        EXPECT_NE(out.find("datafile appended to the program file is missing or damaged"), std::string::npos) << out;
    }
}

// The program finds the datafile in its own file wherever that file is: a
// folder name in UTF-8 under a UTF-8 or a C locale, one in Latin-1 that is
// no UTF-8 at all, and a path longer than Allegro's file name buffers.
TEST(Program, StartsFromAnyFolder) {
    struct {
        const char* what;
        std::string folder;  // under the working directory
        const char* locale;
    } cases[] = {
        {"UTF-8 name, UTF-8 locale", "j\xc3\xb6rg", "C.UTF-8"},
        {"UTF-8 name, C locale", "j\xc3\xb6rg", "C"},
        {"Latin-1 name, UTF-8 locale", "j\xf6rg", "C.UTF-8"},
        {"a path of 1200 bytes",
         std::string(5, 'x') + "/" + std::string(240, 'y') + "/" + std::string(240, 'z') + "/" + std::string(240, 'w') +
             "/" + std::string(240, 'v') + "/" + std::string(230, 'u'),
         "C.UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show_dir dir;
        const fs::path folder = dir.path / c.folder;
        fs::create_directories(folder);
        fs::copy_file(DZD_PROGRAM, folder / "doridaduzadi");
        fs::permissions(folder / "doridaduzadi", fs::perms::owner_all, fs::perm_options::add);
        fs::copy_file(dir.path / "vaeaerae.xm", folder / "vaeaerae.xm");
        pty_process p({(folder / "doridaduzadi").string()}, folder.string(),
                      {std::string("LC_ALL=") + c.locale, std::string("LANG=") + c.locale});
        start_to_prompt(p);
        p.write("\033");
        EXPECT_EQ(exit_code(p.wait_exit(generous_ms)), 0) << lines_of(p);
    }
}

TEST(Program, AKeyOnTheTerminalEndsTheShow) {
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path);
    start_to_prompt(p);
    ASSERT_NE(start_show(p), 0ul) << "no window";
    p.write("q");
    expect_ordinary_end(p);
    EXPECT_EQ(p.unread_input(2000), "q") << "the key was read, not left for the next program";
}

// With no sound output of any kind (no sound server, no audio driver) the
// show still runs, silently, and ends in the ordinary way.
TEST(Program, WithNoSoundOutputTheShowStillRuns) {
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path,
                  {"SDL_AUDIODRIVER=program-test-no-such-driver", "PULSE_SERVER=unix:/nonexistent/pulse/native"});
    start_to_prompt(p);
    ASSERT_NE(start_show(p), 0ul) << "no window: " << lines_of(p);
    p.write("q");
    expect_ordinary_end(p);
    EXPECT_EQ(lines_of(p).find("MIDAS error"), std::string::npos) << lines_of(p);
}

// Keys typed into the window, as a person would (focus, then the X test
// extension), by xdotool.
bool type_in_window(unsigned long window, const std::string& keys) {
    const std::string command = "xdotool windowfocus --sync " + std::to_string(window) + " key " + keys;
    return std::system(command.c_str()) == 0;
}

TEST(Program, AKeyInTheWindowEndsTheShowButModifiersAndAltEnterDoNot) {
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path);
    start_to_prompt(p);
    const unsigned long window = start_show(p);
    ASSERT_NE(window, 0ul);
    ASSERT_TRUE(type_in_window(window, "shift ctrl alt alt+Return alt+Return"));
    EXPECT_EQ(p.wait_exit(1500), -1) << "the show ended on a key that is no key";
    ASSERT_TRUE(type_in_window(window, "x"));
    expect_ordinary_end(p);
}

TEST(Program, ClosingTheWindowEndsTheShow) {
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path);
    start_to_prompt(p);
    const unsigned long window = start_show(p);
    ASSERT_NE(window, 0ul);
    ASSERT_TRUE(test_support::close_window(window));
    expect_ordinary_end(p);
}

TEST(Program, SigtermDuringTheShowRestoresTheTerminal) {
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path);
    ASSERT_TRUE(p.started());
    const termios before = p.modes();  // as the terminal was before the program touched it
    start_to_prompt(p);
    ASSERT_NE(start_show(p), 0ul);
    p.signal(SIGTERM);
    const int status = p.wait_exit(generous_ms);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(same_modes(before, p.modes()));
}

TEST(Program, WithoutADisplayTheShowCannotStartAndSaysWhy) {
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path, {"DISPLAY=", "WAYLAND_DISPLAY="});
    start_to_prompt(p);
    p.write("x");
    ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 1);
    const std::string out = lines_of(p);
    EXPECT_EQ(out.find(clear_screen + warning + banner), 0u) << "no display, no rate: the warning" << out;
    EXPECT_NE(out.find("Unable to set the 320x200 graphics mode: "), std::string::npos) << out;
}

}  // namespace
