// platform/picture_convert.h: the VGA's picture in the colours a screen or a
// video file takes, and whether a picture is the one already held. The
// window and the recorder share these, so both show the same colours and
// both skip the same repeated pictures.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// The VGA's 6-bit palette as the window shows it: each component c becomes
// c * 255 / 63, in 0xAARRGGBB words (alpha 255).
void widen_palette(const std::uint8_t (*palette)[3], std::uint32_t rgb[256]);

// The 320x200 picture's palette indices through rgb (widen_palette's words),
// one 32-bit word a pixel, into rows that begin pitch bytes apart.
void picture_to_xrgb(const std::uint8_t* pixels, const std::uint32_t rgb[256], void* out, std::ptrdiff_t pitch);

// Whether pixels under palette are the picture held (the same indices under
// the same palette): then there is nothing new to draw or to code.
bool same_picture(const std::uint8_t* held_pixels, const std::uint8_t (*held_palette)[3], const std::uint8_t* pixels,
                  const std::uint8_t (*palette)[3]);

}  // namespace platform
