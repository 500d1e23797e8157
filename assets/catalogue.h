// assets/catalogue.h: the datafile's objects by index constant, with their C++ types.
#pragma once
#include <allegro.h>

#include "data.h"  // the index constants, written with the datafile

namespace catalogue {

// Objects in the datafile, the grabber's info object included.
constexpr int object_count = GrabberInfo + 1;

// assets[index].dat seen as what the object is. The index must name an
// object of that kind (CIMG1 ... IMG6; CPAL1 ... PAL5; FONTTI).
inline BITMAP* picture(const DATAFILE* assets, int index) { return static_cast<BITMAP*>(assets[index].dat); }
inline RGB* palette(const DATAFILE* assets, int index) { return static_cast<RGB*>(assets[index].dat); }
inline FONT* font(const DATAFILE* assets, int index) { return static_cast<FONT*>(assets[index].dat); }

}  // namespace catalogue
