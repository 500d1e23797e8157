// platform/real_time.h: a real-time priority for the few threads that must
// keep time whatever else the machine is doing (the VGA's retraces, the
// stream that feeds the speaker), where the system allows it.
#pragma once

namespace platform {

// Gives the calling thread the lowest real-time priority (SCHED_FIFO 1)
// where the system allows it (root, or a real-time limit); elsewhere it
// keeps its ordinary priority. Its work must be short each time it wakes.
void claim_real_time();

}  // namespace platform
