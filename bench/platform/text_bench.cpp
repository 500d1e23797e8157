// bench/platform/text_bench.cpp: what the console's text screen costs the
// window's thread each time it is drawn anew (a new line, or the cursor's
// blink, every 114 ms), on the CPU's way: no window needed.
//   BM_text_draw        a full 80x25 screen into its 720x400 picture
//   BM_text_scale/W/H   that picture scaled to W x H, sharp bilinear
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/scale.h"
#include "platform/text_screen.h"

namespace {

platform::text_screen full_screen() {
    platform::text_screen s;
    platform::text_clear(s);
    const std::string line = "--[ Doridaduzadi by tumpe-rolli & voru kelpa of ZRM, 1999 --[ Loading data... !!\n";
    for (int i = 0; i < platform::text_rows; ++i) platform::text_write(s, line.data(), line.size());
    return s;
}

void BM_text_draw(benchmark::State& state) {
    const platform::text_screen s = full_screen();
    std::vector<std::uint32_t> pixels(std::size_t(platform::text_width) * platform::text_height);
    bool lit = false;
    for (auto _ : state) {
        platform::text_draw(s, lit = !lit, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_text_draw)->Unit(benchmark::kMicrosecond);

void BM_text_scale(benchmark::State& state) {
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    std::vector<std::uint32_t> pixels(std::size_t(platform::text_width) * platform::text_height);
    platform::text_draw(full_screen(), true, pixels.data());
    std::vector<std::uint32_t> out(std::size_t(w) * h);
    platform::scale_plan plan;
    platform::plan_sharp_bilinear_xrgb(plan, platform::text_width, platform::text_height, w, h);
    for (auto _ : state) {
        platform::scale_sharp_bilinear_xrgb(plan, pixels.data(), out.data(), w);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_text_scale)->Args({960, 720})->Args({1365, 1024})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
