// platform/text_screen.h: the VGA's 80x25 colour text mode, emulated: the
// screen's characters and attributes, written as the DOS console wrote them,
// and drawn as the VGA drew them (9x16 cells, 720x400 pixels, a blinking
// underline cursor). Plain data and pure functions, for the desktop's window
// and the browser's canvas alike.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int text_columns = 80, text_rows = 25, text_cell_width = 9, text_cell_height = 16;
constexpr int text_width = text_columns * text_cell_width, text_height = text_rows * text_cell_height;  // 720x400
constexpr std::uint8_t text_grey_on_black = 0x07;

struct text_screen {
    std::uint8_t chars[text_rows][text_columns];
    std::uint8_t attrs[text_rows][text_columns];
    int cursor_column;
    int cursor_row;
};

// What setting the mode (textmode(C80)) does: blanks, grey on black, the
// cursor at the top left.
void text_clear(text_screen& s);

// Writes bytes at the cursor as the DOS console did with a C program's
// output: "\n" is CR LF (the C library's text mode), "\r" goes to the line's
// start, "\t" pads with blanks to the next multiple of 8, "\b" steps back
// without erasing, BEL shows nothing; every other byte is a character of the
// VGA's code page. Past the 80th column the line wraps; past the last row the
// screen scrolls up one row.
void text_write(text_screen& s, const char* bytes, std::size_t n);

// Whether the cursor shows at this time since any fixed start: the VGA
// blinks it every 8 of its 70 Hz text frames.
bool text_cursor_lit(std::int64_t microseconds);

// Microseconds from t to the cursor's next change.
std::int64_t text_cursor_next_change(std::int64_t microseconds);

// The screen as the VGA showed it, into text_width x text_height XRGB words
// (0xffRRGGBB), rows one after another.
void text_draw(const text_screen& s, bool cursor_lit, std::uint32_t* xrgb);

// The VGA's 8x16 font in its own code page (437), one byte a row, the
// leftmost pixel in the top bit. Made at build time (tools/textfont).
extern const std::uint8_t text_font[256][16];

}  // namespace platform
