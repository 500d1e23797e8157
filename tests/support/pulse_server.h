// tests/support/pulse_server.h: a private PulseAudio daemon with one null sink
// ("speakers") for tests that play through a sound server. It lives in its own
// runtime directory, so no daemon of the machine or the user is touched, and
// the sink's monitor can be recorded to hear what was played (sound_server.h).
#pragma once
#include <sys/types.h>

#include <vector>

#include "tests/support/sound_server.h"

namespace test_support {

class pulse_server : public sound_server {
public:
    // Starts the daemon; ok() tells whether it came up. Its null sink is
    // kept awake by a listener on the monitor, as a sound card's sink would
    // be, unless keep_sink_awake is false: an idle null sink (what a desktop
    // without a sound card has) sleeps in blocks of up to two seconds.
    explicit pulse_server(bool keep_sink_awake = true);
    // Stops any recording, the daemon, and removes the runtime directory.
    ~pulse_server() override;

    const char* name() const override { return "PulseAudio"; }

private:
    std::vector<pid_t> processes_;
};

}  // namespace test_support
