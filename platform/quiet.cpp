// platform/quiet.cpp: silences standard error for the life of a scope.
#include "platform/quiet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

quiet_stderr::quiet_stderr() : saved_fd_(-1) {
    std::fflush(stderr);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_fd_ >= 0) dup2(null_fd, STDERR_FILENO);
    close(null_fd);
}

quiet_stderr::~quiet_stderr() {
    if (saved_fd_ < 0) return;
    std::fflush(stderr);
    dup2(saved_fd_, STDERR_FILENO);
    close(saved_fd_);
}

}  // namespace platform
