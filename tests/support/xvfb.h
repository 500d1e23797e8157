// tests/support/xvfb.h: a display for window tests. With DISPLAY set, that
// display is used; without it, a private Xvfb is started (1280x1024x24) for
// the life of the object and DISPLAY names it.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

namespace test_support {

class xvfb_display {
public:
    xvfb_display();
    ~xvfb_display();
    xvfb_display(const xvfb_display&) = delete;
    xvfb_display& operator=(const xvfb_display&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // e.g. ":99"
    const std::string& error() const { return error_; }

private:
    pid_t server_ = -1;
    std::string name_;
    std::string error_;
};

// A gtest environment that holds an xvfb_display for the whole test program:
//   ::testing::AddGlobalTestEnvironment(new test_support::xvfb_environment);
class xvfb_environment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    xvfb_display* display_ = nullptr;
};

}  // namespace test_support
