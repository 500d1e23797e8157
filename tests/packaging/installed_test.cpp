// The installed demo, as a user meets it: the tree that make install, a
// stripped install and the Debian package lay down, and the doridaduzadi
// command started from an unrelated folder at a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/pty_runner.h"
#include "tests/support/work_dir.h"

namespace fs = std::filesystem;
using test_support::pty_process;

namespace {

constexpr int generous_ms = 20000;
const std::string prompt = "--[ All done - hit anykey (or press ESC) !";
const std::string closing = "- miksi teit sen ? , a ZRM production, 1999 -";

// Runs a shell command line; true when it exits with 0.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under root, as paths relative to it.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

std::set<std::string> expected_files() {
    std::set<std::string> files = {
        "usr/games/doridaduzadi",
        "usr/lib/games/doridaduzadi/doridaduzadi",
        "usr/share/games/doridaduzadi/vaeaerae.xm",
        "usr/share/man/man6/doridaduzadi.6.gz",
        "usr/share/applications/doridaduzadi.desktop",
        "usr/share/doc/doridaduzadi/copyright",
        "usr/share/doc/doridaduzadi/changelog.gz",
    };
    for (const char* size : {"48x48", "64x64", "128x128", "256x256"})
        files.insert(std::string("usr/share/icons/hicolor/") + size + "/apps/doridaduzadi.png");
    if (DZD_HAS_RECORDER) {
        files.insert("usr/games/doridaduzadi-record");
        files.insert("usr/lib/games/doridaduzadi/doridaduzadi-record");
        files.insert("usr/share/man/man6/doridaduzadi-record.6.gz");
    }
    return files;
}

// The ways the tree is laid down; each command gets the staging folder as $1.
struct install_way {
    const char* name;
    const char* command;
    bool stripped;
};

const install_way install_ways[] = {
    {"make_install", "DESTDIR=\"$1\" cmake --install " DZD_BUILD_DIR " --prefix /usr > /dev/null", false},
    {"stripped_install", "DESTDIR=\"$1\" cmake --install " DZD_BUILD_DIR " --prefix /usr --strip > /dev/null", true},
    {"debian_package", "dpkg-deb -x " DZD_TEST_DEB " \"$1\"", true},
};

void PrintTo(const install_way& way, std::ostream* out) { *out << way.name; }

class Installed : public ::testing::TestWithParam<install_way> {};

TEST_P(Installed, LaysDownTheFilesAndTheCommandRunsFromAnyFolder) {
    const install_way& way = GetParam();
    const test_support::work_dir stage("dzd-installed");
    const test_support::work_dir elsewhere("dzd-installed");
    ASSERT_TRUE(run("sh -c '" + std::string(way.command) + "' install " + stage.path.string()));
    EXPECT_EQ(files_under(stage.path), expected_files());

    // The program keeps its appended datafile, stripped or not: it ends with
    // the datafile's body (after its 4-byte magic) and the 8-byte "slh+"
    // trailer that lets Allegro find it; a stripped one is smaller.
    const std::string built = file_bytes(DZD_PROGRAM);
    const std::string installed = file_bytes(stage.path / "usr/lib/games/doridaduzadi/doridaduzadi");
    const std::string body = file_bytes(DZD_DATAFILE).substr(4);
    ASSERT_GT(installed.size(), body.size() + 8);
    EXPECT_EQ(installed.substr(installed.size() - 8, 4), "slh+");
    EXPECT_TRUE(installed.compare(installed.size() - 8 - body.size(), body.size(), body) == 0);
    if (way.stripped)
        EXPECT_LT(installed.size(), built.size());
    else
        EXPECT_EQ(installed, built);

    // From a folder without the music, through the installed command: the
    // prompt comes only once the music and the data are loaded.
    pty_process p({(stage.path / "usr/games/doridaduzadi").string()}, elsewhere.path.string());
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_for_output(prompt, generous_ms)) << p.output();
    p.write("\033");
    ASSERT_TRUE(p.wait_for_output(closing, generous_ms)) << p.output();
    const int status = p.wait_exit(generous_ms);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(elsewhere.path)) << "the command wrote into the user's folder";
}

INSTANTIATE_TEST_SUITE_P(Ways, Installed, ::testing::ValuesIn(install_ways),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
