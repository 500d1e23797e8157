// bench/show/fire_bench.cpp: one fire frame without its retrace wait (base
// row + rise-and-cool pass), against the same pass done pixel by pixel with
// getpixel/putpixel, in the same run.
//   BM_fire_frame            the scene's own frame: row block copies
//   BM_fire_frame_per_pixel  the same frame, every pixel read and written alone
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "show/fire.h"

namespace {

// A screen full of flames, as in the middle of the scene.
void start_flames() {
    static bool started = false;
    if (!started) {
        platform::clock_use_simulated();
        platform::start_allegro();
        set_gfx_mode(GFX_VGA, 320, 200, 0, 0);
        started = true;
    }
    clear_bitmap(screen);
    for (std::int32_t& x : show::fire_hotspot_x) x = static_cast<std::int32_t>(random() % SCREEN_W);
    std::int32_t rows = 0;
    for (int frame = 0; frame < 150; ++frame) {
        show::draw_fire_base_row();
        show::rise_and_cool(rows);
    }
}

// The rise-and-cool pass as a pixel-by-pixel loop: same rows, same result.
void rise_and_cool_per_pixel(std::int32_t& row_counter) {
    for (int y = show::fire_top_row; y <= SCREEN_H - 2; ++y) {
        for (int x = 0; x < SCREEN_W; ++x) {
            const int v = getpixel(screen, x, y + 1);
            putpixel(screen, x, y, v ? v - 1 : 0);
        }
        ++row_counter;
    }
}

void BM_fire_frame(benchmark::State& state) {
    start_flames();
    std::int32_t rows = 0;
    for (auto _ : state) {
        show::draw_fire_base_row();
        show::rise_and_cool(rows);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_fire_frame)->Unit(benchmark::kMicrosecond);

void BM_fire_frame_per_pixel(benchmark::State& state) {
    start_flames();
    std::int32_t rows = 0;
    for (auto _ : state) {
        show::draw_fire_base_row();
        rise_and_cool_per_pixel(rows);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_fire_frame_per_pixel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
