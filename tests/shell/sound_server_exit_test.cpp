// The real program on a sound server, left at once: ESC soon after the
// prompt, while the server may not have taken any of the stream's sound yet,
// and a key in the show, ends the program. An idle null sink (a desktop with
// no sound card) takes a new stream's first sound up to two seconds late;
// nothing in the way out may wait for it. How quickly it goes is measured by
// bench_key_to_exit; these check that it goes, and goes in the ordinary way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/pty_runner.h"
#include "tests/support/pulse_server.h"

namespace fs = std::filesystem;
using test_support::pty_process;
using test_support::pulse_server;

namespace {

constexpr int generous_ms = 20000;
constexpr int hang_ms = 10000;  // the way out takes tens of milliseconds; this is only a hang check
const std::string prompt_words = "All done - hit anykey (or press ESC) !";
const std::string closing = "- miksi teit sen ? , a ZRM production, 1999 -";

// The streams the server is playing now, as its own tool lists them.
int streams_playing(const pulse_server& server) {
    std::string command = "env";
    for (const std::string& e : server.client_environment()) command += " '" + e + "'";
    command += " pactl list short sink-inputs 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return -1;
    int lines = 0;
    for (int c = 0; (c = std::fgetc(out)) != EOF;)
        if (c == '\n') ++lines;
    return pclose(out) == 0 ? lines : -1;
}

struct key_case {
    const char* name;
    bool sink_kept_awake;
    bool in_show;
    int key_after_ms;  // after the prompt, or after the show has started
};

void PrintTo(const key_case& k, std::ostream* os) { *os << k.name; }

class LeavingOnASoundServer : public ::testing::TestWithParam<key_case> {};

TEST_P(LeavingOnASoundServer, TheProgramEndsInTheOrdinaryWay) {
    const key_case& k = GetParam();
    const std::string kept_out = test_support::server_kept_out(test_support::server_kind::pulseaudio);
    if (!kept_out.empty()) GTEST_SKIP() << kept_out;
    pulse_server server(k.sink_kept_awake);
    ASSERT_TRUE(server.ok()) << server.error();
    pty_process p({DZD_PROGRAM}, fs::path(DZD_PROGRAM).parent_path(), server.client_environment());
    ASSERT_TRUE(p.wait_for_output(prompt_words, generous_ms)) << p.output();
    EXPECT_EQ(streams_playing(server), 1) << "the program's stream is not on the server: another output was tested";
    if (k.in_show) p.write(" ");
    std::this_thread::sleep_for(std::chrono::milliseconds(k.key_after_ms));
    p.write("\033");
    const int status = p.wait_exit(hang_ms);
    ASSERT_NE(status, -1) << "still running " << hang_ms / 1000 << " s after the key";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(p.output().find(closing), std::string::npos) << p.output();
}

INSTANTIATE_TEST_SUITE_P(Keys, LeavingOnASoundServer,
                         ::testing::Values(key_case{"EscSoonAfterThePromptOnAnIdleSink", false, false, 300},
                                           key_case{"EscSoonAfterThePromptOnAnAwakeSink", true, false, 300},
                                           key_case{"KeyInTheShowOnAnIdleSink", false, true, 3000}),
                         [](const ::testing::TestParamInfo<key_case>& info) { return info.param.name; });

}  // namespace
