// artwork.cpp: assembles every picture and palette of the show under its datafile NAME.
#include "tools/art/artwork.h"

#include "tools/art/cards.h"
#include "tools/art/palette.h"
#include "tools/art/photo.h"

namespace {

// Pairs a datafile NAME with a palette's bytes, which keeps the palette list below to one call per
// entry.
art_palette named(const std::string& name, const art::palette_rgb& rgb) { return {name, rgb}; }

}  // namespace

artwork make_artwork() {
    // The logo, the credits and the photograph set each give both a picture and a palette. Each is
    // made once here, and its two halves are filed under separate names below.
    const art::card logo = art::logo_card_img3();
    const art::card credits = art::credits_card_cimg2();
    const art::photo_set photo = art::make_photographs();
    // This one grey ramp serves five names: CPAL3, FIRE, IPAL3, PAL1 and PAL5.
    const art::palette_rgb grey = art::grey_ramp();

    artwork a;
    // There are 13 pictures, listed in sorted name order. Readers look them up by name, so the
    // order carries no meaning for them.
    a.pictures = {
        {"CIMG1", art::greetings_card_cimg1()},  {"CIMG2", credits.picture},
        {"CIMG3", art::small_logo_card_cimg3()}, {"IIMG1", photo.warm.picture},
        {"IIMG2", photo.blues.picture},          {"IIMG3", photo.greys.picture},
        {"IIMG4", photo.dark.picture},           {"IMG1", art::opening_card_img1()},
        {"IMG2", art::opening_card_img2()},      {"IMG3", logo.picture},
        {"IMG4", photo.natural.picture},         {"IMG5", art::fire_words_img5()},
        {"IMG6", art::closing_card_img6()},
    };
    // There are 12 palettes. CPAL1 and PAL4 hold the same photograph palette, and there is no
    // PAL2.
    a.palettes = {
        named("CPAL1", photo.natural.palette),  // the photograph's natural colours, kept spare
        named("CPAL2", credits.palette),
        named("CPAL3", grey),
        named("FIRE", grey),
        named("IPAL1", photo.warm.palette),
        named("IPAL2", photo.blues.palette),
        named("IPAL3", grey),
        named("IPAL4", photo.dark.palette),
        named("PAL1", grey),
        named("PAL3", logo.palette),
        named("PAL4", photo.natural.palette),
        named("PAL5", grey),
    };
    return a;
}
