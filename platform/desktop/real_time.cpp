// platform/desktop/real_time.cpp: see real_time.h.
#include "platform/real_time.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

void claim_real_time() {
    sched_param p{};
    p.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);  // refused: the ordinary priority stays
}

}  // namespace platform
