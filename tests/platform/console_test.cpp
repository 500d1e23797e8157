// tests/platform/console_test.cpp: the console as a user meets it, through a
// pseudo-terminal (and a pipe where standard input is not a terminal).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "tests/support/pty_runner.h"

namespace {

constexpr int wait_ms = 10000;  // generous; the tests never depend on speed
// A signal is sent this long after the probe says "ready", once it is waiting.
// Sent the moment "ready" is read, it may come before the wait has begun, and
// under ThreadSanitizer a signal that arrives outside a blocking call is held
// back to the sanitizer's next look; a handler that then re-raises it at the
// default action has it dropped, and the probe lived on (4 runs in 60 here).
// No user's signal comes that close on the heels of the program's start.
constexpr useconds_t settle_us = 100'000;

const std::string probe = CONSOLE_PROBE;

// Starts the probe on a terminal and waits for its "ready".
struct probe_run {
    explicit probe_run(const std::vector<std::string>& args)
        : p([&] {
              std::vector<std::string> argv{probe};
              argv.insert(argv.end(), args.begin(), args.end());
              return argv;
          }()) {}
    test_support::pty_process p;
};

// The terminal turns each newline into CR LF; the checks read plain lines.
std::string lines(const test_support::pty_process& p) {
    std::string out;
    for (char c : p.output())
        if (c != '\r') out += c;
    return out;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// What the probe printed, started by the shell with the given stdin.
std::string run_piped(const std::string& shell_stdin, const std::string& args) {
    const std::string cmd = shell_stdin + " | " + probe + " " + args + " 2>&1";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

TEST(Console, EscAloneIsEscAndEachEscapeSequenceIsOneOtherKey) {
    struct seq_case {
        const char* name;
        const char* bytes;
    };
    const seq_case cases[] = {
        {"up arrow", "\x1b[A"},      {"F5", "\x1b[15~"},    {"F1 (SS3)", "\x1bOP"},
        {"ctrl+right", "\x1b[1;5C"}, {"delete", "\x1b[3~"},
    };
    for (const auto& c : cases) {
        probe_run r({"keys", "2"});
        ASSERT_TRUE(r.p.wait_for_output("ready", wait_ms)) << lines(r.p);
        r.p.write(c.bytes);
        ASSERT_TRUE(r.p.wait_for_output("key=", wait_ms)) << c.name;
        r.p.write("q");
        ASSERT_EQ(exit_code(r.p.wait_exit(wait_ms)), 0) << c.name << ": " << lines(r.p);
        EXPECT_EQ(lines(r.p).find("key=27\n"), std::string::npos) << c.name << " read as ESC";
        EXPECT_NE(lines(r.p).find("\nkey=113\n"), std::string::npos) << c.name << " was not one key: " << lines(r.p);
    }
    probe_run r({"keys", "2"});
    ASSERT_TRUE(r.p.wait_for_output("ready", wait_ms));
    r.p.write("\x1b");
    ASSERT_TRUE(r.p.wait_for_output("key=27", wait_ms)) << lines(r.p);
    r.p.write("\x1b");
    EXPECT_EQ(exit_code(r.p.wait_exit(wait_ms)), 0);
    EXPECT_NE(lines(r.p).find("key=27\nkey=27\n"), std::string::npos) << lines(r.p);
}

TEST(Console, KeyTypedWhileLoadingAnswersThePromptWithoutEcho) {
    probe_run r({"late", "1"});
    ASSERT_TRUE(r.p.wait_for_output("loading", wait_ms));
    r.p.write("x");
    ASSERT_EQ(exit_code(r.p.wait_exit(wait_ms)), 0) << lines(r.p);
    EXPECT_NE(lines(r.p).find("ready\nkey=120\n"), std::string::npos) << lines(r.p);
    EXPECT_EQ(lines(r.p).find("x"), std::string::npos) << "the key was echoed: " << lines(r.p);
}

TEST(Console, KbhitLeavesTheKeyWaiting) {
    probe_run r({"kbhit"});
    ASSERT_TRUE(r.p.wait_for_output("ready", wait_ms));
    r.p.write("k");
    ASSERT_EQ(exit_code(r.p.wait_exit(wait_ms)), 0) << lines(r.p);
    EXPECT_NE(lines(r.p).find("still waiting\nkey=107\n"), std::string::npos) << lines(r.p);
}

// The key kbhit saw and nobody took is the next reader's: the shell's, once
// the program has ended. An escape sequence stays whole.
TEST(Console, AKeyOnlySeenStaysInTheTerminalAfterExit) {
    for (const std::string key : {"k", "\x1b[A"}) {
        probe_run r({"hit"});
        ASSERT_TRUE(r.p.wait_for_output("ready", wait_ms));
        r.p.write(key);
        ASSERT_EQ(exit_code(r.p.wait_exit(wait_ms)), 0) << lines(r.p);
        EXPECT_NE(lines(r.p).find("seen\n"), std::string::npos) << lines(r.p);
        EXPECT_EQ(r.p.unread_input(2000), key);
    }
}

TEST(Console, StdinNotATerminalReadsBytesAndEndOfInputIsEsc) {
    const std::string out = run_piped("printf 'z\\033[A'", "keys 5");
    // One byte a key: no escape sequence parsing off a terminal; then ESC at the end.
    EXPECT_NE(out.find("key=122\nkey=27\nkey=91\nkey=65\nkey=27\ndone\n"), std::string::npos) << out;
    const std::string empty = run_piped("true", "keys 1");
    EXPECT_NE(empty.find("key=27\ndone\n"), std::string::npos) << empty;
    // A pipe that has ended is no key waiting.
    const std::string hit = run_piped("printf k", "kbhit");
    EXPECT_NE(hit.find("still waiting\nkey=107\n"), std::string::npos) << hit;
}

TEST(Console, TextmodeClearsATerminalAndWritesNothingElsewhere) {
    probe_run r({"textmode"});
    ASSERT_EQ(exit_code(r.p.wait_exit(wait_ms)), 0);
    EXPECT_NE(lines(r.p).find("\033[H\033[2Jafter"), std::string::npos) << lines(r.p);
    const std::string piped = run_piped("true", "textmode");
    EXPECT_EQ(piped.find('\033'), std::string::npos) << piped;
    EXPECT_NE(piped.find("after"), std::string::npos) << piped;
}

// With standard input a pipe there is nothing to restore, but signals must
// still end the program as usual, also once SDL (whose audio the player
// starts) has looked at their handlers.
TEST(Console, SignalsEndTheProgramWhenStdinIsNotATerminal) {
    for (int sig : {SIGINT, SIGTERM}) {
        int in[2];
        int out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            signal(SIGINT, SIG_DFL);  // as a shell leaves it for a foreground program
            execl(probe.c_str(), probe.c_str(), "sdlwait", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        std::string said;
        char buf[256];
        ssize_t n = 0;
        while (said.find("ready") == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0) said.append(buf, n);
        usleep(settle_us);
        kill(pid, sig);
        int status = 0;
        // A program that does not die is the fault looked for: wait (10 s,
        // generously), then end it and report.
        for (int waited = 0; waited < wait_ms && waitpid(pid, &status, WNOHANG) == 0; waited += 10) usleep(10000);
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
        }
        close(in[1]);
        close(out[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
    }
}

// The modes the probe found at start, printed as "lflag=HEX".
tcflag_t start_lflag(const std::string& out) {
    const auto at = out.find("lflag=");
    return at == std::string::npos ? 0 : tcflag_t(std::stoul(out.substr(at + 6), nullptr, 16));
}

TEST(Console, TerminalModesComeBackOnExitAndOnEachSignal) {
    struct way_out {
        const char* name;
        int sig;  // 0: an ordinary exit
    };
    const way_out cases[] = {{"exit", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        probe_run r({c.sig ? "wait" : "keys", "1"});
        ASSERT_TRUE(r.p.wait_for_output("ready", wait_ms)) << c.name;
        const tcflag_t before = start_lflag(r.p.output());
        ASSERT_TRUE(before & ICANON) << c.name;
        const termios raw = r.p.modes();
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO)) << c.name << ": input was not made raw";
        if (c.sig) {
            usleep(settle_us);
            r.p.signal(c.sig);
        } else {
            r.p.write("q");
        }
        const int status = r.p.wait_exit(wait_ms);
        if (c.sig) {
            ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
            EXPECT_EQ(WTERMSIG(status), c.sig) << c.name;
        } else {
            EXPECT_EQ(exit_code(status), 0);
        }
        EXPECT_EQ(r.p.modes().c_lflag, before) << c.name;
    }
}

}  // namespace
