// tests/show/timeline_test.cpp: the whole script, polled pair by pair, against
// a listing of the triggers written here. Every retrace is logged with the
// palette in force and the screen; a model built from the listing says what
// each retrace should show.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "data.h"
#include "show/timeline.h"
#include "tests/show/show_support.h"

namespace {

using namespace show_test;

// ---- the script, as this test reads it -------------------------------------

std::string card(const std::string& text, int y) {
    // A title card. The palette load costs one retrace, then the fade at speed 10 costs 2 * (6 +
    // 1) + 1 = 15 retraces, all over a cleared screen. The picture and caption are drawn after the
    // fade, so they appear only in the final state.
    return "clear | pal PAL3 | fade_in PAL3 10 | put IMG3 | text " + std::to_string(y) + " " + text;
}

// fade_out_range at speed 10 darkens only entries 0..63 over 15 retraces. fade_out at speed 30
// then visits levels 0, 30 and 60, giving 2 * 3 + 1 = 7 retraces.
std::string flash(const std::string& picture, const std::string& palette) {
    return "clear | pal " + palette + " | put " + picture + " | fade_out_range 10 0 63 | fade_out 30";
}

// The delay is ms * 70 / 1000 retraces, so 4000 ms gives 280. fade_out 1 visits all 64 levels: 2 *
// 64 + 1 = 129.
std::string held(const std::string& picture, const std::string& palette, int ms) {
    return "clear | pal " + palette + " | put " + picture + " | delay " + std::to_string(ms) + " | fade_out 1";
}

// One trigger. When the show is polled at (position, row), it should perform steps, which is a
// '|'-separated list that Model::run reads.
struct Listed {
    int position, row;
    std::string steps;
};

// The listing must stay in strict (position, row) order and hold 40 entries; TimelineListing
// checks both.
const std::vector<Listed>& script() {
    static const std::vector<Listed> listing = {
        {0, 0, "pal PAL1 | put IMG1 | fade_out 1"},
        {1, 0, "pal PAL1 | put IMG2 | fade_out 1"},
        {2, 0, card("ZRM - vorkhulaa !", 30)},
        {2, 8, card("may the arse be with you.", 30)},
        {3, 0, card("demo . flumo '99", 70)},
        {3, 8, card("tumpe-rolli & voru kelpa", 50)},
        {4, 0, card("may the arse be with you.", 0)},
        {4, 8, card("ZRM - vorkhulaa !", 30)},
        {5, 0, card("tumpe-rolli & voru kelpa", 70)},
        {5, 8, card("demo . flumo '99", 50)},
        {6, 0,
         "clear | pal PAL3 | put IMG3 | text 40 vErE | delay 200 | text 40 VeRe | delay 200 | "
         "text 40 VERE | fade_from PAL3 PAL1 5"},
        {7, 0,
         "clear | pal PAL3 | put IMG3 | text 40 vere | delay 200 | text 40 VERE | "
         "fade_from PAL1 PAL3 5 | delay 1000 | fade_out 1"},
        {8, 0, flash("IMG4", "PAL4")},
        {8, 8, flash("IIMG1", "IPAL1")},
        {8, 16, flash("IMG4", "PAL4")},
        {8, 24, flash("IIMG4", "IPAL4")},
        {8, 32, flash("IIMG2", "IPAL2")},
        {8, 40, flash("IMG4", "PAL4")},
        {8, 48, flash("IIMG2", "IPAL2")},
        {8, 56, flash("IIMG3", "IPAL3")},
        {9, 0, flash("IMG4", "PAL4")},
        {9, 8, flash("IIMG1", "IPAL1")},
        {9, 16, flash("IMG4", "PAL4")},
        {9, 24, flash("IIMG4", "IPAL4")},
        {9, 32, flash("IIMG1", "IPAL1")},
        {9, 40, flash("IIMG2", "IPAL2")},
        {9, 48, flash("IIMG3", "IPAL3")},
        {9, 56, flash("IIMG1", "PAL3")},
        {10, 0, "fire"},
        {12, 4, "erase 52 | pal PAL4 | text 0 ajatukset pitavat elamaa"},
        {12, 36, "erase 0 | text 26 jarvenrannassa suihkii piruja"},
        {13, 4, "erase 26 | text 52 mutta eihan niita kukaan nae"},
        {13, 36, "erase 52 | text 0 heittelen kivea"},
        {14, 4, "erase 0 | text 26 katson mihin se laskeutui"},
        {15, 4, "pal PAL4 | erase 26 | text 52 ei taalla kukaan mitaan"},
        {16, 0, held("CIMG1", "PAL5", 4000)},
        {18, 0, held("CIMG2", "CPAL2", 3000)},
        {20, 0, held("CIMG3", "CPAL3", 4000)},
        {22, 0, "clear | pal PAL5 | put IMG6 | fade_out 1 | delay 100"},
        {22, 36, "clear | end"},
    };
    return listing;
}

int object(const std::string& name) {
    static const std::map<std::string, int> index = {
        {"CIMG1", CIMG1}, {"CIMG2", CIMG2}, {"CIMG3", CIMG3}, {"CPAL2", CPAL2}, {"CPAL3", CPAL3}, {"FIRE", FIRE},
        {"IIMG1", IIMG1}, {"IIMG2", IIMG2}, {"IIMG3", IIMG3}, {"IIMG4", IIMG4}, {"IMG1", IMG1},   {"IMG2", IMG2},
        {"IMG3", IMG3},   {"IMG4", IMG4},   {"IMG5", IMG5},   {"IMG6", IMG6},   {"IPAL1", IPAL1}, {"IPAL2", IPAL2},
        {"IPAL3", IPAL3}, {"IPAL4", IPAL4}, {"PAL1", PAL1},   {"PAL3", PAL3},   {"PAL4", PAL4},   {"PAL5", PAL5},
    };
    // at() throws for a name missing from the map, so a misspelt name in the listing fails the
    // test instead of reading a wrong object.
    return index.at(name);
}

// Looks the name up in whatever assets points at, which is the fixture after start_screen.
BITMAP* picture(const std::string& name) { return static_cast<BITMAP*>(assets[object(name)].dat); }

const RGB* palette(const std::string& name) { return static_cast<const RGB*>(assets[object(name)].dat); }

// ---- what the viewer should see, retrace by retrace -------------------------

struct Seen {
    // Hash of the palette in force at this retrace.
    std::uint64_t palette;
    std::uint64_t screen;
    // When false, only the palette is compared, and screen holds a 0 that is never read.
    bool screen_known = true;
    std::string step;  // the step that made this retrace (model side only)
};

// The tests run at 70 Hz on the simulated clock; every delay of the script
// starts on a retrace and lasts a whole number of retraces.
constexpr int retraces_per_second = 70;

// Plays the listing on a bitmap of its own. The interpolation inside a fade
// is Allegro's (fade_interpolate); which levels are shown, how often, from
// which palette and over which entries is what the model asserts.

struct Model {
    // Created lazily in take_real_state, because creating a bitmap needs Allegro already running.
    BITMAP* scr = nullptr;  // made once Allegro runs
    PALETTE pal{};
    // One entry per retrace of the current poll; poll_and_compare clears it before each poll.
    std::vector<Seen> expect;
    bool ended = false;

    // Starts the model from exactly what the real screen and palette hold. SetUp calls this after
    // fill_pattern.
    void take_real_state() {
        if (!scr) scr = create_bitmap_ex(8, 320, 200);
        blit(screen, scr, 0, 0, 0, 0, 320, 200);
        get_palette(pal);
    }

    void retrace(const std::string& step, bool screen_known = true) {
        expect.push_back({palette_hash(pal), screen_known ? bitmap_hash(scr) : 0, screen_known, step});
    }

    // Setting a palette costs one retrace, just as a set_palette does in the show.
    void load(const RGB* p, const std::string& step) {
        for (int c = 0; c < PAL_SIZE; ++c) pal[c] = p[c];
        retrace(step);
    }

    // Levels 0, s, 2s ... up to 63, each loaded twice, then the target.
    void fade(const RGB* from, const RGB* to, int speed, int first, int last, const std::string& step) {
        PALETTE start, target;
        for (int c = 0; c < PAL_SIZE; ++c) {
            start[c] = from[c];
            target[c] = to[c];
        }
        // Each level is shown for two retraces. At speed 10 the levels are 0, 10, ..., 60: 7
        // levels, which makes 14 retraces. Only entries first..last are interpolated; the rest
        // keep pal's values.
        for (int level = 0; level <= 63; level += speed) {
            fade_interpolate(start, target, pal, level, first, last);
            retrace(step);
            retrace(step);
        }
        // The last step of speed can stop short of the full target (60 at speed 10), so the target
        // is copied in exactly and shown once more.
        for (int c = first; c <= last; ++c) pal[c] = target[c];
        retrace(step);
    }

    // Text is centred on x 160, with ink 255 on an opaque background 0, in the font stored at
    // FONTTI.
    void text(int y, const std::string& s) {
        textout_centre_ex(scr, static_cast<FONT*>(assets[FONTTI].dat), s.c_str(), 160, y, 255, 0);
    }

    void run(const std::string& steps) {
        std::istringstream all(steps);
        std::string step;
        // Each step must contain a non-space character. Otherwise find_first_not_of returns npos,
        // and substr throws.
        while (std::getline(all, step, '|')) {
            step = step.substr(step.find_first_not_of(' '));
            step = step.substr(0, step.find_last_not_of(' ') + 1);
            std::istringstream in(step);
            std::string op;
            in >> op;
            // A snapshot of the palette in force before this step. fade_out starts from it, while
            // fade writes into pal.
            PALETTE now;
            for (int c = 0; c < PAL_SIZE; ++c) now[c] = pal[c];
            // Clearing changes only the screen and costs no retrace.
            if (op == "clear") {
                clear_bitmap(scr);
            } else if (op == "pal") {
                std::string p;
                in >> p;
                load(palette(p), step);
            } else if (op == "put") {
                std::string i;
                in >> i;
                blit(picture(i), scr, 0, 0, 0, 0, 320, 200);
            } else if (op == "text") {
                int y;
                in >> y;
                std::string rest;
                std::getline(in, rest);
                // rest keeps the single space that follows y, and substr(1) drops it. "text 40
                // vErE" gives y = 40 and "vErE", and any inner spaces stay.
                text(y, rest.substr(1));
            } else if (op == "erase") {
                int y;
                in >> y;
                // Forty-eight spaces drawn with an opaque background blank the caption's row, the
                // way erase_row does in the show.
                text(y, std::string(48, ' '));
            } else if (op == "fade_in") {
                std::string p;
                int s;
                in >> p >> s;
                fade(black_palette, palette(p), s, 0, 255, step);
            } else if (op == "fade_out") {
                int s;
                in >> s;
                fade(now, black_palette, s, 0, 255, step);
            } else if (op == "fade_out_range") {
                int s, a, b;
                in >> s >> a >> b;
                fade(now, black_palette, s, a, b, step);
            } else if (op == "fade_from") {
                std::string a, b;
                int s;
                in >> a >> b >> s;
                // Starts from palette a whatever palette is currently in force.
                fade(palette(a), palette(b), s, 0, 255, step);
            } else if (op == "delay") {
                int ms;
                in >> ms;
                // Integer division: 200 ms gives 14 retraces and 1000 ms gives 70.
                for (int i = 0; i < ms * retraces_per_second / 1000; ++i) retrace(step);
            } else if (op == "fire") {
                clear_bitmap(scr);
                load(palette("PAL1"), "fire: PAL1");
                // masked_blit skips the pixels of IMG5 with colour 0, so the cleared background
                // shows through there.
                masked_blit(picture("IMG5"), scr, 0, 0, 0, 0, 320, 200);
                fade(black_palette, palette("PAL1"), 10, 0, 255, "fire: fade in");
                load(palette("FIRE"), "fire: FIRE");
                // The flames are random, so for these 297 retraces only the palette is compared.
                for (int i = 0; i < 297; ++i) retrace("fire: flames", false);
                // Adopts the real screen so that the final-state check and later triggers start
                // from the flames actually drawn.
                blit(screen, scr, 0, 0, 0, 0, 320, 200);  // the flames are random
            } else if (op == "end") {
                // Costs no retrace. The show signals the same end by returning false from
                // run_timeline.
                ended = true;
            } else {
                ADD_FAILURE() << "unknown step " << step;
            }
        }
    }
};

// Linear search. It returns null for pairs that trigger nothing, and then the model expects no
// retraces and an unchanged state.
const Listed* listed_at(int position, int row) {
    for (const Listed& t : script())
        if (t.position == position && t.row == row) return &t;
    return nullptr;
}

// Runs one poll through the show and the model; compares every retrace and
// the state left behind. Returns the retraces the show waited.
std::size_t poll_and_compare(Model& model, int position, int row) {
    std::vector<Seen> seen;
    // Runs on the test's own thread during run_timeline and records the real palette and screen at
    // each retrace.
    on_retrace = [&] {
        PALETTE p;
        get_palette(p);
        seen.push_back({palette_hash(p), bitmap_hash(screen), true, {}});
    };
    const bool ended = !show::run_timeline(position, row);
    // The hook captures seen by reference, so it must be dropped before seen goes out of scope.
    on_retrace = nullptr;

    // Only the per-poll expectations are reset. pal and scr carry over, so polls must be made in
    // show order, and a listed pair polled again is expected to run its steps again.
    model.expect.clear();
    if (const Listed* t = listed_at(position, row)) model.run(t->steps);

    std::ostringstream where;
    where << "at (" << position << ", " << row << ")";
    EXPECT_EQ(ended, model.ended) << where.str();
    EXPECT_EQ(seen.size(), model.expect.size()) << "retraces " << where.str();
    // Compares the common prefix and stops at the first mismatch, because every later retrace
    // would differ too.
    for (std::size_t i = 0; i < std::min(seen.size(), model.expect.size()); ++i) {
        const Seen& want = model.expect[i];
        if (seen[i].palette != want.palette || (want.screen_known && seen[i].screen != want.screen)) {
            ADD_FAILURE() << "retrace " << i << " " << where.str() << " during '" << want.step
                          << "': " << (seen[i].palette != want.palette ? "palette" : "screen") << " differs";
            break;
        }
    }
    // The final state is checked even for pairs that trigger nothing.
    PALETTE now;
    get_palette(now);
    EXPECT_EQ(palette_hash(now), palette_hash(model.pal)) << "palette left " << where.str();
    EXPECT_EQ(bitmap_hash(screen), bitmap_hash(model.scr)) << "screen left " << where.str();
    // The retrace count is returned for EachTriggerWaitsItsRetraces.
    return seen.size();
}

class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        start_screen();
        fill_pattern(screen);
        model.take_real_state();
    }
    void TearDown() override {
        // Each test gets its own Model, so each bitmap is freed exactly once.
        if (model.scr) destroy_bitmap(model.scr);
    }
    Model model;
};

// ---- the tests --------------------------------------------------------------

TEST(TimelineListing, HasFortyTriggersInPositionThenRowOrder) {
    ASSERT_EQ(script().size(), 40u);
    // The order is strict, so two entries with the same pair also fail.
    for (std::size_t i = 1; i < script().size(); ++i)
        EXPECT_LT(std::pair(script()[i - 1].position, script()[i - 1].row),
                  std::pair(script()[i].position, script()[i].row));
}

// The whole show, as the music would poll it, with pairs that match nothing
// and triggers polled twice in between.
TEST_F(Timeline, EveryTriggerShowsWhatTheScriptSaysRetraceByRetrace) {
    const std::vector<std::pair<int, int>> polls = {
        {0, 0},  {0, 1},   {1, 0},  {2, 0},   {2, 1},   {2, 7},  {2, 8},   {3, 0},   {3, 8},   {4, 0},
        {4, 8},  {5, 0},   {5, 8},  {6, 0},   {7, 0},   {8, 0},  {8, 8},   {8, 8},   {8, 9},   {8, 16},
        {8, 24}, {8, 32},  {8, 40}, {8, 48},  {8, 56},  {9, 0},  {9, 8},   {9, 16},  {9, 24},  {9, 32},
        {9, 40}, {9, 48},  {9, 56}, {10, 0},  {10, 1},  {11, 0}, {11, 4},  {11, 36}, {11, 63}, {12, 4},
        {12, 4}, {12, 36}, {13, 4}, {13, 36}, {13, 36}, {14, 4}, {14, 36}, {15, 4},  {15, 4},  {16, 0},
        {17, 0}, {18, 0},  {19, 0}, {20, 0},  {21, 0},  {22, 0}, {22, 35}, {23, 0},  {22, 36},
    };
    for (auto [position, row] : polls) {
        poll_and_compare(model, position, row);
        // After a fatal failure the model and the show have diverged, so further polls would only
        // report noise.
        if (HasFatalFailure()) return;
    }
    // (22, 36) cleared the screen before the show ended.
    int lit = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) lit += screen->line[y][x] != 0;
    EXPECT_EQ(lit, 0);
}

// The retrace waits of each trigger, as plain numbers: a set_palette is one,
// a fade at speed s is 2 * (63 / s + 1) + 1, a delay of ms is ms * 70 / 1000.
TEST_F(Timeline, EachTriggerWaitsItsRetraces) {
    struct Case {
        int position, row;
        std::size_t retraces;
    };
    // For (7, 0): 1 for the palette, 14 for delay(200), 27 for fade_from at speed 5 (13 levels
    // twice plus 1), 70 for delay(1000) and 129 for fade_out 1. Pairs that are not listed, such as
    // (12, 36)'s erase and text, wait 0.
    for (const Case& c :
         {Case{0, 0, 1 + 129}, Case{2, 0, 1 + 15}, Case{6, 0, 1 + 14 + 14 + 27}, Case{7, 0, 1 + 14 + 27 + 70 + 129},
          Case{8, 0, 1 + 15 + 7}, Case{10, 0, 1 + 15 + 1 + 297}, Case{12, 4, 1}, Case{12, 36, 0}, Case{15, 4, 1},
          Case{16, 0, 1 + 280 + 129}, Case{18, 0, 1 + 210 + 129}, Case{22, 0, 1 + 129 + 7}, Case{2, 1, 0},
          Case{11, 0, 0}, Case{14, 36, 0}, Case{17, 0, 0}, Case{19, 0, 0}, Case{21, 0, 0}})
        EXPECT_EQ(poll_and_compare(model, c.position, c.row), c.retraces) << "(" << c.position << ", " << c.row << ")";
}

// The two places where the script goes against the pattern around it.
TEST_F(Timeline, LastFlashShowsIimg1UnderPal3AndPosition7FadesFromPal1) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // palette, screen
    on_retrace = [&] {
        PALETTE p;
        get_palette(p);
        seen.emplace_back(palette_hash(p), bitmap_hash(screen));
    };
    // The show runs directly here, so only the hook records it; the model is not consulted.
    show::run_timeline(9, 56);
    // set_palette on the cleared screen, then the picture at full brightness.
    ASSERT_GT(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, palette_hash(palette("PAL3")));
    // Retrace 1 is the first level of fade_out_range, with IIMG1 already drawn over the cleared
    // screen.
    EXPECT_EQ(seen[1].second, bitmap_hash(picture("IIMG1")));

    seen.clear();
    show::run_timeline(7, 0);
    on_retrace = nullptr;
    // set_palette(PAL3), then 14 retraces of delay(200), then the fade's first level.
    ASSERT_GT(seen.size(), 15u);
    PALETTE from_pal1, from_pal3;
    // At level 0 the interpolation yields the start palette, so the two results differ exactly
    // when PAL1 and PAL3 differ.
    fade_interpolate(palette("PAL1"), palette("PAL3"), from_pal1, 0, 0, 255);
    fade_interpolate(palette("PAL3"), palette("PAL1"), from_pal3, 0, 0, 255);
    EXPECT_EQ(seen[0].first, palette_hash(palette("PAL3")));
    // Retrace 15 comes after 1 palette retrace and 14 delay retraces. Its palette shows that the
    // fade starts from PAL1, even though PAL3 was in force.
    EXPECT_EQ(seen[15].first, palette_hash(from_pal1));
    EXPECT_NE(seen[15].first, palette_hash(from_pal3));
}

}  // namespace
