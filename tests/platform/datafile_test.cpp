// tests/platform/datafile_test.cpp: load_datafile("#") finds a datafile that
// exedat appended to the program file, and gives NULL, without a crash, when
// the program carries none.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct result {
    std::string out;
    int status = -1;
};

result run(const std::string& program) {
    result r;
    if (FILE* f = popen((program + " 2>&1").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) r.out += buf;
        r.status = pclose(f);
    }
    return r;
}

TEST(Datafile, AppendedBlockIsFoundThroughTheProgramsOwnPath) {
    // Started under a name that is no path at all, too: the program's real
    // path comes from /proc/self/exe, not from argv[0].
    for (const std::string& how :
         {std::string(WITH_DATA), "cd / && bash -c 'exec -a nowhere " + std::string(WITH_DATA) + "'"}) {
        const result r = run(how);
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << how << ": " << r.out;
        EXPECT_EQ(r.out,
                  "BYTES_BIN 4 00 01 02 ff\n"
                  "HELLO_TXT 14 68 65 6c 6c\n"
                  "GrabberInfo 32 46 6f 72 20\n"  // dat's own note, "For internal use by the grabber"
                  "end\n")
            << how;
    }
}

TEST(Datafile, ProgramWithoutABlockGivesNull) {
    const result r = run(WITHOUT_DATA);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(r.out, "none\n");
}

}  // namespace
