// show/fire.cpp: the fire scene. Flames are palette indices 0 ... 192 of the
// grey FIRE palette; every frame the flame area moves up one row and cools.
#include "show/fire.h"

#include <allegro.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assets/assets.h"
#include "data.h"

namespace show {

std::array<std::int32_t, fire_hot_spots> fire_hotspot_x{};

namespace {

// The base line and the row buffer hold fire_line_width values; the show's
// only mode is 320 wide, so this is SCREEN_W in practice.
int fire_width() { return std::min(SCREEN_W, fire_line_width); }

BITMAP* picture(int index) { return static_cast<BITMAP*>(assets[index].dat); }

RGB* palette(int index) { return static_cast<RGB*>(assets[index].dat); }

void place_hotspots() {
    for (std::int32_t& x : fire_hotspot_x) x = static_cast<std::int32_t>(random() % SCREEN_W);
}

}  // namespace

std::int32_t step_hotspot(std::int32_t x, long r) {
    std::int32_t h = x - 3 + static_cast<std::int32_t>(r & 7);
    if (h < 0)
        h += SCREEN_W;
    else if (h >= SCREEN_W)
        h -= SCREEN_W;
    return h;
}

void draw_fire_base_row() {
    const int width = fire_width();
    std::uint8_t line[fire_line_width] = {};

    for (std::int32_t& spot : fire_hotspot_x) {
        const std::int32_t h = spot;
        for (int x = h - fire_reach; x < h + fire_reach; ++x) {
            if (x < 0 || x >= width) continue;  // the triangle is clipped at the edges, not wrapped
            const int v = line[x] + fire_reach - std::abs(h - x);
            line[x] = static_cast<std::uint8_t>(v > fire_heat_cap - 1 ? fire_heat_cap : v);
        }
        spot = step_hotspot(h, random());
    }

    for (int x = 0; x < width; ++x) putpixel(screen, x, SCREEN_H - 1, line[x]);
}

void rise_and_cool(std::int32_t& row_counter) {
    const int width = fire_width();
    std::uint8_t row[fire_line_width];

    // Rows go in increasing y, so row y + 1 is read before this pass
    // overwrites it: the whole area moves up by one.
    for (int y = fire_top_row; y <= SCREEN_H - 2; ++y) {
        std::memcpy(row, reinterpret_cast<const void*>(bmp_read_line(screen, y + 1)), width);
        for (int x = 0; x < width; ++x) row[x] -= (row[x] != 0);  // cool by one; 0 stays 0
        std::memcpy(reinterpret_cast<void*>(bmp_write_line(screen, y)), row, width);
        ++row_counter;
    }
    bmp_unwrite_line(screen);
}

std::int32_t run_flame_frames() {
    std::int32_t row_counter = 0;
    do {
        draw_fire_base_row();
        rise_and_cool(row_counter);
        // A picture drawn into the screen is seen only at the next retrace;
        // unpaced, all 297 frames would pass in a few milliseconds and no one
        // would see a flame. One retrace per frame shows each frame once.
        vsync();
    } while (row_counter <= fire_row_budget - 1);
    return row_counter;
}

void run_fire_scene() {
    clear_bitmap(screen);
    set_palette(palette(PAL1));
    masked_blit(picture(IMG5), screen, 0, 0, 0, 0, 320, 200);
    fade_in(palette(PAL1), 10);
    place_hotspots();
    set_palette(palette(FIRE));
    masked_blit(picture(IMG5), screen, 0, 0, 0, 0, 320, 200);
    clear_bitmap(screen);
    run_flame_frames();
    // Nothing is restored: the last frame and the FIRE palette stay.
}

}  // namespace show
