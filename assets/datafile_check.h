// assets/datafile_check.h: refuses a damaged datafile before Allegro's loader reads it.
//
// Allegro 4.4's load_datafile() does not survive every damaged file: a datafile
// that ends before its last object makes it call a null loader (the end-of-file
// marker reads as an object type), and any object that fails to load makes it
// free the object array twice. So the datafile's structure is walked here first,
// the way the loader will read it, and only a whole one is handed on.
#pragma once
#include <allegro.h>

#include <cstddef>
#include <string>

namespace catalogue {

// True when data holds a whole datafile body ("ALL.", the object count, then
// every object) that the loader reads without running past its end: each
// property and object inside the data, nothing packed, every object of a
// kind the show carries (8-bit bitmap, 1024-byte palette, proportional font
// of 224 glyphs, plain data) and consistent with its own size fields.
bool datafile_body_is_whole(const unsigned char* data, std::size_t size);

// The same for a datafile that is the block at the end of a program file:
// trailer "slh+" and the block length, the unpacked and stored lengths in
// front, and a whole body between them.
bool appended_block_is_whole(const unsigned char* file, std::size_t size);

// load_datafile(name) when the datafile is whole; otherwise NULL, as for a
// missing one. name is a datafile path or "#", the datafile appended to the
// program file that Allegro's get_executable_name() names.
DATAFILE* load_whole_datafile(const char* name);

// Whether a loaded datafile holds what the show reads through its index
// constants: exactly the catalogue's objects, each of its kind, the pictures
// 320x200 with 8 bits a pixel, the palettes whole, FONTTI a font for the
// codes 32 to 255. A whole datafile of some other content (a flipped object
// count or kind) would send the show to objects that are not there.
bool datafile_fits_show(const DATAFILE* d);

// The show's datafile: load_whole_datafile(name) when it also fits the show,
// otherwise NULL (and nothing left loaded).
DATAFILE* load_show_datafile(const char* name);

}  // namespace catalogue
