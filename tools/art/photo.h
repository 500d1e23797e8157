// photo.h: the lakeside photograph in its five colourings, each with its palette.
#pragma once

#include "tools/art/cards.h"

namespace art {

struct photo_set {
    card natural;  // orange lettering; entries 0 and 255 left for the poem
    card warm;
    card blues;
    card greys;  // under the grey ramp
    card dark;   // posterised, green lettering, no component above 40
};

photo_set make_photographs();

}  // namespace art
