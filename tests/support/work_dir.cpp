// tests/support/work_dir.cpp: mkdtemp, and the removal.
#include "tests/support/work_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace test_support {
namespace {

// mkdtemp fills in the six X's of pattern in place, so the returned path is the made name;
// throwing here leaves no work_dir whose const path was never made.
std::filesystem::path make_folder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder for " + prefix);
    return pattern;
}

}  // namespace

work_dir::work_dir(const std::string& prefix) : path(make_folder(prefix)) {}

// The error_code form of remove_all reports failure into ignored instead of throwing from the
// destructor.
work_dir::~work_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace test_support
