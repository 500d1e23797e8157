// platform/common/text_screen.cpp: the emulated 80x25 text mode: the DOS
// console's writing and the VGA's drawing of it.
#include "platform/text_screen.h"

#include <cstring>

namespace platform {
namespace {

// The 720x400 text mode's frame: 900 dots of 28.322 MHz a line, 449 lines
// (70.087 Hz). The cursor changes every 8 frames.
constexpr std::int64_t frame_dots = 900LL * 449;
constexpr std::int64_t dots_per_us_x1000 = 28322;  // 28.322 dots a microsecond, in thousandths
constexpr std::int64_t frames_per_blink = 8;
// The mode's underline cursor: scan lines 13 and 14 of the 16 (the BIOS's
// cursor start and end for 80x25 on a VGA).
constexpr int cursor_first_line = 13, cursor_last_line = 14;

// The 16 colours of the text mode's attributes (the VGA's default palette).
constexpr std::uint32_t text_colours[16] = {
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
};

void scroll_up(text_screen& s) {
    std::memmove(s.chars[0], s.chars[1], sizeof s.chars - sizeof s.chars[0]);
    std::memmove(s.attrs[0], s.attrs[1], sizeof s.attrs - sizeof s.attrs[0]);
    std::memset(s.chars[text_rows - 1], ' ', text_columns);
    std::memset(s.attrs[text_rows - 1], text_grey_on_black, text_columns);
}

void line_feed(text_screen& s) {
    if (s.cursor_row < text_rows - 1) {
        ++s.cursor_row;
    } else {
        scroll_up(s);
    }
}

// A character at the cursor; the cursor moves on, to the next line's start
// after the last column.
void put_char(text_screen& s, std::uint8_t c) {
    s.chars[s.cursor_row][s.cursor_column] = c;
    s.attrs[s.cursor_row][s.cursor_column] = text_grey_on_black;
    if (++s.cursor_column == text_columns) {
        s.cursor_column = 0;
        line_feed(s);
    }
}

// The line-drawing characters carry their 8th column into the 9th, so that
// their lines join across cells; every other character has a blank 9th.
bool joins_next_cell(std::uint8_t c) { return c >= 0xc0 && c <= 0xdf; }

}  // namespace

void text_clear(text_screen& s) {
    std::memset(s.chars, ' ', sizeof s.chars);
    std::memset(s.attrs, text_grey_on_black, sizeof s.attrs);
    s.cursor_column = 0;
    s.cursor_row = 0;
}

void text_write(text_screen& s, const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<std::uint8_t>(bytes[i]);
        switch (c) {
            case '\n':
                s.cursor_column = 0;
                line_feed(s);
                break;
            case '\r': s.cursor_column = 0; break;
            case '\t':
                do put_char(s, ' ');
                while (s.cursor_column % 8 != 0);
                break;
            case '\b':
                if (s.cursor_column > 0) --s.cursor_column;
                break;
            case '\a': break;
            default: put_char(s, c);
        }
    }
}

bool text_cursor_lit(std::int64_t microseconds) {
    const std::int64_t frames = microseconds * dots_per_us_x1000 / (frame_dots * 1000);
    return (frames / frames_per_blink) % 2 == 0;
}

std::int64_t text_cursor_next_change(std::int64_t microseconds) {
    const std::int64_t frames = microseconds * dots_per_us_x1000 / (frame_dots * 1000);
    const std::int64_t next_frame = (frames / frames_per_blink + 1) * frames_per_blink;
    const std::int64_t at = (next_frame * frame_dots * 1000 + dots_per_us_x1000 - 1) / dots_per_us_x1000;
    return at - microseconds;
}

void text_draw(const text_screen& s, bool cursor_lit, std::uint32_t* xrgb) {
    for (int row = 0; row < text_rows; ++row) {
        for (int column = 0; column < text_columns; ++column) {
            const std::uint8_t c = s.chars[row][column];
            const std::uint8_t a = s.attrs[row][column];
            const std::uint32_t fg = 0xff000000u | text_colours[a & 15];
            const std::uint32_t bg = 0xff000000u | text_colours[(a >> 4) & 7];
            const bool cursor_here = cursor_lit && row == s.cursor_row && column == s.cursor_column;
            std::uint32_t* cell = xrgb + std::size_t(row) * text_cell_height * text_width + column * text_cell_width;
            for (int line = 0; line < text_cell_height; ++line) {
                unsigned bits = text_font[c][line];
                if (cursor_here && line >= cursor_first_line && line <= cursor_last_line) bits = 0xff;
                std::uint32_t* out = cell + std::size_t(line) * text_width;
                for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80u >> x)) ? fg : bg;
                out[8] = joins_next_cell(c) && (bits & 1) ? fg : bg;
            }
        }
    }
}

}  // namespace platform
