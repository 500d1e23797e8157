// platform/quiet.h: keeps library noise off the user's console. While a
// quiet_stderr lives, whatever is written to file descriptor 2 (by this or any
// thread) goes to /dev/null; the old standard error comes back when it ends.
#pragma once

namespace platform {

class quiet_stderr {
public:
    quiet_stderr();
    ~quiet_stderr();
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;

private:
    int saved_fd_;
};

}  // namespace platform
