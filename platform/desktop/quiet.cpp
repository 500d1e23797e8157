// platform/desktop/quiet.cpp: silences standard error for the life of a scope. Scopes
// may overlap, on one thread or several (the window opens on the platform
// thread, the sound device on the main one): the first silences, the last
// brings standard error back.
#include "platform/desktop/quiet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex quiet_mutex;
int quiet_scopes = 0;
int saved_stderr = -1;

}  // namespace

quiet_stderr::quiet_stderr() {
    std::lock_guard lock(quiet_mutex);
    if (quiet_scopes++ > 0) return;
    std::fflush(stderr);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_stderr >= 0) dup2(null_fd, STDERR_FILENO);
    close(null_fd);
}

quiet_stderr::~quiet_stderr() {
    std::lock_guard lock(quiet_mutex);
    if (--quiet_scopes > 0 || saved_stderr < 0) return;
    std::fflush(stderr);
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    saved_stderr = -1;
}

}  // namespace platform
