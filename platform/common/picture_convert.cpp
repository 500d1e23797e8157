// platform/common/picture_convert.cpp: palette indices to XRGB words, and the
// comparison with the picture held.
#include "platform/picture_convert.h"

#include <cstring>

#include "platform/internal.h"

namespace platform {

// Each 6-bit DAC level from 0 to 63 is stretched to 0..255 by c*255/63 in integer arithmetic, so
// 63 gives 255 and 32 gives 129; the top byte is always set to 0xff.
void widen_palette(const std::uint8_t (*palette)[3], std::uint32_t rgb[256]) {
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* c = palette[i];
        rgb[i] = 0xff000000u | std::uint32_t(c[0] * 255 / 63) << 16 | std::uint32_t(c[1] * 255 / 63) << 8 |
                 std::uint32_t(c[2] * 255 / 63);
    }
}

// pitch is in bytes, so output rows may be longer than screen_w words; each pixel's palette index
// is looked up in the widened table.
void picture_to_xrgb(const std::uint8_t* pixels, const std::uint32_t rgb[256], void* out, std::ptrdiff_t pitch) {
    for (int y = 0; y < screen_h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out) + y * pitch);
        const std::uint8_t* in = pixels + y * screen_w;
        for (int x = 0; x < screen_w; ++x) row[x] = rgb[in[x]];
    }
}

// True only when every pixel byte and all 768 palette bytes match, so a palette change alone
// counts as a new picture.
bool same_picture(const std::uint8_t* held_pixels, const std::uint8_t (*held_palette)[3], const std::uint8_t* pixels,
                  const std::uint8_t (*palette)[3]) {
    return std::memcmp(held_pixels, pixels, std::size_t(screen_w) * screen_h) == 0 &&
           std::memcmp(held_palette, palette, 256 * 3) == 0;
}

}  // namespace platform
