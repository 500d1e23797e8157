// tests/show/show_support.h: the headless screen, the simulated clock, a
// retrace probe and a small in-memory datafile for the show's tests.
#pragma once
#include <allegro.h>

#include <cstdint>
#include <functional>

namespace show_test {

// Once per process: simulated clock, Allegro, the 320x200 mode, the probe.
// Leaves assets pointing at the fixture datafile.
void start_screen();

// Runs at every retrace, just before it is counted, on the thread that moves
// the simulated clock (the test's own).
extern std::function<void()> on_retrace;

// Retraces run since start_screen.
std::uint32_t retraces();

// The fixture datafile: every picture a pattern of its own, every palette
// distinct (so a log tells them apart), FONTTI the test font.
DATAFILE* fixture_datafile();

// The test font: codes 32 ... 126, cells 29 high; space is 6 wide. Ink only
// in rows 4 ... 27, in a pattern that differs per character.
constexpr int font_height = 29;
int test_glyph_width(int c);
bool test_glyph_ink(int c, int x, int y);

std::uint64_t bitmap_hash(BITMAP* b);
std::uint64_t palette_hash(const RGB* p);

// Fills the screen with a pattern of colours 1 ... 200 (never 0 or 255).
void fill_pattern(BITMAP* b);
int pattern_at(int x, int y);

}  // namespace show_test
