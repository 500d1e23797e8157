// tests/show/show_support.cpp: what the show's tests share.
#include "tests/show/show_support.h"

#include <allegro/internal/aintern.h>

#include <array>
#include <mutex>

#include "assets/assets.h"
#include "data.h"
#include "platform/allegro_vga.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/retrace.h"

namespace show_test {

// Set by a test to run code on each retrace; start_screen resets it to nullptr, so a hook never
// outlives the test that installed it.
std::function<void()> on_retrace;

namespace {

// Counts retraces since the probe was installed. start_screen never resets it, so a test reads a
// difference, not an absolute value.
std::uint32_t retrace_total = 0;

// The retrace callback. It raises the count before it calls on_retrace, so a hook that calls
// retraces() sees its own retrace already counted.
void probe() {
    ++retrace_total;
    if (on_retrace) on_retrace();
}

// There are 27 objects plus one DAT_END slot, so that objects.data() reads as a terminated
// datafile. Each index is used as the object id from data.h, such as FONTTI or IMG1.
constexpr int object_count = 27;
std::array<DATAFILE, object_count + 1> objects{};
// Backing store for the DAT_PALETTE entries, which point into it. Only the indices that are
// neither the font nor a picture are filled.
std::array<std::array<RGB, PAL_SIZE>, object_count> palettes{};
FONT* font_object = nullptr;

// Covers codes 32 to 126. end is one past the last code, and the glyph for c is at bitmaps[c -
// first]. Each glyph is test_glyph_width(c) wide and stores 1 for ink and 0 for paper.
FONT* make_test_font() {
    constexpr int first = 32, last = 126;
    auto* data = new FONT_COLOR_DATA{};
    data->begin = first;
    data->end = last + 1;
    data->bitmaps = new BITMAP*[last - first + 1];
    for (int c = first; c <= last; ++c) {
        BITMAP* g = create_bitmap_ex(8, test_glyph_width(c), font_height);
        for (int y = 0; y < font_height; ++y)
            for (int x = 0; x < g->w; ++x) putpixel(g, x, y, test_glyph_ink(c, x, y) ? 1 : 0);
        data->bitmaps[c - first] = g;
    }
    auto* f = new FONT{};
    f->data = data;
    f->height = font_height;
    f->vtable = font_vtable_color;
    return f;
}

bool is_picture(int i) {
    switch (i) {
        case CIMG1:
        case CIMG2:
        case CIMG3:
        case IIMG1:
        case IIMG2:
        case IIMG3:
        case IIMG4:
        case IMG1:
        case IMG2:
        case IMG3:
        case IMG4:
        case IMG5:
        case IMG6: return true;
        default: return false;
    }
}

// Each index becomes exactly one of three things: the font, a 320x200 picture, or a palette.
// Adding 37 * i shifts each picture's stripes so that pictures hash differently. Palette
// components stay in 0..63; for i = 3, entry 0 is r 15, g 3, b 33.
void build_fixture() {
    font_object = make_test_font();
    for (int i = 0; i < object_count; ++i) {
        DATAFILE& d = objects[i];
        if (i == FONTTI) {
            d = {font_object, DAT_FONT, 0, nullptr};
        } else if (is_picture(i)) {
            BITMAP* b = create_bitmap_ex(8, 320, 200);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    b->line[y][x] = static_cast<unsigned char>((x / 8 + y / 5 + 37 * i) % 256);
            d = {b, DAT_BITMAP, 320 * 200, nullptr};
        } else {
            for (int c = 0; c < PAL_SIZE; ++c) {
                palettes[i][c].r = static_cast<unsigned char>((c + 5 * i) % 64);
                palettes[i][c].g = static_cast<unsigned char>((3 * c + i) % 64);
                palettes[i][c].b = static_cast<unsigned char>((c / 4 + 11 * i) % 64);
            }
            d = {palettes[i].data(), DAT_PALETTE, sizeof(PALETTE), nullptr};
        }
    }
    objects[object_count] = {nullptr, DAT_END, 0, nullptr};
}

}  // namespace

// The clock, Allegro, the mode, the probe and the fixture are set up once per process. Every call
// re-points assets at the fixture and drops any hook, but the fixture's bitmaps are not rebuilt.
void start_screen() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::clock_use_simulated();
        platform::start_allegro();
        set_color_depth(8);
        set_gfx_mode(GFX_VGA, 320, 200, 0, 0);
        platform::retrace_start(70000, probe);
        build_fixture();
    });
    assets = objects.data();
    on_retrace = nullptr;
}

std::uint32_t retraces() { return retrace_total; }

DATAFILE* fixture_datafile() { return objects.data(); }

// Widths run from 5 to 15. For 'a' (97): 97 * 7 = 679, and 679 % 11 = 8, so the width is 13.
int test_glyph_width(int c) { return c == ' ' ? 6 : 5 + (c * 7) % 11; }

bool test_glyph_ink(int c, int x, int y) {
    if (c == ' ' || y < 4 || y > 27) return false;
    return (x + 2 * y + c) % 3 == 0;
}

// Runs over every pixel row by row, xoring each pixel in and then multiplying. A change in a
// pixel's value or position almost surely changes the result.
std::uint64_t bitmap_hash(BITMAP* b) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) h = (h ^ b->line[y][x]) * 1099511628211ull;
    return h;
}

std::uint64_t palette_hash(const RGB* p) {
    std::uint64_t h = 1469598103934665603ull;
    for (int c = 0; c < PAL_SIZE; ++c)
        for (unsigned char v : {p[c].r, p[c].g, p[c].b}) h = (h ^ v) * 1099511628211ull;
    return h;
}

// (x * 7 + y * 13) % 200 lies in 0..199, so adding 1 gives 1..200. The pattern therefore never
// matches the 0 or 255 that text writes.
int pattern_at(int x, int y) { return 1 + (x * 7 + y * 13) % 200; }

void fill_pattern(BITMAP* b) {
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) b->line[y][x] = static_cast<unsigned char>(pattern_at(x, y));
}

}  // namespace show_test
