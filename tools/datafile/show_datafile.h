// tools/datafile/show_datafile.h: the show's 27 datafile objects and their index list.
#pragma once
#include <string>
#include <vector>

#include "tools/art/artwork.h"
#include "tools/datafile/grabber_format.h"

namespace datafile {

// The file the index constants are written to; its name travels in the info
// object's HNAM property, as the grabber records it.
inline const std::string index_header_name = "data.h";

// The pictures, palettes and FONTTI as datafile objects, each with a NAME,
// in byte order of NAME, followed by the grabber's info object "GrabberInfo".
// Throws std::invalid_argument when the artwork lacks a picture or palette
// the show uses, has one it does not, or a picture is not 320x200.
std::vector<object> show_objects(const artwork& art, const std::vector<glyph>& font);

// The index-constant list for objects, as the grabber writes it: one
// "#define NAME index" line per object, commented with its type.
std::string index_header(const std::vector<object>& objects, const std::string& datafile_name);

}  // namespace datafile
