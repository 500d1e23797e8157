// artwork.cpp: assembles every picture and palette of the show.
#include "tools/art/artwork.h"

namespace {

constexpr int picture_w = 320;
constexpr int picture_h = 200;

art_palette grey_ramp(const std::string& name)
{
    art_palette p{name, {}};
    for (int i = 0; i < 256; ++i)
        p.rgb[i * 3] = p.rgb[i * 3 + 1] = p.rgb[i * 3 + 2] = static_cast<unsigned char>(i / 4);
    return p;
}

void set_entry(art_palette& p, int i, int r, int g, int b)
{
    p.rgb[i * 3] = static_cast<unsigned char>(r);
    p.rgb[i * 3 + 1] = static_cast<unsigned char>(g);
    p.rgb[i * 3 + 2] = static_cast<unsigned char>(b);
}

art_palette with_ends(art_palette p, std::array<int, 3> first, std::array<int, 3> last)
{
    set_entry(p, 0, first[0], first[1], first[2]);
    set_entry(p, 255, last[0], last[1], last[2]);
    return p;
}

}  // namespace

artwork make_artwork()
{
    artwork a;
    for (const char* name : {"CIMG1", "CIMG2", "CIMG3", "IIMG1", "IIMG2", "IIMG3", "IIMG4",
                             "IMG1", "IMG2", "IMG3", "IMG4", "IMG5", "IMG6"})
        a.pictures.push_back({name, std::vector<unsigned char>(picture_w * picture_h, 0)});

    a.palettes.push_back(with_ends(grey_ramp("CPAL1"), {10, 7, 3}, {63, 63, 57}));
    a.palettes.push_back(with_ends(grey_ramp("CPAL2"), {0, 0, 0}, {63, 63, 63}));
    a.palettes.push_back(grey_ramp("CPAL3"));
    a.palettes.push_back(grey_ramp("FIRE"));
    a.palettes.push_back(with_ends(grey_ramp("IPAL1"), {0, 0, 0}, {63, 63, 63}));
    a.palettes.push_back(with_ends(grey_ramp("IPAL2"), {0, 0, 6}, {63, 63, 63}));
    a.palettes.push_back(grey_ramp("IPAL3"));
    art_palette dim = grey_ramp("IPAL4");
    for (auto& c : dim.rgb) c = static_cast<unsigned char>(c * 40 / 63);
    a.palettes.push_back(with_ends(dim, {10, 7, 3}, {0, 0, 6}));
    a.palettes.push_back(grey_ramp("PAL1"));
    a.palettes.push_back(with_ends(grey_ramp("PAL3"), {0, 0, 0}, {63, 63, 63}));
    a.palettes.push_back(with_ends(grey_ramp("PAL4"), {10, 7, 3}, {63, 63, 57}));
    a.palettes.push_back(grey_ramp("PAL5"));
    return a;
}
