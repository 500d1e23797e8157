// tools/datafile/show_datafile.cpp: turns the artwork and the font into the show's datafile objects.
#include "tools/datafile/show_datafile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace datafile {

namespace {

constexpr int picture_w = 320;
constexpr int picture_h = 200;

// These sets are the full list check_names holds the artwork to: 13 pictures and 12 palettes,
// which with FONTTI and GrabberInfo make 27 objects.
const std::set<std::string> picture_names = {"CIMG1", "CIMG2", "CIMG3", "IIMG1", "IIMG2", "IIMG3", "IIMG4",
                                             "IMG1",  "IMG2",  "IMG3",  "IMG4",  "IMG5",  "IMG6"};
const std::set<std::string> palette_names = {"CPAL1", "CPAL2", "CPAL3", "FIRE", "IPAL1", "IPAL2",
                                             "IPAL3", "IPAL4", "PAL1",  "PAL3", "PAL4",  "PAL5"};

// The object carries exactly one property, its NAME.
object named(const std::string& type, const std::string& name, bytes data) {
    return object{type, {{"NAME", name}}, std::move(data)};
}

// The grabber's settings object: no background, no dithering, the index
// header's name, no packing, a 16x16 grab grid. Its data carry nothing.
object grabber_info() {
    // The data are 32 zero bytes.
    return object{"info",
                  {{"NAME", "GrabberInfo"},
                   {"BACK", "n"},
                   {"DITH", "n"},
                   {"HNAM", index_header_name},
                   {"PACK", "0"},
                   {"XGRD", "16"},
                   {"YGRD", "16"}},
                  bytes(32, 0)};
}

// Unknown and duplicate names are reported during the scan, in the order given; missing ones only
// after it, so an artwork with both faults reports the unknown name first.
void check_names(const std::set<std::string>& expected, const std::vector<std::string>& given, const char* kind) {
    std::set<std::string> seen;
    for (const std::string& name : given) {
        if (!expected.contains(name))
            throw std::invalid_argument(std::string("the show has no ") + kind + " named " + name);
        if (!seen.insert(name).second) throw std::invalid_argument(std::string("two ") + kind + "s named " + name);
    }
    for (const std::string& name : expected)
        if (!seen.contains(name))
            throw std::invalid_argument(std::string("the artwork lacks the ") + kind + " " + name);
}

}  // namespace

// Both name lists are checked before any object is built, so a wrong artwork throws before any
// pixel data are encoded.
std::vector<object> show_objects(const artwork& art, const std::vector<glyph>& font) {
    std::vector<std::string> names;
    for (const art_picture& p : art.pictures) names.push_back(p.name);
    check_names(picture_names, names, "picture");
    names.clear();
    for (const art_palette& p : art.palettes) names.push_back(p.name);
    check_names(palette_names, names, "palette");

    std::vector<object> objects;
    for (const art_picture& p : art.pictures) {
        // The count alone is checked: 64000 pixels of any other shape pass.
        if (p.pixels.size() != static_cast<std::size_t>(picture_w) * picture_h)
            throw std::invalid_argument("picture " + p.name + " is not 320x200");
        objects.push_back(named("BMP ", p.name, bitmap_data(picture_w, picture_h, p.pixels)));
    }
    for (const art_palette& p : art.palettes) objects.push_back(named("PAL ", p.name, palette_data(p.rgb)));
    objects.push_back(named("FONT", "FONTTI", proportional_font_data(font)));

    // the grabber keeps objects sorted by name, comparing bytes
    std::sort(objects.begin(), objects.end(), [](const object& a, const object& b) { return name_of(a) < name_of(b); });
    // Appended after the sort, so it stays last; sorted with the rest, "GrabberInfo" would fall
    // between FONTTI and IIMG1.
    objects.push_back(grabber_info());
    return objects;
}

// Each define's value is the object's position in the vector, so it matches the order
// datafile_body writes; the first sorted object, CIMG1, gets 0 with the comment BMP.
std::string index_header(const std::vector<object>& objects, const std::string& datafile_name) {
    std::string out;
    out += "/* Allegro datafile object indexes, produced by build_datafile */\n";
    out += "/* Datafile: " + datafile_name + " */\n";
    out += "/* Do not hand edit! */\n\n";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        char line[128];
        // The name is padded to 32 columns and the index to 8, so the columns line up; snprintf
        // keeps a longer line to 127 characters.
        std::snprintf(line, sizeof line, "#define %-32s %-8zu /* %s */\n", name_of(objects[i]).c_str(), i,
                      objects[i].type.c_str());
        out += line;
    }
    out += "\n";
    return out;
}

}  // namespace datafile
