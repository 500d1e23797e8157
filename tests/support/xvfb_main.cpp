// tests/support/xvfb_main.cpp: a gtest main for tests that need a display:
// link test_support_xvfb_main instead of GTest::gtest_main.
#include <gtest/gtest.h>

#include "tests/support/xvfb.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new test_support::xvfb_environment);
    return RUN_ALL_TESTS();
}
