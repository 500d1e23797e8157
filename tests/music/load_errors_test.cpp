// tests/music/load_errors_test.cpp: files the player must refuse, with the
// right code and text, and calls that must do no harm.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "music/player.h"
#include "music/player_errors.h"
#include "tests/music/xm_fixture.h"
#include "tests/support/work_dir.h"

namespace {

using namespace music;
using test_support::work_dir;

// Builds a one-pattern, one-instrument XM module with a single note; every damaging case starts
// from these bytes, and the success tests load them unchanged.
std::vector<std::uint8_t> good_module() {
    xm_fixture::song s;
    s.patterns = {xm_fixture::empty_pattern(4, 2)};
    s.patterns[0].at(0, 0) = {49, 1, 0, 0, 0};
    s.orders = {0};
    s.instruments = {xm_fixture::square_instrument()};
    return xm_fixture::bytes(s);
}

// Writes data to name inside dir and returns that full path, so a case's maker can return its
// result directly.
std::string write(const work_dir& dir, const std::string& name, const std::vector<std::uint8_t>& data) {
    xm_fixture::write_file(dir.file(name), data);
    return dir.file(name);
}

// One refusal case: a label for the trace, a maker that prepares the file in a fresh work_dir and
// returns the path to load, and the error code the load must leave behind.
struct bad_file {
    const char* name;
    std::function<std::string(const work_dir&)> make;  // gives the path to load
    int code;
};

const bad_file bad_files[] = {
    {"missing file", [](const work_dir& d) { return d.file("vaeaerae.xm"); }, error_file_missing},
    {"missing folder", [](const work_dir& d) { return d.file("no/such.xm"); }, error_file_missing},
    {"directory",
     [](const work_dir& d) {
         // Something now exists at the path, so the load must report that it cannot open the file
         // rather than that the file is missing.
         mkdir(d.file("dir.xm").c_str(), 0755);
         return d.file("dir.xm");
     },
     error_file_open},
    {"zero bytes", [](const work_dir& d) { return write(d, "empty.xm", {}); }, error_not_a_module},
    {"text",
     [](const work_dir& d) {
         const std::string text(400, 'x');
         return write(d, "text.xm", {text.begin(), text.end()});
     },
     error_not_a_module},
    {"misspelt id",
     [](const work_dir& d) {
         auto data = good_module();
         data[9] = 'm';  // "Extended module: "
         return write(d, "id.xm", data);
     },
     error_not_a_module},
    {"cut inside a pattern",
     [](const work_dir& d) {
         auto data = good_module();
         // The file ends 12 bytes into the first pattern, so the header still identifies a module
         // and the case expects it to be reported as damaged, not as not a module.
         data.resize(xm_fixture::first_pattern_offset + 12);
         return write(d, "cut.xm", data);
     },
     error_module_damaged},
    {"header size too large",
     [](const work_dir& d) {
         auto data = good_module();
         data[xm_fixture::header_size_offset] = 0x15;  // 277
         return write(d, "header.xm", data);
     },
     error_module_damaged},
    {"tempo out of range",
     [](const work_dir& d) {
         auto data = good_module();
         // A tempo of 31 BPM must be refused as damage.
         data[xm_fixture::bpm_offset] = 31;
         return write(d, "bpm.xm", data);
     },
     error_module_damaged},
};

TEST(PlayerLoad, RefusesBadFilesWithTheirCodeAndText) {
    player_startup();
    for (const bad_file& bad : bad_files) {
        SCOPED_TRACE(bad.name);
        // Each case gets its own work_dir, so files and folders from earlier cases cannot change
        // what this path finds.
        work_dir dir;
        const std::string path = bad.make(dir);
        EXPECT_EQ(player_load_module(path.c_str()), nullptr);
        EXPECT_EQ(player_last_error(), bad.code);
        // Comparing through the message lookup checks that the text for the last error is the one
        // for the expected code.
        EXPECT_STREQ(player_error_message(player_last_error()), player_error_message(bad.code));
    }
    // A null path is reported as a bad argument, a separate code from a missing file.
    EXPECT_EQ(player_load_module(nullptr), nullptr);
    EXPECT_EQ(player_last_error(), error_bad_argument);
    player_close();
}

TEST(PlayerLoad, ErrorTextsReadAsThePlayerPrintsThem) {
    const std::pair<int, const char*> texts[] = {
        {error_file_missing, "File does not exist"},
        {error_file_open, "Unable to open file"},
        {error_file_read, "Error reading file"},
        {error_not_a_module, "Invalid module file"},
        {error_module_damaged, "Corrupted module file"},
        {error_out_of_memory, "Not enough memory"},
        {error_bad_handle, "Invalid play handle"},
        {-1, "Unknown error"},
        {9999, "Unknown error"},
    };
    for (const auto& [code, text] : texts) EXPECT_STREQ(player_error_message(code), text) << code;
}

// Root reads any file whatever its mode, so the unreadable case runs in a
// child that has given up root.
TEST(PlayerLoad, RefusesAFileItMayNotRead) {
    work_dir dir;
    const std::string path = write(dir, "locked.xm", good_module());
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // The folder stays searchable, so the only thing that can stop the read is the file's own mode
    // of 0.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    // Without root, this process already lacks read rights, so no child is needed.
    if (geteuid() != 0) {
        EXPECT_EQ(player_load_module(path.c_str()), nullptr);
        EXPECT_EQ(player_last_error(), error_file_open);
        return;
    }
    // The parent turns this exit code into a skip rather than a failure.
    constexpr int cannot_drop_root = 77;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because once the user id is given up the process can no
        // longer change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(cannot_drop_root);
        player_module* module = player_load_module(path.c_str());
        // _exit ends the forked child without running gtest's or atexit's handlers; the verdict
        // reaches the parent only through the exit status.
        _exit(module == nullptr && player_last_error() == error_file_open ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannot_drop_root) GTEST_SKIP() << "cannot give up root here to test an unreadable file";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unreadable file was not refused with \"Unable to open file\"";
}

TEST(PlayerLoad, LoadsAGoodFileAfterFailures) {
    player_startup();
    work_dir dir;
    // A failed load first, to show it leaves nothing that stops the next load from succeeding.
    EXPECT_EQ(player_load_module(dir.file("missing.xm").c_str()), nullptr);
    const std::string path = write(dir, "good.xm", good_module());
    player_module* module = player_load_module(path.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(player_free_module(module), 1);
    player_close();
}

TEST(PlayerLoad, ReleaseCallsOnNothingDoNoHarm) {
    player_startup();
    work_dir dir;
    const std::string path = write(dir, "good.xm", good_module());
    player_module* module = player_load_module(path.c_str());
    ASSERT_NE(module, nullptr);

    // Freeing null succeeds, but a second free of the same pointer returns 0 and sets
    // error_bad_module.
    EXPECT_EQ(player_free_module(nullptr), 1);
    EXPECT_EQ(player_free_module(module), 1);
    EXPECT_EQ(player_free_module(module), 0);  // freed twice
    EXPECT_EQ(player_last_error(), error_bad_module);
    // No module plays here, so every handle is bad, both the ends of 1 to 16 and values outside
    // that range.
    for (int handle : {0, 1, 16, 17, -3}) {
        EXPECT_EQ(player_stop_module(handle), 0) << handle;
        EXPECT_EQ(player_last_error(), error_bad_handle);
    }
    // The fields start at distinct values so the checks below can tell whether the failed call
    // wrote to any of them.
    PlayStatus status{7, 8, 9, 10, 11};
    EXPECT_EQ(player_get_status(1, &status), 0);
    EXPECT_EQ(status.position, 7);  // a failed read leaves the record as it was
    EXPECT_EQ(status.row, 9);
    EXPECT_EQ(status.loop_count, 11);
    EXPECT_EQ(player_remove_timer_callbacks(), 1);
    EXPECT_EQ(player_close(), 1);
    // Closing again after a close still returns 1.
    EXPECT_EQ(player_close(), 1);
}

}  // namespace
