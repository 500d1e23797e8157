// contact_sheet.cpp: renders every picture under the palette it is shown with, labelled,
// into one PPM image (the build converts it to PNG). Optional second argument: a folder
// that also receives each picture alone, twice its size, as NAME-PALETTE.ppm.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/art/artwork.h"
#include "tools/art/lettering.h"
#include "tools/art/raster.h"

namespace {

// Pairs a picture NAME with the palette NAME it is shown under. The same picture may appear with
// more than one palette.
struct sheet_entry {
    const char* picture;
    const char* palette;
};

// In the order the show first puts them on the screen.
constexpr sheet_entry sheet_order[] = {
    {"IMG1", "PAL1"},   {"IMG2", "PAL1"},   {"IMG3", "PAL3"},   {"IMG4", "PAL4"},  {"IIMG1", "IPAL1"},
    {"IIMG2", "IPAL2"}, {"IIMG3", "IPAL3"}, {"IIMG4", "IPAL4"}, {"IMG5", "PAL1"},  {"CIMG1", "PAL5"},
    {"CIMG2", "CPAL2"}, {"CIMG3", "CPAL3"}, {"IMG6", "PAL5"},   {"IIMG1", "PAL3"},  // the one flash that shows the
                                                                                    // photograph under the logo's
                                                                                    // palette
};

constexpr int columns = 4;
constexpr int gap = 12;
constexpr int label_h = 22;
// With these sizes a tile is 332 wide and 234 tall: the picture, a 22-pixel label band and the
// gap.
constexpr int tile_w = art::picture_w + gap;
constexpr int tile_h = art::picture_h + label_h + gap;

// Scales the DAC's 0..63 up to 0..255. 63 gives 255, 32 gives 129 and 0 gives 0.
unsigned char widen(unsigned char c) { return static_cast<unsigned char>(c * 255 / 63); }

// Returns false on a failed open, a short write or a failed close. Once the file is open it is
// always closed.
bool write_ppm(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Exit codes are 2 for usage, 1 for a missing name or a failed write, and 0 for success.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SHEET.ppm [PICTURE_DIR]\n", argv[0]);
        return 2;
    }
    const artwork work = make_artwork();
    std::map<std::string, const art_picture*> pictures;
    std::map<std::string, const art_palette*> palettes;
    // The maps point into work's vectors, so work must outlive them. If a name is repeated, the
    // last entry wins.
    for (const auto& p : work.pictures) pictures[p.name] = &p;
    for (const auto& p : work.palettes) palettes[p.name] = &p;

    const int count = static_cast<int>(std::size(sheet_order));
    // The 14 entries need 4 rows, giving a 1340 x 948 sheet filled with grey 40.
    const int rows = (count + columns - 1) / columns;
    const int sheet_w = columns * tile_w + gap, sheet_h = rows * tile_h + gap;
    std::vector<unsigned char> sheet(static_cast<size_t>(sheet_w) * sheet_h * 3, 40);
    // Labels go into a separate coverage plane, the size of the sheet, which is blended in once
    // every tile is drawn.
    art::plane labels = art::make_plane(sheet_w, sheet_h);
    art::text_style label_style{art::sans_bold_font, 13.0f};

    for (int i = 0; i < count; ++i) {
        const auto pic = pictures.find(sheet_order[i].picture);
        const auto pal = palettes.find(sheet_order[i].palette);
        if (pic == pictures.end() || pal == palettes.end()) {
            std::fprintf(stderr, "missing %s or %s\n", sheet_order[i].picture, sheet_order[i].palette);
            return 1;
        }
        const auto& px = pic->second->pixels;
        const auto& rgb = pal->second->rgb;
        // For example, entry 5 lands in column 1, row 1, at (344, 246).
        const int ox = gap + (i % columns) * tile_w, oy = gap + (i / columns) * tile_h;
        std::vector<unsigned char> single(static_cast<size_t>(art::picture_w) * 2 * art::picture_h * 2 * 3);
        for (int y = 0; y < art::picture_h; ++y)
            for (int x = 0; x < art::picture_w; ++x) {
                // An index of 0..255 times 3 stays inside the 768 palette bytes.
                const int idx = px[static_cast<size_t>(y) * art::picture_w + x];
                for (int c = 0; c < 3; ++c) {
                    const unsigned char v = widen(rgb[idx * 3 + c]);
                    sheet[(static_cast<size_t>(oy + y) * sheet_w + ox + x) * 3 + c] = v;
                    // Each source pixel fills a 2x2 block of the enlarged copy. k/2 picks the row
                    // and k%2 the column.
                    for (int k = 0; k < 4; ++k)
                        single[(static_cast<size_t>(y * 2 + k / 2) * art::picture_w * 2 + x * 2 + k % 2) * 3 + c] = v;
                }
            }
        const std::string label = std::string(sheet_order[i].picture) + " / " + sheet_order[i].palette;
        // The baseline sits 16 pixels below the picture, inside the label band.
        art::draw_text(labels, label_style, static_cast<float>(ox), static_cast<float>(oy + art::picture_h + 16),
                       label);
        const std::string file = std::string(sheet_order[i].picture) + "-" + sheet_order[i].palette + ".ppm";
        // The file name includes the palette, so IIMG1 gets two distinct files. A write failure
        // stops the run before the sheet is written.
        if (argc > 2 && !write_ppm(std::string(argv[2]) + "/" + file, art::picture_w * 2, art::picture_h * 2, single)) {
            std::fprintf(stderr, "cannot write into %s\n", argv[2]);
            return 1;
        }
    }
    for (size_t i = 0; i < labels.v.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            unsigned char& s = sheet[i * 3 + c];
            // Pulls each channel towards 225 by the label's coverage. At 0.5 coverage, 40 becomes
            // 132.
            s = static_cast<unsigned char>(s + (225 - s) * art::clamp01(labels.v[i]));
        }
    // The sheet is written last, only after every tile and label is in place.
    if (!write_ppm(argv[1], sheet_w, sheet_h, sheet)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
