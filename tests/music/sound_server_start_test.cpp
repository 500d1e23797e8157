// tests/music/sound_server_start_test.cpp: a private sound server that cannot
// start says which of its programs failed and how, in the program's own last
// words. The programs are stand-ins (shell scripts, alone on PATH), so each
// case fails the same way on any machine, with or without the real servers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include "tests/support/pipewire_server.h"
#include "tests/support/pulse_server.h"
#include "tests/support/work_dir.h"

namespace {

// The stand-ins of one case, and PATH naming only them until it ends.
class stand_ins {
public:
    explicit stand_ins(const std::map<std::string, std::string>& programs) {
        for (const auto& [name, body] : programs) {
            const std::string path = dir_.file(name);
            std::ofstream(path) << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body << "\n";
            chmod(path.c_str(), 0755);
        }
        if (const char* p = std::getenv("PATH")) old_path_ = p;
        setenv("PATH", dir_.path.c_str(), 1);
    }
    ~stand_ins() { setenv("PATH", old_path_.c_str(), 1); }

private:
    test_support::work_dir dir_{"dzd-stand-ins"};
    std::string old_path_;
};

// Programs that come up: each makes the file the fixture waits for, and stays.
const std::string bus_up =
    "for a; do case $a in --address=unix:path=*) touch \"${a#--address=unix:path=}\" ;; esac; done; exec sleep 60";
const std::string pipewire_up = "touch \"$XDG_RUNTIME_DIR/pipewire-0\"; exec sleep 60";
const std::string pulse_up =
    "mkdir -p \"$XDG_RUNTIME_DIR/pulse\"; touch \"$XDG_RUNTIME_DIR/pulse/native\"; exec sleep 60";
// A null sink loads; the default stays another sink's until the session manager acts.
const std::string pactl_up = "if [ \"$1\" = get-default-sink ]; then echo other; else echo 536870913; fi";

struct start_case {
    const char* name;
    std::map<std::string, std::string> programs;
    const char* says;
};

// Named in CTest's listing by its name rather than its bytes.
void PrintTo(const start_case& c, std::ostream* os) { *os << c.name; }

class PipeWireStart : public testing::TestWithParam<start_case> {};

TEST_P(PipeWireStart, NamesTheProgramThatFailedAndItsLastWords) {
    const start_case& c = GetParam();
    const stand_ins programs(c.programs);
    const test_support::pipewire_server server;
    ASSERT_FALSE(server.ok());
    EXPECT_NE(server.error().find(c.says), std::string::npos) << server.error();
    EXPECT_EQ(server.error().find('\n'), std::string::npos) << "not one line: " << server.error();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PipeWireStart,
    testing::Values(
        start_case{"PipeWireMissing",
                   {{"dbus-daemon", bus_up}},
                   "the private PipeWire did not start: pipewire is not installed (not on PATH) (package pipewire)"},
        start_case{"PipeWireEnds",
                   {{"dbus-daemon", bus_up},
                    {"pipewire",
                     "echo 'starting' >&2; echo \"[E] can't create memfd: Function not implemented\" >&2; "
                     "exit 3"}},
                   "pipewire exited with status 3: [E] can't create memfd: Function not implemented"},
        // WirePlumber 0.4 without systemd, as it ended before it was given
        // settings of the tests' own.
        start_case{"SessionManagerEnds",
                   {{"dbus-daemon", bus_up},
                    {"pipewire", pipewire_up},
                    {"pipewire-pulse", pulse_up},
                    {"pactl", pactl_up},
                    {"wireplumber",
                     "echo 'failed to start systemd logind monitor: -2 (No such file or directory)' >&2; "
                     "echo ' ' >&2; exit 1"}},
                   "the session manager is gone: wireplumber exited with status 1: failed to start systemd logind "
                   "monitor: -2 (No such file or directory)"},
        start_case{"BusKilled", {{"dbus-daemon", "kill -9 $$"}}, "dbus-daemon was killed by signal 9 without a word"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PulseAudioStart, NamesTheDaemonAndItsLastWords) {
    const stand_ins programs(std::map<std::string, std::string>{
        {"pulseaudio", "echo 'E: [pulseaudio] main.c: Daemon startup failed.' >&2; exit 1"}});
    const test_support::pulse_server server;
    ASSERT_FALSE(server.ok());
    EXPECT_NE(server.error().find("the private PulseAudio did not start: pulseaudio exited with status 1: E: "
                                  "[pulseaudio] main.c: Daemon startup failed."),
              std::string::npos)
        << server.error();
}

}  // namespace
