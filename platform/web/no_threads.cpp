// platform/web/no_threads.cpp: a page's program has one thread. The retrace
// cycle's own thread (common/retrace.cpp) is never started there: on one
// thread whoever waits runs the retraces (clock_use_single_thread). Its code
// is still linked, and asks for what Emscripten's libc without threads does
// not have; these answer for it, and are never reached. Weak: a libc that
// has them (a later Emscripten's) keeps its own.
#include <pthread.h>

#include <cerrno>

#include "platform/real_time.h"

extern "C" {
__attribute__((weak)) int pthread_kill(pthread_t, int) { return ESRCH; }
__attribute__((weak)) int pthread_setname_np(pthread_t, const char*) { return ENOSYS; }
}

namespace platform {

void claim_real_time() {}

}  // namespace platform
