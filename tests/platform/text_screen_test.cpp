// The emulated text mode: what the DOS console's writing leaves in the cells
// and where the cursor goes, and how the VGA draws a cell, the cursor and the
// 9th column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text_screen.h"

using namespace platform;

namespace {

text_screen cleared() {
    text_screen s;
    std::memset(&s, 0x55, sizeof s);  // anything, for text_clear to put right
    text_clear(s);
    return s;
}

void write(text_screen& s, const std::string& bytes) { text_write(s, bytes.data(), bytes.size()); }

std::string row_text(const text_screen& s, int row) {
    std::string line(reinterpret_cast<const char*>(s.chars[row]), text_columns);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

TEST(TextScreen, ClearLeavesGreyBlanksAndTheCursorHome) {
    const text_screen s = cleared();
    for (int r = 0; r < text_rows; ++r) {
        for (int c = 0; c < text_columns; ++c) {
            ASSERT_EQ(s.chars[r][c], ' ');
            ASSERT_EQ(s.attrs[r][c], 0x07);
        }
    }
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(s.cursor_row, 0);
}

// Each control character as the DOS console treated a C program's output.
TEST(TextScreen, ControlCharactersMoveTheCursorAsOnDos) {
    struct {
        const char* what;
        std::string bytes;
        std::string row0, row1;
        int column, row;
    } cases[] = {
        {"plain text", "abc", "abc", "", 3, 0},
        {"\\n is CR LF", "abc\ndef", "abc", "def", 3, 1},
        {"\\r returns to the line's start", "abcd\rxy", "xycd", "", 2, 0},
        {"\\t pads to the next multiple of 8", "ab\tc", "ab      c", "", 9, 0},
        {"\\t at a multiple of 8 pads a whole 8", "\tx", "        x", "", 9, 0},
        {"\\b steps back without erasing", "abc\b", "abc", "", 2, 0},
        {"\\b stops at the line's start", "\b\bx", "x", "", 1, 0},
        {"BEL shows nothing", "a\ab", "ab", "", 2, 0},
        {"81 characters wrap to the next line", std::string(80, 'x') + "y", std::string(80, 'x'), "y", 1, 1},
        {"80 characters and \\n leave an empty line", std::string(80, 'x') + "\n", std::string(80, 'x'), "", 0, 2},
        {"other control bytes are characters", "\x01\x1b", "\x01\x1b", "", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        text_screen s = cleared();
        write(s, c.bytes);
        EXPECT_EQ(row_text(s, 0), c.row0);
        EXPECT_EQ(row_text(s, 1), c.row1);
        EXPECT_EQ(s.cursor_column, c.column);
        EXPECT_EQ(s.cursor_row, c.row);
    }
}

TEST(TextScreen, WritingPastTheLastRowScrollsUp) {
    text_screen s = cleared();
    for (int i = 0; i < text_rows; ++i) write(s, "line " + std::to_string(i) + "\n");
    // 25 lines and their line feeds: the first has scrolled off, the last row is empty.
    EXPECT_EQ(row_text(s, 0), "line 1");
    EXPECT_EQ(row_text(s, text_rows - 2), "line 24");
    EXPECT_EQ(row_text(s, text_rows - 1), "");
    EXPECT_EQ(s.cursor_row, text_rows - 1);
    EXPECT_EQ(s.cursor_column, 0);
    // A wrap on the last row scrolls too.
    write(s, std::string(81, 'w'));
    EXPECT_EQ(row_text(s, text_rows - 2), std::string(80, 'w'));
    EXPECT_EQ(row_text(s, text_rows - 1), "w");
    EXPECT_EQ(row_text(s, 0), "line 2");
}

// The picture: cell (column, row)'s pixel (x, y).
struct drawn {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(text_width) * text_height);
    std::uint32_t at(int column, int row, int x, int y) const {
        return pixels[std::size_t(row * text_cell_height + y) * text_width + column * text_cell_width + x];
    }
};

constexpr std::uint32_t black = 0xff000000u, grey = 0xffaaaaaau;

TEST(TextScreen, CellsAreTheFontsGlyphsInGreyOnBlackWithABlankNinthColumn) {
    text_screen s = cleared();
    write(s, "A");
    drawn d;
    text_draw(s, false, d.pixels.data());
    int lit = 0;
    for (int y = 0; y < text_cell_height; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool on = text_font['A'][y] & (0x80 >> x);
            ASSERT_EQ(d.at(0, 0, x, y), on ? grey : black) << x << "," << y;
            lit += on;
        }
        EXPECT_EQ(d.at(0, 0, 8, y), black);
    }
    EXPECT_GT(lit, 20) << "the font has an A";
    for (int y = 0; y < text_cell_height; ++y)
        for (int x = 0; x < text_cell_width; ++x) ASSERT_EQ(d.at(1, 0, x, y), black);
}

// The line-drawing characters (C0-DF) join across cells: their 8th column
// is repeated in the 9th; other characters, with the 8th column lit, do not.
TEST(TextScreen, LineDrawingCharactersFillTheNinthColumn) {
    text_screen s = cleared();
    write(s, "\xc4\xdb\xb0");  // a horizontal line, a full block, a shade (not in C0-DF)
    drawn d;
    text_draw(s, false, d.pixels.data());
    for (int column : {0, 1}) {
        for (int y = 0; y < text_cell_height; ++y)
            EXPECT_EQ(d.at(column, 0, 8, y), d.at(column, 0, 7, y)) << column << "," << y;
    }
    bool line_reaches_8th = false;
    for (int y = 0; y < text_cell_height; ++y) line_reaches_8th |= (text_font[0xc4][y] & 1) != 0;
    EXPECT_TRUE(line_reaches_8th) << "the case shows nothing";
    bool shade_reaches_8th = false;
    for (int y = 0; y < text_cell_height; ++y) {
        shade_reaches_8th |= (text_font[0xb0][y] & 1) != 0;
        EXPECT_EQ(d.at(2, 0, 8, y), black);
    }
    EXPECT_TRUE(shade_reaches_8th) << "the case shows nothing";
}

// The cursor: scan lines 13 and 14 of the cell where the next character
// goes, in the cell's colour, only while lit.
TEST(TextScreen, TheCursorIsAnUnderlineWhereTheNextCharacterGoes) {
    text_screen s = cleared();
    write(s, "ab\ncd");
    drawn lit, dark;
    text_draw(s, true, lit.pixels.data());
    text_draw(s, false, dark.pixels.data());
    for (int y = 0; y < text_cell_height; ++y) {
        for (int x = 0; x < text_cell_width; ++x) {
            const bool underline = (y == 13 || y == 14) && x < 8;
            EXPECT_EQ(lit.at(2, 1, x, y), underline ? grey : black) << x << "," << y;
            EXPECT_EQ(dark.at(2, 1, x, y), black);
        }
    }
    for (int y : {13, 14})
        for (int x = 0; x < 8; ++x)
            lit.pixels[std::size_t(text_cell_height + y) * text_width + 2 * text_cell_width + x] = black;
    EXPECT_EQ(lit.pixels, dark.pixels) << "the cursor changes nothing else";
}

// The blink: every 8 frames of the 70.087 Hz text mode, about 114 ms on and
// 114 ms off.
TEST(TextScreen, TheCursorBlinksOnTheVgasRhythm) {
    EXPECT_TRUE(text_cursor_lit(0));
    EXPECT_TRUE(text_cursor_lit(114'000));
    EXPECT_FALSE(text_cursor_lit(114'200));
    EXPECT_FALSE(text_cursor_lit(228'000));
    EXPECT_TRUE(text_cursor_lit(228'400));
    for (std::int64_t t : {std::int64_t(0), std::int64_t(50'000), std::int64_t(114'100), std::int64_t(9'876'543'210)}) {
        const std::int64_t wait = text_cursor_next_change(t);
        EXPECT_GT(wait, 0);
        EXPECT_LE(wait, 114'146);
        EXPECT_EQ(text_cursor_lit(t + wait - 1), text_cursor_lit(t)) << t;
        EXPECT_NE(text_cursor_lit(t + wait), text_cursor_lit(t)) << t;
    }
}

}  // namespace
