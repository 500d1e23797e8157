// bench/record/record_speed.cpp: how long the recorder takes over the whole
// show in each form, as a share of the show's own length, and how large each
// file is. Runs the built recorder in a scratch folder; takes a minute or more.
extern "C" {
#include <libavformat/avformat.h>
}
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/work_dir.h"

namespace fs = std::filesystem;

namespace {

double length_s(const fs::path& file) {
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, file.c_str(), nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(f, nullptr);
    const double s = f->duration / double(AV_TIME_BASE);
    avformat_close_input(&f);
    return s;
}

bool measure(const fs::path& dir, const char* form, const char* arguments, const char* name) {
    const std::string command = "cd '" + dir.string() + "' && '" DZD_RECORDER "' " + arguments + " 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::printf("%s: the recorder failed\n", form);
        return false;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double show = length_s(dir / name);
    std::printf("%-8s %6.1f s for a %.1f s show: %.3f of real time; %s %.1f MB\n", form, took, show,
                show > 0 ? took / show : 0, name, fs::file_size(dir / name) / 1e6);
    return true;
}

}  // namespace

int main() {
    const test_support::work_dir work("dzd-bench-record");
    const fs::path& dir = work.path;
    fs::copy_file(DZD_MODULE, dir / "vaeaerae.xm");
    std::printf("recording time of the whole show (load on this machine: see uptime)\n");
    const bool ok =
        measure(dir, "archive", "show.mkv", "show.mkv") && measure(dir, "share", "--share show.mp4", "show.mp4");
    return ok ? 0 : 1;
}
