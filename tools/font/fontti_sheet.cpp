// tools/font/fontti_sheet.cpp: draws every FONTTI glyph and the show's text lines into a
// picture, so that the font can be looked at. Usage: fontti_sheet DATAFILE OUT.pcx
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The height leaves room below the glyph grid for the nine sample lines at 30 rows each.
constexpr int sheet_w = 320;
constexpr int sheet_h = 520;
// Palette indices: the glyphs are drawn in 255 on 0, so entries 1, 2 and 255 are the only ones
// given colours.
constexpr int grid_colour = 1;   // cell edges
constexpr int caption_band = 2;  // the screen around the captions

// Every glyph of 33..126 in its cell, cells framed so that widths show.
int draw_glyph_grid(BITMAP* sheet, FONT* font) {
    // Starting at 2 leaves a column for the frame drawn at x - 1; the 2-pixel step between cells
    // keeps neighbouring frames apart, and a row wraps when the next cell would pass the right
    // edge.
    int x = 2, y = 2;
    for (int code = 33; code <= 126; ++code) {
        char s[2] = {static_cast<char>(code), 0};
        const int w = text_length(font, s);
        if (x + w + 2 > sheet_w) {
            x = 2;
            y += text_height(font) + 3;
        }
        rect(sheet, x - 1, y - 1, x + w, y + text_height(font), grid_colour);
        textout_ex(sheet, font, s, x, y, 255, 0);
        x += w + 2;
    }
    // The returned y lies 6 rows below the last grid row, where the sample lines start.
    return y + text_height(font) + 6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATAFILE OUT.pcx\n", argv[0]);
        return 2;
    }
    // SYSTEM_NONE needs no screen or input device, and Allegro has to be installed before the
    // datafile is loaded.
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return 1;
    DATAFILE* data = load_datafile(argv[1]);
    DATAFILE* font_object = data ? find_datafile_object(data, "FONTTI") : nullptr;
    if (font_object == nullptr) {
        std::fprintf(stderr, "fontti_sheet: no FONTTI in %s\n", argv[1]);
        return 1;
    }
    FONT* font = static_cast<FONT*>(font_object->dat);

    PALETTE pal;
    for (int i = 0; i < 256; ++i) pal[i] = RGB{0, 0, 0, 0};
    pal[grid_colour] = RGB{20, 20, 40, 0};
    pal[caption_band] = RGB{10, 7, 3, 0};
    pal[255] = RGB{63, 63, 63, 0};

    // An 8-bit bitmap, so the drawing colours are palette indices and saving it with pal gives the
    // intended colours.
    BITMAP* sheet = create_bitmap_ex(8, sheet_w, sheet_h);
    clear_to_color(sheet, caption_band);
    int y = draw_glyph_grid(sheet, font);
    const char* lines[] = {"ajatukset pitavat elamaa",
                           "jarvenrannassa suihkii piruja",
                           "mutta eihan niita kukaan nae",
                           "heittelen kivea",
                           "katson mihin se laskeutui",
                           "ei taalla kukaan mitaan",
                           "ZRM - vorkhulaa !",
                           "vErE  VeRe  VERE",
                           "The quick brown fox: 0123456789?"};
    for (const char* line : lines) {
        textout_centre_ex(sheet, font, line, sheet_w / 2, y, 255, 0);
        // The font cells are 29 rows high, so 30 leaves one row between lines.
        y += 30;
    }
    // Allegro picks the output format from the file name's extension; any failure makes the exit
    // status 1.
    const int rc = save_bitmap(argv[2], sheet, pal);
    destroy_bitmap(sheet);
    unload_datafile(data);
    return rc == 0 ? 0 : 1;
}
