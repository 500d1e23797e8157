// photo.cpp: placeholder colourings until the landscape renderer lands.
#include "tools/art/photo.h"

#include <algorithm>

namespace art {

namespace {

card flat(std::array<int, 3> first, std::array<int, 3> last)
{
    card c{pixels(picture_w * picture_h, 128), grey_ramp()};
    set_entry(c.palette, 0, first[0], first[1], first[2]);
    set_entry(c.palette, 255, last[0], last[1], last[2]);
    return c;
}

}  // namespace

photo_set make_photographs()
{
    photo_set s{flat({10, 7, 3}, {63, 63, 57}), flat({0, 0, 0}, {63, 63, 63}), flat({0, 0, 6}, {63, 63, 63}),
                flat({0, 0, 0}, {63, 63, 63}), flat({10, 7, 3}, {0, 0, 6})};
    for (auto& v : s.dark.palette) v = static_cast<unsigned char>(std::min<int>(v, 40));
    return s;
}

}  // namespace art
