// logo_cards.cpp: the two cards that carry the eye emblem and the logo, with their palettes.
#include <algorithm>
#include <cmath>

#include "tools/art/cards.h"
#include "tools/art/emblem.h"
#include "tools/art/lettering.h"

namespace art {

namespace {

constexpr int logo_ramp_last = 72;  // IMG3 keeps to indices 0..72

// The emblem and the logo side by side, centred as a pair across the picture
// at height cy; their tones combine, the brighter one winning where they meet.
plane emblem_and_logo(float cy, float radius, float logo_h, float spacing) {
    const float emblem_w = radius * 2.7f;
    const float total = emblem_w + spacing + zrm_logo_width(logo_h);
    const float left = std::round((picture_w - total) / 2.0f);
    plane tone = draw_eye_emblem(left + emblem_w / 2.0f, cy, radius);
    const plane logo = draw_zrm_logo(left + emblem_w + spacing, cy - logo_h / 2.0f, logo_h);
    for (size_t i = 0; i < tone.v.size(); ++i) tone.v[i] = std::max(tone.v[i], logo.v[i]);
    return tone;
}

}  // namespace

card logo_card_img3() {
    card c;
    c.palette = grey_ramp();
    set_entry(c.palette, 0, 0, 0, 0);
    fill_gradient(c.palette, 0, logo_ramp_last, brass_stops());
    // Entries the card never uses: a dusk-blue ramp; only a stray picture shown under
    // this palette would reveal them.
    fill_gradient(c.palette, logo_ramp_last + 1, 254,
                  {{0.02f, 0.03f, 0.10f}, {0.10f, 0.22f, 0.45f}, {0.55f, 0.75f, 0.95f}});
    set_entry(c.palette, 255, 63, 63, 63);

    // The emblem and the logo along the bottom band.
    const plane tone = emblem_and_logo(166.0f, 23.0f, 38.0f, 14.0f);

    c.picture = ramp_indices(tone, 1, logo_ramp_last);
    // The captions own rows 0..132, and the bottom row stays clear.
    for (int y = 0; y < picture_h; ++y)
        if (y <= 132 || y >= 199) std::fill_n(c.picture.begin() + static_cast<long>(y) * picture_w, picture_w, 0);
    return c;
}

card credits_card_cimg2() {
    constexpr int emblem_first = 1, emblem_last = 72;
    constexpr int role_first = 73, role_last = 136;
    constexpr int name_first = 137, name_last = 200;
    card c;
    c.palette = grey_ramp();
    set_entry(c.palette, 0, 0, 0, 0);
    // Cold chrome for the emblem and the logo, ember for the roles, pale blue for the names.
    fill_gradient(
        c.palette, 0, emblem_last,
        {{0, 0, 0}, {0.10f, 0.04f, 0.18f}, {0.35f, 0.18f, 0.55f}, {0.50f, 0.62f, 0.90f}, {0.92f, 0.96f, 1.0f}});
    fill_gradient(c.palette, role_first, role_last,
                  {{0.02f, 0.01f, 0.0f}, {0.55f, 0.25f, 0.08f}, {0.95f, 0.62f, 0.25f}});
    fill_gradient(c.palette, name_first, name_last,
                  {{0.0f, 0.01f, 0.02f}, {0.45f, 0.58f, 0.70f}, {0.90f, 0.95f, 1.0f}});
    fill_gradient(c.palette, name_last + 1, 254, {{0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}});
    set_entry(c.palette, 255, 63, 63, 63);

    const plane tone = emblem_and_logo(40.0f, 19.0f, 32.0f, 12.0f);

    struct credit {
        const char* role;
        const char* name;
    };
    constexpr credit credits[] = {
        {"code", "tumpe-rolli"},
        {"music", "voru kelpa"},
        {"graphics", "tumpe-rolli & voru kelpa"},
    };
    text_style role_style{serif_font, 13.0f, 0.6f};
    text_style name_style{sans_bold_font, 15.0f, 0.3f};
    plane roles, names;
    float baseline = 96.0f;
    for (const credit& cr : credits) {
        draw_text_centred(roles, role_style, 160.0f, baseline, cr.role);
        draw_text_centred(names, name_style, 160.0f, baseline + 18.0f, cr.name);
        baseline += 35.0f;
    }

    c.picture.assign(picture_w * picture_h, 0);
    for (size_t i = 0; i < c.picture.size(); ++i) {
        if (names.v[i] > 0.02f)
            c.picture[i] = ramp_index(names.v[i], name_first, name_last);
        else if (roles.v[i] > 0.02f)
            c.picture[i] = ramp_index(roles.v[i], role_first, role_last);
        else
            c.picture[i] = ramp_index(tone.v[i], emblem_first, emblem_last);
    }
    return c;
}

}  // namespace art
