// tests/platform/fade_demo.cpp: a look at the platform layer: colour bars
// fade in and out in the window, through Allegro's own fades, at the
// display's refresh (or 70 Hz). A key or the close button ends it early.
#include <allegro.h>

#include <cstdio>

#include "platform/allegro_vga.h"
#include "platform/conio.h"
#include "platform/retrace.h"

namespace {

std::uint32_t ticks = 0;
void count_tick() { ++ticks; }

void draw_bars() {
    for (int x = 0; x < SCREEN_W; ++x) vline(screen, x, 0, SCREEN_H - 1, 1 + x * 254 / SCREEN_W);
    textout_centre_ex(screen, font, "Doridaduzadi platform demo", SCREEN_W / 2, SCREEN_H / 2, 255, 0);
}

void make_palette(PALETTE p) {
    for (int i = 0; i < PAL_SIZE; ++i) {
        p[i].r = (i * 2) & 63;
        p[i].g = (i / 2) & 63;
        p[i].b = 63 - i / 4;
    }
    p[0].r = p[0].g = p[0].b = 0;
    p[255].r = p[255].g = p[255].b = 63;
}

}  // namespace

int main() {
    platform::console_startup();
    int rate = platform::display_refresh_mhz();
    std::printf("display refresh: %d mHz%s\n", rate, rate ? "" : " (none reported: 70 Hz)");
    if (!rate) rate = 70000;
    platform::start_allegro();
    platform::retrace_start(rate, count_tick);
    if (set_gfx_mode(GFX_VGA, 320, 200, 0, 0) != 0) {
        std::printf("no graphics mode: %s\n", allegro_error);
        platform::retrace_stop();
        return 1;
    }
    PALETTE p;
    make_palette(p);
    draw_bars();
    for (int round = 0; round < 3 && !platform::kbhit(); ++round) {
        fade_in(p, 2);
        platform::delay(500);
        fade_out(2);
    }
    allegro_exit();
    platform::retrace_stop();
    std::printf("%u retraces counted\n", static_cast<unsigned>(platform::retrace_count()));
    return 0;
}
