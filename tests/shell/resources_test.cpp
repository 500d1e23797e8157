// The loader the demo, the recorder and the golden run share, and the one
// release every way out runs: each failure stops where it is and says which,
// and the release after it clears what had been acquired, as far as start-up
// got, without leaving an error of its own in place of the player's reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/assets.h"
#include "platform/clock.h"
#include "platform/retrace.h"
#include "shell/frame_clock.h"
#include "shell/resources.h"
#include "tests/support/work_dir.h"

namespace fs = std::filesystem;

namespace {

enum class module_is { the_song, missing, text, directory, fifo };

// A folder with a module name in it standing for what the case asks.
fs::path module_as(const fs::path& dir, module_is what) {
    const fs::path path = dir / module_file_name;
    fs::remove_all(path);
    switch (what) {
        case module_is::the_song: fs::copy_file(DZD_MODULE, path); break;
        case module_is::missing: break;
        case module_is::text: std::ofstream(path) << "no music here, only a file with the module's name\n"; break;
        case module_is::directory: fs::create_directory(path); break;
        case module_is::fifo:
            mkfifo(path.c_str(), 0600);  // the player's loader would wait on it for ever
            break;
    }
    return path;
}

class Resources : public ::testing::Test {
protected:
    test_support::work_dir folder{"dzd-resources"};
    const fs::path& dir = folder.path;

    static void SetUpTestSuite() {
        platform::clock_use_simulated();
        player_startup();
        measure_refresh_rate();
    }

    // Nothing of the show is held after the release.
    static void expect_nothing_held() {
        EXPECT_EQ(assets, nullptr);
        EXPECT_EQ(song, nullptr);
        EXPECT_EQ(play_handle, 0);
    }
};

TEST_F(Resources, EachLoadFailureStopsThereAndTheReleaseKeepsThePlayersReason) {
    struct load_case {
        const char* name;
        const char* datafile;
        module_is module;
        load_failure failure;
        const char* kind;    // for module_not_a_file
        const char* reason;  // the player's text, for module
        bool datafile_loaded;
    };
    const load_case cases[] = {
        {"no datafile", "/nonexistent/show.dat", module_is::the_song, load_failure::datafile, nullptr, nullptr, false},
        {"no module", DZD_DATAFILE, module_is::missing, load_failure::module, nullptr, "File does not exist", true},
        {"not music", DZD_DATAFILE, module_is::text, load_failure::module, nullptr, nullptr, true},
        {"a directory", DZD_DATAFILE, module_is::directory, load_failure::module_not_a_file, "a directory", nullptr,
         true},
        {"a FIFO", DZD_DATAFILE, module_is::fifo, load_failure::module_not_a_file, "a FIFO (named pipe)", nullptr,
         true},
        {"the show's own", DZD_DATAFILE, module_is::the_song, load_failure::none, nullptr, nullptr, true},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path module = module_as(dir, c.module);
        start_player_and_graphics();
        const load_result r = load_show(c.datafile, module.c_str());
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_STREQ(r.module_kind, c.kind);
        EXPECT_EQ(assets != nullptr, c.datafile_loaded);
        EXPECT_EQ(song != nullptr, c.failure == load_failure::none);
        const std::string reason = player_error_message(player_last_error());
        if (c.reason) {
            EXPECT_EQ(reason, c.reason);
        }

        release_held();
        expect_nothing_held();
        EXPECT_EQ(player_error_message(player_last_error()), reason) << "the release put an error of its own";
    }
}

TEST_F(Resources, TheShowStartsPlayingAndTheReleaseStopsIt) {
    const fs::path module = module_as(dir, module_is::the_song);
    start_player_and_graphics();
    ASSERT_EQ(load_show(DZD_DATAFILE, module.c_str()).failure, load_failure::none);
    ASSERT_EQ(begin_show(), start_failure::none);
    ASSERT_NE(play_handle, 0);
    const int handle = play_handle;

    const std::uint32_t ticks = retrace_ticks.load();
    for (int i = 0; i < 3; ++i) platform::wait_retrace();
    EXPECT_EQ(retrace_ticks.load() - ticks, 3u) << "the tick callback runs once a retrace";
    PlayStatus status{};
    EXPECT_EQ(player_get_status(handle, &status), 1) << "the music plays";
    EXPECT_EQ(SCREEN_W, 320);

    release_held();
    expect_nothing_held();
    EXPECT_EQ(player_get_status(handle, &status), 0) << "the music still plays after the release";
    const std::uint32_t after = retrace_ticks.load();
    platform::wait_retrace();
    EXPECT_EQ(retrace_ticks.load(), after) << "the tick callback outlives the release";
}

}  // namespace
