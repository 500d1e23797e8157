// tests/platform/quiet_test.cpp: library noise on standard error is kept from
// the user while a quiet_stderr lives, and standard error comes back after,
// also when scopes on two threads overlap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <latch>
#include <thread>

#include "platform/desktop/quiet.h"

namespace {

void say(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

TEST(QuietStderr, SilencesOnlyWhileAScopeLivesEvenWhenScopesOverlapOnTwoThreads) {
    char path[] = "/tmp/quiet_test_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    const int real_stderr = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);

    say("before|");
    std::latch inner_open(1);
    std::latch outer_closed(1);
    std::thread other;
    {
        platform::quiet_stderr outer;
        say("noise1|");
        // Another thread's scope opens inside this one and ends after it.
        other = std::thread([&] {
            platform::quiet_stderr inner;
            inner_open.count_down();
            outer_closed.wait();
            say("noise2|");
        });
        inner_open.wait();
        {
            platform::quiet_stderr nested;
            say("noise3|");
        }
        say("noise4|");
    }
    outer_closed.count_down();
    other.join();
    say("after|");
    {
        platform::quiet_stderr again;
        say("noise5|");
    }
    say("end");

    dup2(real_stderr, STDERR_FILENO);
    close(real_stderr);
    close(file);
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    unlink(path);
    EXPECT_EQ(got.str(), "before|after|end");
}

}  // namespace
