// The recorder's command line: --help, and every way it refuses to record,
// each with a clear line on standard error, status 1 and no file left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/work_dir.h"

namespace fs = std::filesystem;

namespace {

// The shell's exit status is -1 when the recorder did not exit normally, for example when a signal
// ended it, so a crash never passes for status 0 or 1.
struct outcome {
    int status = -1;
    std::string out, err;
};

std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The program and the folder are quoted, but the arguments are not, so the shell splits them into
// words ("a.mkv b.mkv" becomes two outputs). Both streams go to files in the temporary directory,
// named by this test's pid, and not into dir, so they never show up as a file left behind. The
// files are read, then removed.
outcome run(const fs::path& dir, const std::string& program, const std::string& arguments) {
    const fs::path logs = fs::temp_directory_path() / ("dzd-args-" + std::to_string(getpid()));
    const std::string command = "cd '" + dir.string() + "' && '" + program + "' " + arguments + " > '" + logs.string() +
                                ".out' 2> '" + logs.string() + ".err' < /dev/null";
    const int status = std::system(command.c_str());
    outcome o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = read_all(logs.string() + ".out");
    o.err = read_all(logs.string() + ".err");
    fs::remove(logs.string() + ".out");
    fs::remove(logs.string() + ".err");
    return o;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    // The walk is recursive, so a file left inside "sub" is caught too. Names are relative to dir,
    // so two fresh folders give equal sets.
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// A fresh working directory, with the built module in it if asked, and a
// folder "sub".
struct recorder_dir : test_support::work_dir {
    explicit recorder_dir(bool with_module) : work_dir("dzd-args") {
        // The module is copied under the exact name the recorder loads. Without it, the "no
        // module" cases expect "File does not exist".
        if (with_module) fs::copy_file(DZD_MODULE, path / "vaeaerae.xm");
        fs::create_directory(path / "sub");
    }
};

TEST(RecorderArguments, HelpShowsTheUsageAndSucceeds) {
    recorder_dir dir(true);
    const outcome o = run(dir.path, DZD_RECORDER, "--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Usage: doridaduzadi-record [--share] OUTPUT"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("--share"), std::string::npos);
    EXPECT_EQ(o.err, "");
}

TEST(RecorderArguments, EveryRefusalSaysWhyExitsWithOneAndLeavesNoFile) {
    // A copy of the recorder without the datafile appended to it.
    recorder_dir bare_dir(false);
    const fs::path bare = bare_dir.path / "doridaduzadi-record";
    fs::copy_file(DZD_RECORDER, bare);
    // If stripping the datafile failed, the "no datafile" case would test a whole recorder, so
    // this must succeed before any case runs.
    ASSERT_EQ(std::system(("exedat -d '" + bare.string() + "' > /dev/null").c_str()), 0);

    struct {
        const char* what;
        std::string program;
        bool with_module;
        const char* arguments;
        const char* says;
    } cases[] = {
        {"no output", DZD_RECORDER, true, "", "no output file given"},
        {"only an option", DZD_RECORDER, true, "--share", "no output file given"},
        {"unknown option", DZD_RECORDER, true, "--fast out.mkv", "unknown option --fast"},
        {"two outputs", DZD_RECORDER, true, "a.mkv b.mkv", "one output file only"},
        {"folder that does not exist", DZD_RECORDER, true, "missing/out.mkv",
         "cannot write missing/out.mkv: No such file or directory"},
        {"output is a folder", DZD_RECORDER, true, "sub", "cannot write sub: it is a directory"},
        {"no module", DZD_RECORDER, false, "out.mkv", "cannot load the module vaeaerae.xm: File does not exist"},
        {"no module, shared form", DZD_RECORDER, false, "--share out.mp4", "cannot load the module vaeaerae.xm"},
        {"no datafile", bare.string(), true, "out.mkv",
         "the datafile appended to the program file is missing or damaged"},
    };
    // Each case gets its own fresh folder, so a file one case leaves cannot hide or cause a fault
    // in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder_dir dir(c.with_module);
        // The snapshot is taken after the module and "sub" are in place, so only what the recorder
        // itself creates makes the sets differ.
        const std::set<std::string> before = names_in(dir.path);
        const outcome o = run(dir.path, c.program, c.arguments);
        EXPECT_EQ(o.status, 1);
        // Each message must carry the program's name as its prefix, not only the reason.
        EXPECT_NE(o.err.find(std::string("doridaduzadi-record: ") + c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(names_in(dir.path), before) << "a file was left behind";
    }
}

}  // namespace
