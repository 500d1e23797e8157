// tests/record/output_test.cpp: what the recorder does to what is already
// under the name it is given, and what it leaves in the folder after any end:
// a regular file is replaced (keeping its permissions) only by a whole
// recording, a read-only one is refused, a FIFO or a device is written in
// place and stays what it was, a symbolic link is written through, and a
// recording stopped by any signal leaves nothing at all.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "tests/support/work_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// A fresh working directory with the built module in it.
struct recorder_dir : test_support::work_dir {
    recorder_dir() : work_dir("dzd-output") { fs::copy_file(DZD_MODULE, path / "vaeaerae.xm"); }
};

struct outcome {
    int status = -1;
    std::string err;
};

// Starts the recorder (program) in dir with its standard error in a file; as
// the user nobody when as_nobody (root may write anything).
pid_t start(const fs::path& dir, const std::vector<std::string>& args, bool as_nobody = false,
            const std::string& program = DZD_RECORDER) {
    const pid_t child = fork();
    if (child != 0) return child;
    if (chdir(dir.c_str()) != 0) std::_Exit(120);
    const int err = open("recorder.err", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in = open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(in, STDIN_FILENO) < 0) std::_Exit(121);
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0)) std::_Exit(122);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    std::_Exit(123);
}

outcome finish(const fs::path& dir, pid_t child) {
    outcome o;
    waitpid(child, &o.status, 0);
    std::ifstream in(dir / "recorder.err");
    o.err = {std::istreambuf_iterator<char>(in), {}};
    fs::remove(dir / "recorder.err");
    return o;
}

outcome run(const fs::path& dir, const std::vector<std::string>& args, bool as_nobody = false,
            const std::string& program = DZD_RECORDER) {
    return finish(dir, start(dir, args, as_nobody, program));
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

// Every name in the folder with what it is.
std::map<std::string, fs::file_type> kinds_in(const fs::path& dir) {
    std::map<std::string, fs::file_type> kinds;
    for (const auto& e : fs::directory_iterator(dir))
        kinds[e.path().filename().string()] = fs::symlink_status(e.path()).type();
    return kinds;
}

bool is_matroska(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char magic[4] = {};
    in.read(reinterpret_cast<char*>(magic), 4);
    return magic[0] == 0x1a && magic[1] == 0x45 && magic[2] == 0xdf && magic[3] == 0xa3 &&
           fs::file_size(file) > 1'000'000;
}

TEST(RecorderOutput, ARegularFileIsReplacedWholeAndKeepsItsPermissions) {
    recorder_dir dir;
    std::ofstream(dir.path / "old.mkv") << "an older recording";
    fs::permissions(dir.path / "old.mkv", fs::perms(0640));
    const outcome o = run(dir.path, {"old.mkv"});
    ASSERT_EQ(exit_code(o.status), 0) << o.err;
    EXPECT_TRUE(is_matroska(dir.path / "old.mkv"));
    EXPECT_EQ(fs::status(dir.path / "old.mkv").permissions(), fs::perms(0640));
    EXPECT_EQ(kinds_in(dir.path).size(), 2u) << "a temporary file was left";
}

// Root writes any file, so as root the recorder runs as nobody. nobody may
// not reach the build folder (a clone under /root, or any folder of mode 700),
// so it runs a copy of the program (its datafile travels in it) from a folder
// everyone may enter. Anyone else is refused as they are.
TEST(RecorderOutput, AReadOnlyFileIsRefusedAsCpRefusesIt) {
    recorder_dir dir;
    std::ofstream(dir.path / "kept.mkv") << "keep me";
    fs::permissions(dir.path / "kept.mkv", fs::perms(0444));
    const bool as_root = geteuid() == 0;
    test_support::work_dir programs("dzd-output-program");
    std::string program = DZD_RECORDER;
    if (as_root) {
        ASSERT_EQ(chown(dir.path.c_str(), nobody, nogroup), 0);
        ASSERT_EQ(chown((dir.path / "kept.mkv").c_str(), nobody, nogroup), 0);
        fs::permissions(programs.path, fs::perms(0755));
        program = programs.file("doridaduzadi-record");
        fs::copy_file(DZD_RECORDER, program);
        fs::permissions(program, fs::perms(0755));
    }
    const outcome o = run(dir.path, {"kept.mkv"}, as_root, program);
    EXPECT_EQ(exit_code(o.status), 1);
    EXPECT_NE(o.err.find("doridaduzadi-record: cannot write kept.mkv: Permission denied"), std::string::npos) << o.err;
    std::ifstream in(dir.path / "kept.mkv");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    EXPECT_EQ(kinds_in(dir.path).size(), 2u);
}

// A device is written as it is: /dev/null's own numbers, under another name.
TEST(RecorderOutput, ACharacterDeviceIsWrittenInPlaceAndStaysADevice) {
    recorder_dir dir;
    // Only root (with CAP_MKNOD) makes a device node; /dev/null itself is not
    // put at risk instead.
    if (mknod((dir.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 && errno == EPERM)
        GTEST_SKIP() << "making a character device needs root (CAP_MKNOD): " << std::strerror(errno);
    ASSERT_EQ(fs::symlink_status(dir.path / "null").type(), fs::file_type::character);
    const outcome o = run(dir.path, {"null"});
    EXPECT_EQ(exit_code(o.status), 0) << o.err;
    EXPECT_EQ(fs::symlink_status(dir.path / "null").type(), fs::file_type::character);
    EXPECT_EQ(kinds_in(dir.path).size(), 2u);
}

TEST(RecorderOutput, AFifosReaderGetsTheRecordingAndTheFifoStays) {
    recorder_dir dir;
    const fs::path fifo = dir.path / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const pid_t recorder = start(dir.path, {"pipe"});
    // The reader: the first bytes are Matroska's, and the stream runs to the end.
    std::ifstream in(fifo, std::ios::binary);
    std::string got{std::istreambuf_iterator<char>(in), {}};
    const outcome o = finish(dir.path, recorder);
    EXPECT_EQ(exit_code(o.status), 0) << o.err;
    ASSERT_GT(got.size(), 1'000'000u);
    EXPECT_EQ(got.substr(0, 4), "\x1a\x45\xdf\xa3");
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(kinds_in(dir.path).size(), 2u);
}

// Refusals that touch nothing: MP4 must go back over its file, which a FIFO
// cannot; a link that names nothing is not written through (cp would not).
TEST(RecorderOutput, WhatCannotBeWrittenIsRefusedAndLeftAsItWas) {
    struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"MP4 to a FIFO", {"--share", "pipe"}, "cannot write pipe: it is a FIFO, and MP4 needs a regular file"},
        {"a dangling link", {"dangling"}, "cannot write dangling: not writing through a dangling symbolic link"},
        {"a socket", {"socket"}, "cannot write socket: it is a socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder_dir dir;
        ASSERT_EQ(mkfifo((dir.path / "pipe").c_str(), 0666), 0);
        fs::create_symlink("nowhere/out.mkv", dir.path / "dangling");
        ASSERT_EQ(mknod((dir.path / "socket").c_str(), S_IFSOCK | 0666, 0), 0);
        const auto before = kinds_in(dir.path);
        const outcome o = run(dir.path, c.args);
        EXPECT_EQ(exit_code(o.status), 1);
        EXPECT_NE(o.err.find(std::string("doridaduzadi-record: ") + c.says), std::string::npos) << o.err;
        EXPECT_EQ(kinds_in(dir.path), before);
    }
}

TEST(RecorderOutput, ALinkIsWrittenThroughAndStaysALink) {
    recorder_dir dir;
    fs::create_directory(dir.path / "videos");
    std::ofstream(dir.path / "videos" / "show.mkv") << "older";
    fs::create_symlink("videos/show.mkv", dir.path / "latest.mkv");
    const outcome o = run(dir.path, {"latest.mkv"});
    ASSERT_EQ(exit_code(o.status), 0) << o.err;
    EXPECT_EQ(fs::symlink_status(dir.path / "latest.mkv").type(), fs::file_type::symlink);
    EXPECT_EQ(fs::read_symlink(dir.path / "latest.mkv"), "videos/show.mkv");
    EXPECT_TRUE(is_matroska(dir.path / "videos" / "show.mkv"));
    EXPECT_EQ(kinds_in(dir.path / "videos").size(), 1u);
}

// Whether the recorder has a file of its own under dir open and written to:
// a look at its descriptors (the file may have no name yet).
bool writing_under(pid_t pid, const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(e.path(), ec);
        struct stat info {};
        if (!ec && target.string().rfind(dir.string() + "/", 0) == 0 && stat(e.path().c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_size > 1'000'000 && target.filename() != "vaeaerae.xm")
            return true;
    }
    return false;
}

// However the recorder is stopped half way, the folder is as it was: not
// even a hidden temporary file. SIGKILL included, which no program sees.
TEST(RecorderOutput, AnyEndHalfWayLeavesNoFile) {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's core would be a file left behind
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL, SIGUSR1, SIGALRM, SIGXFSZ, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        recorder_dir dir;
        const auto before = kinds_in(dir.path);
        const pid_t recorder = start(dir.path, {"out.mkv"});
        bool writing = false;
        for (int i = 0; i < 400 && !(writing = writing_under(recorder, dir.path)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_TRUE(writing) << "the recorder never started writing";
        kill(recorder, sig);
        const outcome o = finish(dir.path, recorder);
        EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == sig) << o.status;
        EXPECT_EQ(kinds_in(dir.path), before);
    }
}

// A file size limit (ulimit -f) stops the recording with SIGXFSZ when it is
// reached: nothing is left either.
TEST(RecorderOutput, AFileSizeLimitLeavesNoFile) {
    recorder_dir dir;
    const auto before = kinds_in(dir.path);
    const pid_t child = fork();
    if (child == 0) {
        rlimit limit{20'000'000, 20'000'000};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (chdir(dir.path.c_str()) != 0) std::_Exit(120);
        execl(DZD_RECORDER, DZD_RECORDER, "out.mkv", static_cast<char*>(nullptr));
        std::_Exit(123);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(kinds_in(dir.path), before);
}

}  // namespace
