// bench/shell/start_to_prompt.cpp: how long a person waits for the prompt.
// Starts the real program on a pseudo-terminal several times (datafile and
// module loaded) and reports the median time from start to the prompt line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tests/support/pty_runner.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    const std::filesystem::path dir = std::filesystem::path(DZD_PROGRAM).parent_path();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        test_support::pty_process p({DZD_PROGRAM}, dir, {"DISPLAY="});
        if (!p.wait_for_output("hit anykey (or press ESC) !", 20000)) {
            std::fprintf(stderr, "no prompt:\n%s\n", p.output().c_str());
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        p.write("\033");
        p.wait_exit(20000);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("start to prompt over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", runs, ms[ms.size() / 2],
                ms.front(), ms.back());
}
