// tests/support/work_dir.h: a folder of a test's own under /tmp, made afresh
// (mkdtemp: mode 700, a name nobody else has) and removed with everything in
// it when the object goes. /tmp rather than TMPDIR: a socket made in it (a
// compositor's, say) needs a short path.
#pragma once
#include <filesystem>
#include <string>

namespace test_support {

class work_dir {
public:
    // prefix: the start of the folder's name, to tell whose it is. Throws
    // std::runtime_error when no folder can be made.
    explicit work_dir(const std::string& prefix = "dzd-test");
    ~work_dir();
    work_dir(const work_dir&) = delete;
    work_dir& operator=(const work_dir&) = delete;

    // A name in the folder.
    std::string file(const std::string& name) const { return (path / name).string(); }

    const std::filesystem::path path;
};

}  // namespace test_support
