// The real program against what a careless or unlucky user does to it: the
// display going away, signals, job control, a reader that leaves, closed
// standard descriptors, a module that is no file, no display at all. Each
// through a pseudo-terminal: the exit status, the last line, and the
// terminal's modes once the program has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/pty_runner.h"
#include "tests/support/work_dir.h"
#include "tests/support/x11_grab.h"
#include "tests/support/x_server.h"
#include "tests/support/xorg_dummy.h"

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::pty_process;

namespace {

const std::string prompt = "--[ All done - hit anykey (or press ESC) !";
const std::string closing = "- miksi teit sen ? , a ZRM production, 1999 -";
constexpr int generous_ms = 20000;

// A fresh working directory with the built module in it.
struct show_dir : test_support::work_dir {
    show_dir() : work_dir("dzd-faults") { fs::copy_file(DZD_MODULE, path / "vaeaerae.xm"); }
};

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

bool cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO); }
bool raw(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

// Waits up to timeout_ms for the terminal's modes to be raw (or cooked).
bool modes_become(const pty_process& p, bool want_raw, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (want_raw ? raw(p.modes()) : cooked(p.modes())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

enum class moment { prompt, show };

// Brings the program to the moment: the prompt (its window made ready,
// hidden) or the show (a key pressed, the window up). The window's X id.
unsigned long reach(pty_process& p, moment when) {
    EXPECT_TRUE(p.wait_for_output(prompt, generous_ms)) << lines_of(p);
    if (when == moment::prompt) {
        for (int i = 0; i < 200; ++i) {
            if (const unsigned long hidden = test_support::find_hidden_window("Doridaduzadi")) return hidden;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return 0;
    }
    p.write("x");
    return test_support::find_window("Doridaduzadi", generous_ms);
}

// A display of the test's own, to take away: a private Xvfb on DISPLAY for
// the life of the object.
struct own_display {
    pid_t server = -1;
    std::string name, error, saved;
    own_display() {
        saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        if (test_support::start_x_server("Xvfb", {"-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                                         server, name, error))
            setenv("DISPLAY", name.c_str(), 1);
    }
    void kill_server() {
        kill(server, SIGKILL);
        test_support::stop_x_server(server);
        server = -1;
    }
    ~own_display() {
        test_support::stop_x_server(server);
        setenv("DISPLAY", saved.c_str(), 1);
    }
};

// However the display goes (the window killed by xdotool windowkill, as
// xkill does; the window destroyed by another client; the X server itself),
// at the prompt or during the show: status 1, one line that says so, the
// terminal as it was. A window destroyed at the prompt is found out when the
// key asks for it.
TEST(Faults, LosingTheDisplayEndsTheProgramInOrder) {
    enum class loss { window_killed, window_destroyed, server_gone };
    struct {
        const char* what;
        moment when;
        loss how;
    } cases[] = {
        {"window killed at the prompt", moment::prompt, loss::window_killed},
        {"window killed during the show", moment::show, loss::window_killed},
        {"window destroyed at the prompt", moment::prompt, loss::window_destroyed},
        {"window destroyed during the show", moment::show, loss::window_destroyed},
        {"X server gone at the prompt", moment::prompt, loss::server_gone},
        {"X server gone during the show", moment::show, loss::server_gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        own_display display;
        ASSERT_GT(display.server, 0) << display.error;
        show_dir dir;
        pty_process p({DZD_PROGRAM}, dir.path.string());
        ASSERT_TRUE(p.started());
        const termios before = p.modes();
        const unsigned long window = reach(p, c.when);
        ASSERT_NE(window, 0ul) << lines_of(p);
        if (c.when == moment::show) std::this_thread::sleep_for(std::chrono::seconds(1));  // the show under way
        // windowkill ends the window's connection (XKillClient); windowclose
        // destroys the window itself (XDestroyWindow).
        const std::string xdotool = c.how == loss::window_killed ? "xdotool windowkill " : "xdotool windowclose ";
        if (c.how == loss::server_gone)
            display.kill_server();
        else
            ASSERT_EQ(std::system((xdotool + std::to_string(window)).c_str()), 0);
        if (c.how == loss::window_destroyed && c.when == moment::prompt) p.write("x");
        ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 1) << lines_of(p);
        const std::string out = lines_of(p);
        const std::string said =
            std::string("The display was lost: ") +
            (c.how == loss::window_destroyed ? "the window was destroyed from outside"
                                             : "the connection to the X server " + display.name + " broke") +
            ".\n";
        ASSERT_GE(out.size(), said.size()) << out;
        EXPECT_EQ(out.substr(out.size() - said.size()), said) << out;
        EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
        EXPECT_EQ(p.modes().c_lflag, before.c_lflag);
    }
}

// On an X server that offers GL, as a desktop's does (Xorg here), the program
// loads GL's library, whose exit handler closes the X connection. The
// server going during the show still ends the program at once, in order:
// exit() would wait in that handler for ever, on the connection's lock that
// the thread which found it broken keeps.
TEST(Faults, AnXServerWithGLGoingEndsTheProgram) {
    test_support::xorg_dummy_display display(60);
    if (!display.ok()) GTEST_SKIP() << display.error();
    show_dir dir;
    pty_process p({DZD_PROGRAM}, dir.path.string());
    ASSERT_TRUE(p.started());
    const termios before = p.modes();
    ASSERT_NE(reach(p, moment::show), 0ul) << lines_of(p);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the show under way
    display.end_server();
    ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 1) << "still running: " << lines_of(p);
    const std::string said = "The display was lost: the connection to the X server " + display.name() + " broke.\n";
    const std::string out = lines_of(p);
    ASSERT_GE(out.size(), said.size()) << out;
    EXPECT_EQ(out.substr(out.size() - said.size()), said) << out;
    EXPECT_EQ(p.modes().c_lflag, before.c_lflag);
}

// A Wayland compositor of the test's own (weston, in a window of the test's
// Xvfb, which gives it a seat), to take away.
struct own_compositor {
    pid_t weston = -1;
    const test_support::work_dir runtime_dir{"dzd-xdg"};
    const fs::path& runtime = runtime_dir.path;
    std::string socket = "wayland-dzd";
    own_compositor() {
        weston = fork();
        if (weston == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
            execlp("weston", "weston", "--backend=x11-backend.so", "--width=1024", "--height=768",
                   ("--socket=" + socket).c_str(), "--idle-time=0", static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        for (int i = 0; i < 400 && !fs::exists(runtime / socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    bool ok() const { return weston > 0 && fs::exists(runtime / socket); }
    void end() {
        if (weston <= 0) return;
        kill(weston, SIGKILL);
        waitpid(weston, nullptr, 0);
        weston = -1;
    }
    ~own_compositor() { end(); }
};

// The compositor going away, at the prompt or during the show, is a lost
// display too, not a window closed by the user.
TEST(Faults, LosingTheWaylandCompositorEndsTheProgramInOrder) {
    if (std::system("command -v weston > /dev/null") != 0) GTEST_SKIP() << "weston is not installed";
    for (moment when : {moment::prompt, moment::show}) {
        SCOPED_TRACE(when == moment::show ? "during the show" : "at the prompt");
        own_compositor compositor;
        ASSERT_TRUE(compositor.ok()) << "weston did not start";
        show_dir dir;
        // Under LeakSanitizer the Wayland stack's own leaks (fontconfig, and
        // modules unloaded before the end) show in every run, lost or not.
        pty_process p({DZD_PROGRAM}, dir.path.string(),
                      {"XDG_RUNTIME_DIR=" + compositor.runtime.string(), "WAYLAND_DISPLAY=" + compositor.socket,
                       "SDL_VIDEODRIVER=wayland", "DISPLAY=", "LSAN_OPTIONS=detect_leaks=0"});
        ASSERT_TRUE(p.started());
        const termios before = p.modes();
        ASSERT_TRUE(p.wait_for_output(prompt, generous_ms)) << lines_of(p);
        if (when == moment::show) p.write("x");
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the window made ready, or the show under way
        ASSERT_EQ(p.wait_exit(0), -1) << lines_of(p);
        compositor.end();
        ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 1) << lines_of(p);
        const std::string out = lines_of(p);
        const std::string said =
            "The display was lost: the connection to the Wayland compositor " + compositor.socket + " broke.\n";
        ASSERT_GE(out.size(), said.size()) << out;
        EXPECT_EQ(out.substr(out.size() - said.size()), said) << out;
        EXPECT_EQ(p.modes().c_lflag, before.c_lflag);
    }
}

// Every signal whose default ends the process ends it so, with the
// terminal's modes back as they were: at the prompt and during the show.
TEST(Faults, EverySignalThatEndsTheProgramRestoresTheTerminal) {
    struct {
        int sig;
        moment when;
    } cases[] = {
        {SIGQUIT, moment::prompt}, {SIGQUIT, moment::show}, {SIGUSR1, moment::prompt}, {SIGALRM, moment::show},
        {SIGXFSZ, moment::prompt}, {SIGABRT, moment::show}, {SIGILL, moment::prompt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.when == moment::show ? " during the show" : " at the prompt"));
        show_dir dir;
        pty_process p({DZD_PROGRAM}, dir.path.string());
        ASSERT_TRUE(p.started());
        const termios before = p.modes();
        ASSERT_NE(reach(p, c.when), 0ul);
        ASSERT_TRUE(raw(p.modes()));
        p.signal(c.sig);
        const int status = p.wait_exit(generous_ms);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        EXPECT_EQ(p.modes().c_lflag, before.c_lflag);
    }
}

// Ctrl+Z hands the terminal back to the shell as it was; fg takes it again,
// so that ESC at the prompt quits at once and a key ends the show.
TEST(Faults, CtrlZAndFgHandTheTerminalBackAndForth) {
    for (moment when : {moment::prompt, moment::show}) {
        SCOPED_TRACE(when == moment::show ? "during the show" : "at the prompt");
        show_dir dir;
        // An interactive shell with job control, reading plain lines.
        pty_process shell({"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}, dir.path.string(),
                          {"PS1=$ ", "TERM=dumb"});
        ASSERT_TRUE(shell.wait_for_output("$ ", generous_ms)) << lines_of(shell);
        shell.write(std::string(DZD_PROGRAM) + "\n");
        ASSERT_NE(reach(shell, when), 0ul) << lines_of(shell);
        ASSERT_TRUE(modes_become(shell, true, generous_ms));
        shell.write("\x1a");  // Ctrl+Z
        ASSERT_TRUE(shell.wait_for_output("Stopped", generous_ms)) << lines_of(shell);
        EXPECT_TRUE(modes_become(shell, false, generous_ms)) << "the shell got the program's raw modes";
        shell.write("fg\n");
        EXPECT_TRUE(modes_become(shell, true, generous_ms)) << "fg did not give the program its keys back";
        // The key that ends the show stays for the shell: Enter runs nothing.
        shell.write(when == moment::prompt ? "\x1b" : "\n");
        ASSERT_TRUE(shell.wait_for_output(closing, generous_ms)) << lines_of(shell);
        shell.write("echo status=$?\n");
        EXPECT_TRUE(shell.wait_for_output("status=0", generous_ms)) << lines_of(shell);
        EXPECT_TRUE(cooked(shell.modes()));
        shell.write("exit\n");
        shell.wait_exit(generous_ms);
    }
}

// | head -n 2: the reader goes after two lines, the next line cannot be
// written, and the program ends through its own release, status 1, with the
// terminal (its standard input) as it was.
TEST(Faults, AReaderThatLeavesEndsTheProgramQuietly) {
    show_dir dir;
    pty_process p({"/bin/bash", "-c", std::string(DZD_PROGRAM) + " | head -n 2; echo status=${PIPESTATUS[0]}"},
                  dir.path.string());
    ASSERT_TRUE(p.started());
    const termios before = p.modes();
    ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 0) << lines_of(p);
    EXPECT_NE(lines_of(p).find("status=1\n"), std::string::npos) << lines_of(p);
    EXPECT_EQ(p.modes().c_lflag, before.c_lflag);
}

// Standard input, output or error closed by the caller: the program runs as
// with /dev/null there (no library's descriptor takes their place) and ends
// on ESC as usual. Without the terminal as its input, the console is in the
// window, and ESC is typed there.
TEST(Faults, ClosedStandardDescriptorsAreNoTrap) {
    struct {
        const char* redirect;
        bool output_seen;
    } cases[] = {{">&-", false}, {"2>&-", true}, {"<&-", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        show_dir dir;
        pty_process p({"/bin/bash", "-c", "exec " + std::string(DZD_PROGRAM) + " " + c.redirect}, dir.path.string());
        ASSERT_TRUE(p.started());
        if (std::string(c.redirect) == "<&-") {
            ASSERT_TRUE(p.wait_for_output(prompt, generous_ms)) << lines_of(p);
            const unsigned long window = test_support::find_window("Doridaduzadi", generous_ms);
            ASSERT_NE(window, 0ul) << "no window for the console";
            // SDL takes a window's keys a moment after it gets the focus.
            const std::string keys =
                "xdotool windowfocus --sync " + std::to_string(window) + " sleep 0.3 key Escape space";
            ASSERT_EQ(std::system(keys.c_str()), 0);
        }
        p.write("\x1b");  // read at the prompt, if the terminal is its input
        ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 0) << lines_of(p);
        EXPECT_EQ(lines_of(p).find(closing) != std::string::npos, c.output_seen) << lines_of(p);
    }
}

// A module name that is a FIFO would keep the loader waiting for ever; a
// directory is no module either. One line, status 1, before the prompt.
TEST(Faults, AModuleThatIsNoFileIsRefusedAtOnce) {
    struct {
        const char* what;
        int (*make)(const char*);
        const char* says;
    } cases[] = {
        {"FIFO", [](const char* n) { return mkfifo(n, 0644); },
         "vaeaerae.xm is a FIFO (named pipe), not a module file."},
        {"directory", [](const char* n) { return mkdir(n, 0755); }, "vaeaerae.xm is a directory, not a module file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show_dir dir;
        fs::remove(dir.path / "vaeaerae.xm");
        ASSERT_EQ(c.make((dir.path / "vaeaerae.xm").c_str()), 0);
        pty_process p({DZD_PROGRAM}, dir.path.string());
        ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 1) << lines_of(p);
        const std::string out = lines_of(p);
        EXPECT_NE(out.find(std::string("Unable to load the music: ") + c.says + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find(prompt), std::string::npos) << out;
    }
}

// Without a display the line after the key says what the user can change.
TEST(Faults, WithoutADisplayTheLineNamesTheVariables) {
    struct {
        const char* what;
        std::vector<std::string> env;
        const char* says;
    } cases[] = {
        {"none set", {"DISPLAY=", "WAYLAND_DISPLAY="}, "neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
        {"nothing there", {"DISPLAY=:97.0", "WAYLAND_DISPLAY="}, "DISPLAY=:97.0 cannot be reached ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show_dir dir;
        pty_process p({DZD_PROGRAM}, dir.path.string(), c.env);
        ASSERT_TRUE(p.wait_for_output(prompt, generous_ms)) << lines_of(p);
        p.write("x");
        ASSERT_EQ(exit_code(p.wait_exit(generous_ms)), 1);
        EXPECT_NE(lines_of(p).find(std::string("Unable to set the 320x200 graphics mode: no display to open a "
                                               "window on: ") +
                                   c.says),
                  std::string::npos)
            << lines_of(p);
    }
}

// SIGQUIT and the faults would leave core files.
class no_core_files : public ::testing::Environment {
public:
    void SetUp() override {
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
    }
};

[[maybe_unused]] ::testing::Environment* const core_files_off = ::testing::AddGlobalTestEnvironment(new no_core_files);

}  // namespace
