// tests/support/pty_runner.h: runs a program on a pseudo-terminal, as a user
// at a terminal would: write keys to it, read what it prints, send it
// signals, wait for its exit and look at the terminal's modes.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace test_support {

class pty_process {
public:
    // Starts argv[0] (a path) with argv, in dir (empty: the current one), with
    // extra environment entries "NAME=value" added to ours.
    pty_process(const std::vector<std::string>& argv, const std::string& dir = "",
                const std::vector<std::string>& env = {});
    ~pty_process();  // kills the program if it still runs
    pty_process(const pty_process&) = delete;
    pty_process& operator=(const pty_process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Types bytes on the terminal.
    void write(const std::string& bytes);
    // Reads output until it contains text or timeout_ms pass; true when found.
    // Everything read so far is kept in output().
    bool wait_for_output(const std::string& text, int timeout_ms);
    const std::string& output() const { return output_; }
    // Waits for the exit; the wait status as waitpid gives it, or -1 on timeout.
    int wait_exit(int timeout_ms);
    void signal(int sig);
    // The terminal's modes as the program left or set them.
    termios modes() const;
    // What was typed and is still waiting in the terminal's input (read here,
    // as the next program at the terminal would), waiting up to timeout_ms.
    std::string unread_input(int timeout_ms);

private:
    void read_some(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // held open so the terminal outlives the program
    int status_ = -1;
    std::string output_;
};

// What the terminal showed, with the terminal's CR LF turned back into LF.
std::string lines_of(const pty_process& p);

}  // namespace test_support
