// tests/support/x_server.h: starting and ending a private X server (Xvfb or
// Xorg) for a test program. The server picks a free display number itself
// (-displayfd) and ends with the test program even when it crashes.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

// Runs program with args (and -displayfd). On success sets pid and display
// (e.g. ":3") and returns true; otherwise error says why and nothing runs.
bool start_x_server(const std::string& program, const std::vector<std::string>& args, pid_t& pid, std::string& display,
                    std::string& error);

// Ends the server and waits for it. Harmless for pid <= 0.
void stop_x_server(pid_t pid);

}  // namespace test_support
