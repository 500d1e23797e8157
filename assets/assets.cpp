// assets/assets.cpp: the one instance of the show's datafile.
#include "assets/assets.h"

DATAFILE* assets = nullptr;
