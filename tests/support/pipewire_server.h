// tests/support/pipewire_server.h: a private PipeWire, Debian's default sound
// server, as a desktop session runs it: pipewire, its session manager
// wireplumber and its PulseAudio interface pipewire-pulse, on a private D-Bus
// session bus, with one null sink ("speakers") made the default. Clients
// reach it as they reach PulseAudio (the same socket path in its runtime
// folder), so it serves wherever pulse_server does (sound_server.h).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/sound_server.h"

namespace test_support {

class pipewire_server : public sound_server {
public:
    // Starts the bus and the three daemons; ok() tells whether all came up.
    pipewire_server();
    // Stops any recording, the daemons and the bus, and removes the runtime
    // directory.
    ~pipewire_server() override;

    const char* name() const override { return "PipeWire"; }

    // The ALSA device "pipewire_test" through PipeWire's own ALSA plugin, the
    // way to ALSA on a PipeWire desktop: writes an ALSA configuration that
    // adds it to the system's into `dir`, and returns the ALSA_CONFIG_PATH
    // value that loads both. The plugin is the system's (package
    // pipewire-alsa), or else the copy `make test` unpacks into the build
    // folder; "" with `why` when neither is there.
    static std::string alsa_config_path(const std::string& dir, std::string& why);

private:
    bool start(std::string& why);

    std::vector<pid_t> processes_;  // in the order started
};

}  // namespace test_support
