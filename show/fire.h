// show/fire.h: the fire scene: grey flames rising from 45 wandering hot spots
// over the lower part of the screen, 297 frames, then back to the timeline.
#pragma once
#include <array>
#include <cstdint>

namespace show {

constexpr int fire_hot_spots = 45;      // entries of fire_hotspot_x
constexpr int fire_reach = 20;          // a hot spot at h heats h - 20 ... h + 19
constexpr int fire_heat_cap = 192;      // hottest value the base row holds
constexpr int fire_top_row = 64;        // first row the rise-and-cool pass writes
constexpr int fire_row_budget = 40000;  // frames go on while the row counter is below this
constexpr int fire_line_width = 320;    // base line and row buffer; SCREEN_W is never wider

// x of each hot spot on the base row, 0 ... SCREEN_W - 1 after every update.
// Placed at each start of the scene, moved by every draw_fire_base_row.
extern std::array<std::int32_t, fire_hot_spots> fire_hotspot_x;

// The whole scene: IMG5 faded in under PAL1, then the flames under FIRE until
// the row budget is spent. Called by the timeline at (10, 0).
void run_fire_scene();

// Builds the base line from the hot spots, moves each hot spot one random
// step, and draws the line into the bottom row of the screen.
void draw_fire_base_row();

// A hot spot's move: x - 3 + (r & 7), wrapped once onto 0 ... SCREEN_W - 1.
// r is a value of random().
std::int32_t step_hotspot(std::int32_t x, long r);

// One rise-and-cool pass: rows 65 ... SCREEN_H - 1 move up by one into rows
// 64 ... SCREEN_H - 2, every non-zero value one lower. Adds the rows moved to
// row_counter.
void rise_and_cool(std::int32_t& row_counter);

// The flame loop from an already prepared screen: base row, rise-and-cool,
// one retrace, until the row budget is spent. Gives back the row counter.
std::int32_t run_flame_frames();

}  // namespace show
