// artwork.h: the pictures and palettes of the show, made by code at build time.
#pragma once

#include <array>
#include <string>
#include <vector>

// One 320x200 picture of 8-bit palette indices, row-major, named as in the datafile.
struct art_picture {
    std::string name;
    std::vector<unsigned char> pixels;
};

// One palette: 256 entries of r, g, b on the VGA DAC's 0..63 scale.
struct art_palette {
    std::string name;
    std::array<unsigned char, 768> rgb;
};

struct artwork {
    std::vector<art_picture> pictures;
    std::vector<art_palette> palettes;
};

// The 13 pictures and 12 palettes, by NAME. Deterministic: the same bytes on every call.
artwork make_artwork();
