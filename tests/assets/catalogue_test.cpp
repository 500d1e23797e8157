// tests/assets/catalogue_test.cpp: the datafile appended to this program, read back through
// Allegro as the demo reads it: objects, pictures, palettes, FONTTI and the block itself.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "assets/datafile_check.h"
#include "platform/allegro_vga.h"
#include "tests/assets/file_bytes.h"
#include "tools/font/fontti.h"

namespace {

using bytes = std::vector<unsigned char>;

// Reads four bytes as a big-endian word, most significant first: bytes 00 00 01 02 give 258.
std::uint32_t be32(const unsigned char* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// One load of "#" for the whole test program, as the demo keeps it for its run.
class AppendedDatafile : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so every test shares one load of the appended
    // datafile.
    static void SetUpTestSuite() {
        // Allegro started the demo's way: SYSTEM_NONE, "#" is this program's file
        ASSERT_EQ(platform::start_allegro(), 0);
        // "#" names the datafile appended to this program's own file, which Allegro can only find
        // after platform::start_allegro has run.
        data = catalogue::load_whole_datafile("#");
        ASSERT_NE(data, nullptr) << "no whole datafile appended to this program";
    }
    // Runs once after the suite's last test and frees the shared datafile, then clears the pointer
    // so nothing in the suite can use a freed datafile.
    static void TearDownTestSuite() {
        unload_datafile(data);
        data = nullptr;
    }
    // Each accessor reads the shared datafile through the catalogue's own functions, the same path
    // the demo takes.
    static const RGB* pal(int index) { return catalogue::palette(data, index); }
    static BITMAP* pic(int index) { return catalogue::picture(data, index); }
    static FONT* font() { return catalogue::font(data, FONTTI); }

    // Static, so it lives for the whole suite; SetUpTestSuite sets it and TearDownTestSuite clears
    // it.
    static DATAFILE* data;
};
DATAFILE* AppendedDatafile::data = nullptr;

// One expected object: its position in the datafile, its NAME property and its Allegro type.
struct entry {
    int index;
    const char* name;
    int type;
};

// The catalogue in index order; the constants come from the generated data.h.
const entry catalogue_table[] = {
    {CIMG1, "CIMG1", DAT_BITMAP},
    {CIMG2, "CIMG2", DAT_BITMAP},
    {CIMG3, "CIMG3", DAT_BITMAP},
    {CPAL1, "CPAL1", DAT_PALETTE},
    {CPAL2, "CPAL2", DAT_PALETTE},
    {CPAL3, "CPAL3", DAT_PALETTE},
    {FIRE, "FIRE", DAT_PALETTE},
    {FONTTI, "FONTTI", DAT_FONT},
    {IIMG1, "IIMG1", DAT_BITMAP},
    {IIMG2, "IIMG2", DAT_BITMAP},
    {IIMG3, "IIMG3", DAT_BITMAP},
    {IIMG4, "IIMG4", DAT_BITMAP},
    {IMG1, "IMG1", DAT_BITMAP},
    {IMG2, "IMG2", DAT_BITMAP},
    {IMG3, "IMG3", DAT_BITMAP},
    {IMG4, "IMG4", DAT_BITMAP},
    {IMG5, "IMG5", DAT_BITMAP},
    {IMG6, "IMG6", DAT_BITMAP},
    {IPAL1, "IPAL1", DAT_PALETTE},
    {IPAL2, "IPAL2", DAT_PALETTE},
    {IPAL3, "IPAL3", DAT_PALETTE},
    {IPAL4, "IPAL4", DAT_PALETTE},
    {PAL1, "PAL1", DAT_PALETTE},
    {PAL3, "PAL3", DAT_PALETTE},
    {PAL4, "PAL4", DAT_PALETTE},
    {PAL5, "PAL5", DAT_PALETTE},
    {GrabberInfo, "GrabberInfo", DAT_ID('i', 'n', 'f', 'o')},
};

// Counts objects up to the DAT_END terminator, then checks that each table row's index equals its
// position, so the table order is the datafile order.
TEST_F(AppendedDatafile, HoldsTheCatalogueInIndexOrder) {
    int count = 0;
    while (data[count].type != DAT_END) ++count;
    ASSERT_EQ(count, 27);
    // The catalogue's own count must agree with what was loaded, so code sized by
    // catalogue::object_count covers every object.
    ASSERT_EQ(catalogue::object_count, 27);
    for (int i = 0; i < count; ++i) EXPECT_EQ(catalogue_table[i].index, i) << catalogue_table[i].name;
    for (const entry& e : catalogue_table) {
        EXPECT_STREQ(get_datafile_property(&data[e.index], DAT_NAME), e.name);
        EXPECT_EQ(data[e.index].type, e.type) << e.name;
    }
    // GrabberInfo holds 32 bytes of data; its grabber settings are kept as string properties, each
    // checked by its four-letter id.
    const DATAFILE& info = data[GrabberInfo];
    EXPECT_EQ(info.size, 32);
    EXPECT_STREQ(get_datafile_property(&info, DAT_ID('B', 'A', 'C', 'K')), "n");
    EXPECT_STREQ(get_datafile_property(&info, DAT_ID('D', 'I', 'T', 'H')), "n");
    EXPECT_STREQ(get_datafile_property(&info, DAT_ID('H', 'N', 'A', 'M')), "data.h");
    EXPECT_STREQ(get_datafile_property(&info, DAT_ID('P', 'A', 'C', 'K')), "0");
    EXPECT_STREQ(get_datafile_property(&info, DAT_ID('X', 'G', 'R', 'D')), "16");
    EXPECT_STREQ(get_datafile_property(&info, DAT_ID('Y', 'G', 'R', 'D')), "16");
}

// Only bitmap rows are checked for size and depth, and only palette rows for data size.
TEST_F(AppendedDatafile, PicturesAre320By200With8BitPixels) {
    for (const entry& e : catalogue_table) {
        if (e.type != DAT_BITMAP) continue;
        BITMAP* b = pic(e.index);
        EXPECT_EQ(b->w, 320) << e.name;
        EXPECT_EQ(b->h, 200) << e.name;
        EXPECT_EQ(bitmap_color_depth(b), 8) << e.name;
    }
    for (const entry& e : catalogue_table)
        if (e.type == DAT_PALETTE) {
            // 1024 bytes is 256 entries of 4 bytes each: r, g, b and a filler byte.
            EXPECT_EQ(data[e.index].size, 1024) << e.name;
        }
}

// A one-character string in Allegro's text encoding (UTF-8 unless changed),
// so that codes above 127 reach their own glyphs.
std::string one_character(int code) {
    // Zero-filled, so whatever usetc writes stays terminated; in UTF-8, codes above 127 take two
    // bytes.
    char buf[8] = {};
    usetc(buf, code);
    return buf;
}

// Compares only r, g and b, so a palette's filler byte never affects the result.
bool same_colour(const RGB& c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; }

// A grey ramp gives entry i the level i/4 on every channel. Entries 8 to 11 are all 2, and entry
// 255 is 63, the top of the 0 to 63 range.
TEST_F(AppendedDatafile, GreyRampPalettesGiveEveryGreyFourEntries) {
    for (int index : {PAL1, PAL5, CPAL3, IPAL3, FIRE})
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(same_colour(pal(index)[i], i / 4, i / 4, i / 4)) << "palette " << index << " entry " << i;
    // the fire scene's palette and its two twins are the same bytes, filler included
    EXPECT_EQ(std::memcmp(data[CPAL3].dat, data[FIRE].dat, 1024), 0);
    // memcmp over all 1024 bytes also compares the filler bytes that same_colour skips.
    EXPECT_EQ(std::memcmp(data[IPAL3].dat, data[FIRE].dat, 1024), 0);
}

// Only entries 0 and 255 are checked, the paper and the ink colours for each listed palette.
TEST_F(AppendedDatafile, PaperAndInkEntriesAreTheOnesTheTextRelieson) {
    struct ends {
        int index;
        int first[3];
        int last[3];
    };
    const ends table[] = {
        {PAL1, {0, 0, 0}, {63, 63, 63}},  {PAL5, {0, 0, 0}, {63, 63, 63}},   {CPAL3, {0, 0, 0}, {63, 63, 63}},
        {IPAL3, {0, 0, 0}, {63, 63, 63}}, {FIRE, {0, 0, 0}, {63, 63, 63}},   {PAL3, {0, 0, 0}, {63, 63, 63}},
        {CPAL2, {0, 0, 0}, {63, 63, 63}}, {IPAL1, {0, 0, 0}, {63, 63, 63}},  {IPAL2, {0, 0, 6}, {63, 63, 63}},
        {PAL4, {10, 7, 3}, {63, 63, 57}}, {CPAL1, {10, 7, 3}, {63, 63, 57}}, {IPAL4, {10, 7, 3}, {0, 0, 6}},
    };
    for (const ends& e : table) {
        const RGB* p = pal(e.index);
        EXPECT_TRUE(same_colour(p[0], e.first[0], e.first[1], e.first[2])) << "palette " << e.index;
        EXPECT_TRUE(same_colour(p[255], e.last[0], e.last[1], e.last[2])) << "palette " << e.index;
    }
}

// IPAL4 stays dim, with no channel above 40, and CPAL1 matches PAL4 entry by entry.
TEST_F(AppendedDatafile, DimAndTwinPalettes) {
    for (int i = 0; i < 256; ++i) {
        const RGB& c = pal(IPAL4)[i];
        EXPECT_LE(std::max({c.r, c.g, c.b}), 40) << "IPAL4 entry " << i;
        EXPECT_TRUE(same_colour(pal(CPAL1)[i], pal(PAL4)[i].r, pal(PAL4)[i].g, pal(PAL4)[i].b)) << "entry " << i;
    }
}

// IMG3 must use no value above 72 and be 0 in rows 0 to 132. IMG5 must use no value above 49, be 0
// outside rows 2 to 107, and use at most 6 distinct values.
TEST_F(AppendedDatafile, LogoCardAndLetteringKeepTheirRanges) {
    BITMAP* img3 = pic(IMG3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Indexing line[y][x] reads one pixel as a byte, which holds because every picture was
            // checked to be 8 bits deep.
            const int c = img3->line[y][x];
            ASSERT_LE(c, 72) << "IMG3 at " << x << "," << y;
            if (y <= 132) {
                ASSERT_EQ(c, 0) << "IMG3 at " << x << "," << y;
            }
        }
    BITMAP* img5 = pic(IMG5);
    std::set<int> colours;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int c = img5->line[y][x];
            colours.insert(c);
            ASSERT_LE(c, 49) << "IMG5 at " << x << "," << y;
            if (y < 2 || y > 107) {
                ASSERT_EQ(c, 0) << "IMG5 at " << x << "," << y;
            }
        }
    EXPECT_LE(colours.size(), 6u);
}

// Widths are in pixels as text_length measures them. The 48 spaces give 288, so each space is 6
// wide.
TEST_F(AppendedDatafile, FontLaysOutTheShowsLines) {
    const std::pair<const char*, int> lines[] = {
        {"ajatukset pitavat elamaa", 235},
        {"jarvenrannassa suihkii piruja", 281},
        {"mutta eihan niita kukaan nae", 286},
        {"heittelen kivea", 142},
        {"katson mihin se laskeutui", 251},
        {"ei taalla kukaan mitaan", 227},
        {"                                                ", 288},  // 48 spaces: the erase
        {"vErE", 49},
        {"VeRe", 55},
        {"VERE", 63},
    };
    for (const auto& [text, width] : lines) EXPECT_EQ(text_length(font(), text), width) << '"' << text << '"';
    EXPECT_EQ(text_height(font()), 29);
    for (int code = 32; code <= 255; ++code) {
        const std::string s = one_character(code);
        // Each single character must be exactly as wide as fontti::cell_width says, for every code
        // from 32 to 255.
        EXPECT_EQ(text_length(font(), s.c_str()), fontti::cell_width(code)) << "code " << code;
    }
}

// Each glyph drawn with its own pixel values (colour -1) on opaque paper over
// a bitmap of 77s: the cell must be exactly 0s and 1s, ink only where it may be.
TEST_F(AppendedDatafile, GlyphsAreInkAndPaperInsideTheirRows) {
    // At 32 by 32 the bitmap leaves a margin of 77s past row 29 and past each glyph's width, so
    // drawing beyond the cell shows up.
    BITMAP* cell = create_bitmap_ex(8, 32, 32);
    for (int code = 32; code <= 255; ++code) {
        const std::string s = one_character(code);
        const int w = fontti::cell_width(code);
        clear_to_color(cell, 77);
        // Colour -1 draws the glyph's own pixel values, and background 0 makes the paper opaque.
        textout_ex(cell, font(), s.c_str(), 0, 0, -1, 0);
        int ink = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int c = cell->line[y][x];
                // Anything at or beyond the cell's width, or at row 29 or below, must still be the
                // 77 fill.
                if (x >= w || y >= 29) {
                    ASSERT_EQ(c, 77) << "code " << code << " painted outside its cell at " << x << "," << y;
                    continue;
                }
                ASSERT_TRUE(c == 0 || c == 1) << "code " << code << " pixel " << c;
                if (c == 1) {
                    ++ink;
                    // Ink may only appear in rows 4 to 27 of the 29-row cell.
                    ASSERT_TRUE(y >= 4 && y <= 27) << "code " << code << " ink in row " << y;
                }
            }
        // Printable ASCII 33 to 126 must show ink; the space and every code from 127 to 255 must
        // be blank.
        if (code >= 33 && code <= 126)
            EXPECT_GT(ink, 0) << "code " << code << " has no ink";
        else
            EXPECT_EQ(ink, 0) << "code " << code << " has ink";
    }
    destroy_bitmap(cell);
}

// As the captions are drawn: colour 255 on opaque colour 0 paints the whole
// band of the line and nothing else.
TEST_F(AppendedDatafile, ACaptionPaintsExactlyItsBand) {
    BITMAP* screen_like = create_bitmap_ex(8, 320, 200);
    clear_to_color(screen_like, 77);
    textout_centre_ex(screen_like, font(), "mutta eihan niita kukaan nae", 160, 52, 255, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int c = screen_like->line[y][x];
            const bool inside = x >= 17 && x <= 302 && y >= 52 && y <= 80;
            if (inside)
                ASSERT_TRUE(c == 0 || c == 255) << x << "," << y;
            else
                ASSERT_EQ(c, 77) << x << "," << y;
        }
    destroy_bitmap(screen_like);
}

// The block exedat appended: unpacked, framed by its lengths and "slh+", and
// holding the plain datafile's bytes after that file's "slh." magic.
TEST(AppendedBlock, IsThePlainDatafileUnpacked) {
    // /proc/self/exe is the running program's own file on Linux, with the block at its end.
    const bytes program = read_file("/proc/self/exe");
    const bytes plain = read_file(DZD_DATAFILE);
    // The plain file is 4 bytes of magic plus a 910345-byte body. The block is 8 bytes of header,
    // that body and an 8-byte trailer, 910361 bytes in all.
    ASSERT_EQ(plain.size(), 910349u);
    ASSERT_EQ(std::memcmp(plain.data(), "slh.ALL.", 8), 0);
    // The file must be longer than the block alone, leaving room for the program in front of it.
    ASSERT_GT(program.size(), 910361u);
    const unsigned char* end = program.data() + program.size();
    EXPECT_EQ(std::memcmp(end - 8, "slh+", 4), 0);
    EXPECT_EQ(be32(end - 4), 910361u);
    // The trailer's total length counts back from the end of the file to the block's first header
    // word.
    const unsigned char* block = end - 910361;
    // Both header words, the unpacked and the stored length, equal the body's size, which shows
    // the block was stored unpacked.
    EXPECT_EQ(be32(block), 910345u);
    EXPECT_EQ(be32(block + 4), 910345u);
    // Skips the plain file's 4-byte magic and the block's 8-byte header, so body compares with
    // body.
    EXPECT_TRUE(std::equal(plain.begin() + 4, plain.end(), block + 8));
    // The catalogue's own check must accept the real program file too, agreeing with the framing
    // read by hand above.
    EXPECT_TRUE(catalogue::appended_block_is_whole(program.data(), program.size()));
}

}  // namespace
