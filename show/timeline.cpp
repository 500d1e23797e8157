// show/timeline.cpp: the trigger table, written as data that reads top to
// bottom like the script, and the one walk that runs it.
#include "show/timeline.h"

#include <allegro.h>

#include <array>
#include <utility>

#include "assets/assets.h"
#include "data.h"
#include "platform/conio.h"
#include "show/fire.h"
#include "show/text.h"

namespace show {

namespace {

enum class Act {
    clear,           // whole screen to colour 0
    set_palette,     // palette, loaded at the next retrace
    fade_in,         // palette, speed: from black
    fade_out,        // speed: from the palette in force to black
    fade_out_range,  // speed, first, last: those entries only
    fade_from,       // palette, palette_to, speed: starts from palette
    put_picture,     // image, whole at (0, 0)
    draw_caption,    // text, y
    erase_row,       // y
    delay,           // ms
    fire_scene,
    end,  // the show ends here: run_timeline gives false
};

struct Action {
    Act kind = Act::clear;
    int image = 0;       // datafile index of a picture
    int palette = 0;     // datafile index of a palette
    int palette_to = 0;  // datafile index of a fade's target palette
    int speed = 0;       // fade speed, 1 (slowest) ... 64
    int first = 0;       // first palette entry of a ranged fade
    int last = 0;        // last palette entry of a ranged fade
    int y = 0;           // top of a text line
    int ms = 0;          // length of a delay
    const char* text = nullptr;
};

constexpr int max_actions = 10;  // the longest trigger has 9

struct Actions {
    std::array<Action, max_actions> list{};
    int count = 0;
};

struct Trigger {
    int position;  // order-list position of the module
    int row;       // row within that position's pattern
    Actions actions;
};

// The words of the script. Each builds one action record; the named
// sequences expand into the actions they stand for.
namespace script {

constexpr Action clear() { return {.kind = Act::clear}; }
constexpr Action set_palette(int p) { return {.kind = Act::set_palette, .palette = p}; }
constexpr Action fade_in(int p, int speed) { return {.kind = Act::fade_in, .palette = p, .speed = speed}; }
constexpr Action fade_out(int speed) { return {.kind = Act::fade_out, .speed = speed}; }
constexpr Action fade_out_range(int speed, int first, int last) {
    return {.kind = Act::fade_out_range, .speed = speed, .first = first, .last = last};
}
constexpr Action fade_from(int from, int to, int speed) {
    return {.kind = Act::fade_from, .palette = from, .palette_to = to, .speed = speed};
}
constexpr Action put_picture(int image) { return {.kind = Act::put_picture, .image = image}; }
constexpr Action draw_caption(const char* text, int y) { return {.kind = Act::draw_caption, .y = y, .text = text}; }
constexpr Action erase_row(int y) { return {.kind = Act::erase_row, .y = y}; }
constexpr Action delay(int ms) { return {.kind = Act::delay, .ms = ms}; }
constexpr Action fire_scene() { return {.kind = Act::fire_scene}; }
constexpr Action end() { return {.kind = Act::end}; }

template <class... A>
constexpr Actions steps(A... actions) {
    static_assert(sizeof...(A) <= max_actions);
    return Actions{{actions...}, static_cast<int>(sizeof...(A))};
}

// The logo card with one caption; the card and its caption appear at once,
// after the fade-in on the cleared screen.
constexpr Actions caption_card(const char* text, int y) {
    return steps(clear(), set_palette(PAL3), fade_in(PAL3, 10), put_picture(IMG3), draw_caption(text, y));
}

// A picture at full brightness at once, entries 0 ... 63 darkened first.
constexpr Actions flash_picture(int image, int p) {
    return steps(clear(), set_palette(p), put_picture(image), fade_out_range(10, 0, 63), fade_out(30));
}

// A picture held for ms, then faded out slowly.
constexpr Actions held_picture(int image, int p, int ms) {
    return steps(clear(), set_palette(p), put_picture(image), delay(ms), fade_out(1));
}

// One row per trigger: position, row, then its actions in order.
// clang-format off
constexpr std::array<Trigger, 40> triggers = {{
    // the two opening cards; the picture covers whatever was there
    {0, 0, steps(set_palette(PAL1), put_picture(IMG1), fade_out(1))},
    {1, 0, steps(set_palette(PAL1), put_picture(IMG2), fade_out(1))},

    // caption cards
    {2, 0, caption_card("ZRM - vorkhulaa !", 30)},
    {2, 8, caption_card("may the arse be with you.", 30)},
    {3, 0, caption_card("demo . flumo '99", 70)},
    {3, 8, caption_card("tumpe-rolli & voru kelpa", 50)},
    {4, 0, caption_card("may the arse be with you.", 0)},
    {4, 8, caption_card("ZRM - vorkhulaa !", 30)},
    {5, 0, caption_card("tumpe-rolli & voru kelpa", 70)},
    {5, 8, caption_card("demo . flumo '99", 50)},

    // the flickering word: no fade-in, the card is shown at once
    {6, 0, steps(clear(), set_palette(PAL3), put_picture(IMG3),
                 draw_caption("vErE", 40), delay(200),
                 draw_caption("VeRe", 40), delay(200),
                 draw_caption("VERE", 40),
                 fade_from(PAL3, PAL1, 5))},                 // ends in PAL1's colours
    {7, 0, steps(clear(), set_palette(PAL3), put_picture(IMG3),
                 draw_caption("vere", 40), delay(200),
                 draw_caption("VERE", 40),
                 fade_from(PAL1, PAL3, 5),                   // jumps to PAL1, back to PAL3
                 delay(1000), fade_out(1))},

    // photograph flashes, every 8 rows
    {8, 0, flash_picture(IMG4, PAL4)},
    {8, 8, flash_picture(IIMG1, IPAL1)},
    {8, 16, flash_picture(IMG4, PAL4)},
    {8, 24, flash_picture(IIMG4, IPAL4)},
    {8, 32, flash_picture(IIMG2, IPAL2)},
    {8, 40, flash_picture(IMG4, PAL4)},
    {8, 48, flash_picture(IIMG2, IPAL2)},
    {8, 56, flash_picture(IIMG3, IPAL3)},
    {9, 0, flash_picture(IMG4, PAL4)},
    {9, 8, flash_picture(IIMG1, IPAL1)},
    {9, 16, flash_picture(IMG4, PAL4)},
    {9, 24, flash_picture(IIMG4, IPAL4)},
    {9, 32, flash_picture(IIMG1, IPAL1)},
    {9, 40, flash_picture(IIMG2, IPAL2)},
    {9, 48, flash_picture(IIMG3, IPAL3)},
    {9, 56, flash_picture(IIMG1, PAL3)},                     // the last flash: PAL3

    // the fire
    {10, 0, steps(fire_scene())},

    // position 11: nothing

    // the poem, over the fire's last frame
    {12, 4, steps(erase_row(52), set_palette(PAL4), draw_caption("ajatukset pitavat elamaa", 0))},
    {12, 36, steps(erase_row(0), draw_caption("jarvenrannassa suihkii piruja", 26))},
    {13, 4, steps(erase_row(26), draw_caption("mutta eihan niita kukaan nae", 52))},
    {13, 36, steps(erase_row(52), draw_caption("heittelen kivea", 0))},
    {14, 4, steps(erase_row(0), draw_caption("katson mihin se laskeutui", 26))},
    {15, 4, steps(set_palette(PAL4), erase_row(26), draw_caption("ei taalla kukaan mitaan", 52))},

    // closing cards
    {16, 0, held_picture(CIMG1, PAL5, 4000)},
    {18, 0, held_picture(CIMG2, CPAL2, 3000)},
    {20, 0, held_picture(CIMG3, CPAL3, 4000)},
    {22, 0, steps(clear(), set_palette(PAL5), put_picture(IMG6), fade_out(1), delay(100))},
    {22, 36, steps(clear(), end())},
}};
// clang-format on

}  // namespace script

using script::triggers;

constexpr bool in_script_order() {
    for (std::size_t i = 1; i < triggers.size(); ++i) {
        const Trigger& a = triggers[i - 1];
        const Trigger& b = triggers[i];
        if (std::pair(a.position, a.row) >= std::pair(b.position, b.row))
            return false;  // out of order, or two triggers on one pair
    }
    return true;
}

static_assert(triggers.size() == 40);
static_assert(in_script_order(), "triggers go by position, then row, each pair once");
static_assert(triggers.back().position == 22 && triggers.back().row == 36 &&
                  triggers.back().actions.list[triggers.back().actions.count - 1].kind == Act::end,
              "the show ends at (22, 36)");

BITMAP* picture(int index) { return static_cast<BITMAP*>(assets[index].dat); }

RGB* palette(int index) { return static_cast<RGB*>(assets[index].dat); }

// Runs one action; false for the show's end, which runs nothing.
bool run_action(const Action& a) {
    switch (a.kind) {
        case Act::clear: clear_bitmap(screen); break;
        case Act::set_palette: set_palette(palette(a.palette)); break;
        case Act::fade_in: fade_in(palette(a.palette), a.speed); break;
        case Act::fade_out: fade_out(a.speed); break;
        case Act::fade_out_range: fade_out_range(a.speed, a.first, a.last); break;
        case Act::fade_from: fade_from(palette(a.palette), palette(a.palette_to), a.speed); break;
        case Act::put_picture: blit(picture(a.image), screen, 0, 0, 0, 0, 320, 200); break;
        case Act::draw_caption: draw_caption(a.text, a.y); break;
        case Act::erase_row: erase_row(a.y); break;
        case Act::delay: platform::delay(a.ms); break;
        case Act::fire_scene: run_fire_scene(); break;
        case Act::end: return false;
    }
    return true;
}

}  // namespace

bool run_timeline(int position, int row) {
    // No early exit: every trigger is tested on every pass. Only the show's
    // end leaves at once, as the program's end did, from the last trigger.
    for (const Trigger& t : triggers) {
        if (t.position != position || t.row != row) continue;
        for (int i = 0; i < t.actions.count; ++i)
            if (!run_action(t.actions.list[i])) return false;
    }
    return true;
}

}  // namespace show
