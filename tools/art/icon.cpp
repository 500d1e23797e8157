// icon.cpp: the program's desktop icon, the eye emblem in brass on a dark rounded tile,
// written as a PAM image with alpha (the build converts it to PNG). Usage: icon SIZE OUT.pam
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/art/emblem.h"
#include "tools/art/palette.h"

namespace {

// The tile's colour, a deep night blue that lets the brass stand out on light and dark menus.
constexpr art::rgb tile = {0.05f, 0.06f, 0.12f};

// Coverage of pixel (x, y) by a square of side size with corners rounded by r, from the
// distance to its edge: one pixel of soft edge, so the tile is smooth at every size.
float tile_coverage(int x, int y, int size, float r) {
    const float half = size / 2.0f;
    const float px = std::fabs(x + 0.5f - half) - (half - r);
    const float py = std::fabs(y + 0.5f - half) - (half - r);
    const float outside = std::hypot(std::fmax(px, 0.0f), std::fmax(py, 0.0f)) + std::fmin(std::fmax(px, py), 0.0f) - r;
    return art::clamp01(0.5f - outside);
}

unsigned char byte_of(float v) { return static_cast<unsigned char>(std::lround(art::clamp01(v) * 255.0f)); }

// RGBA rows, top first.
std::vector<unsigned char> draw_icon(int size) {
    // The rays reach 1.34 radii from the centre; leave a small margin inside the tile.
    const float radius = size * 0.5f / 1.34f * 0.9f;
    const art::plane tone = art::draw_eye_emblem(size, size, size / 2.0f, size / 2.0f, radius);
    std::vector<unsigned char> out;
    out.reserve(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float t = tone.v[static_cast<size_t>(y) * size + x];
            const art::rgb brass = art::gradient_at(art::brass_stops(), t);
            // Tone 0 is the brass ramp's black: let the tile show there, brass over it elsewhere.
            const art::rgb c = art::mix(tile, brass, art::clamp01(t * 4.0f));
            for (float v : c) out.push_back(byte_of(v));
            out.push_back(byte_of(tile_coverage(x, y, size, size * 0.18f)));
        }
    return out;
}

bool write_pam(const std::string& path, int size, const std::vector<unsigned char>& rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", size, size);
    const bool ok = std::fwrite(rgba.data(), 1, rgba.size(), f) == rgba.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: %s SIZE OUT.pam  (SIZE 16..1024)\n", argv[0]);
        return 2;
    }
    if (!write_pam(argv[2], size, draw_icon(size))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
