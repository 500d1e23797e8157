// tests/web/show_digest.cpp MODULE DATAFILE: what libxmp and Allegro make of
// the show, as digests, one line each. (show_digest --render SECONDS MODULE:
// libxmp's render of the module's first seconds at 48 kHz, raw stereo
// signed 16-bit, for a test to hear the page against. show_digest --rows
// MODULE: where each row of the song starts in that render, "position row
// frame" a line, for a benchmark to time the page's pictures against.) The same source is built natively and
// for WebAssembly (run under node); web_libraries compares the two, so a
// toolchain or library version that would play or draw the show differently
// in the page is seen at once.
//   mix S D       libxmp's own render of second S of the module (48 kHz)
//   retrace N D   the picture (screen and palette) at retrace N of the show,
//                 played on the simulated clock from its start
#include <xmp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/retrace.h"
#include "platform/watch.h"
#include "shell/frame_clock.h"
#include "shell/resources.h"
#include "show/timeline.h"

namespace {

constexpr int mix_seconds = 5;
constexpr int rate_hz = 48000;
constexpr int retraces = 1000;  // some 14 s of the show: cards, fades, captions

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t h = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

bool print_mix(const char* module) {
    xmp_context c = xmp_create_context();
    if (xmp_load_module(c, const_cast<char*>(module)) != 0 || xmp_start_player(c, rate_hz, 0) != 0) return false;
    std::vector<std::int16_t> second(rate_hz * 2);
    for (int s = 0; s < mix_seconds; ++s) {
        xmp_play_buffer(c, second.data(), static_cast<int>(second.size() * sizeof second[0]), 0);
        std::printf("mix %d %016llx\n", s, static_cast<unsigned long long>(fnv1a(second.data(), second.size() * 2)));
    }
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
    return true;
}

int seen = 0;

void picture_seen(const std::uint8_t* pixels, const std::uint8_t (*palette)[3]) {
    if (seen >= retraces) return;
    const std::uint64_t h = fnv1a(palette, 256 * 3, fnv1a(pixels, 320 * 200));
    std::printf("retrace %d %016llx\n", seen++, static_cast<unsigned long long>(h));
}

bool print_show(const char* module, const char* datafile) {
    platform::clock_use_simulated();
    player_startup();
    measure_refresh_rate();
    start_player_and_graphics();
    if (load_show(datafile, module).failure != load_failure::none) return false;
    platform::watch_pictures(picture_seen);
    if (begin_show() != start_failure::none) return false;
    // The demo's main loop, with no key: the retrace wait moves the clock.
    do {
        poll_play_status();
        platform::wait_retrace();
    } while (seen < retraces && run_timeline(cur_position, cur_row));
    platform::watch_pictures(nullptr);
    release_held();
    return true;
}

}  // namespace

bool write_render(int seconds, const char* module) {
    xmp_context c = xmp_create_context();
    if (xmp_load_module(c, const_cast<char*>(module)) != 0 || xmp_start_player(c, rate_hz, 0) != 0) return false;
    std::vector<std::int16_t> second(rate_hz * 2);
    for (int s = 0; s < seconds; ++s) {
        xmp_play_buffer(c, second.data(), static_cast<int>(second.size() * sizeof second[0]), 0);
        if (std::fwrite(second.data(), sizeof second[0], second.size(), stdout) != second.size()) return false;
    }
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
    return true;
}

bool print_rows(const char* module) {
    xmp_context c = xmp_create_context();
    if (xmp_load_module(c, const_cast<char*>(module)) != 0 || xmp_start_player(c, rate_hz, 0) != 0) return false;
    xmp_frame_info info;
    long long frame = 0;
    int position = -1, row = -1;
    while (xmp_play_frame(c) == 0) {
        xmp_get_frame_info(c, &info);
        if (info.loop_count > 0) break;
        if (info.pos != position || info.row != row) std::printf("%d %d %lld\n", info.pos, info.row, frame);
        position = info.pos;
        row = info.row;
        frame += info.buffer_size / 4;
    }
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
    return true;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--rows") return print_rows(argv[2]) ? 0 : 1;
    if (argc == 4 && std::string(argv[1]) == "--render") return write_render(std::atoi(argv[2]), argv[3]) ? 0 : 1;
    if (argc != 3) {
        std::fprintf(stderr, "usage: show_digest MODULE DATAFILE\n");
        return 2;
    }
    if (!print_mix(argv[1])) {
        std::fprintf(stderr, "show_digest: libxmp cannot play %s\n", argv[1]);
        return 1;
    }
    if (!print_show(argv[1], argv[2])) {
        std::fprintf(stderr, "show_digest: the show could not start\n");
        return 1;
    }
    return 0;
}
