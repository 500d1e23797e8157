// platform/desktop/quiet.h: keeps library noise off the user's console. While any
// quiet_stderr lives, whatever is written to file descriptor 2 (by this or any
// thread) goes to /dev/null; standard error comes back when the last one ends.
#pragma once

namespace platform {

class quiet_stderr {
public:
    quiet_stderr();
    ~quiet_stderr();
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;
};

}  // namespace platform
