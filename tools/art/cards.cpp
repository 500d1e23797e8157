// cards.cpp: the grey-ramp cards: typed openings, hand-lettered words, greetings, closing.
#include "tools/art/cards.h"

#include <cmath>
#include <string>

#include "tools/art/brush.h"
#include "tools/art/lettering.h"

namespace art {

namespace {

// Types one line as a worn typewriter would: every letter struck a little off its line
// and with its own strength, the ribbon's ink uneven across the strokes.
void type_line(plane& dst, float size, float x, float baseline, const std::string& text, uint32_t seed) {
    text_style style{typewriter_font, size};
    const float advance = text_width(style, "M");
    rng hand{seed};
    for (size_t i = 0; i < text.size(); ++i) {
        plane letter = make_plane(dst.w, dst.h);
        const float lift = next_range(hand, -0.6f, 0.6f);
        const float shift = next_range(hand, -0.35f, 0.35f);
        const float strength = next_range(hand, 0.88f, 1.0f);
        draw_text(letter, style, x + advance * i + shift, baseline + lift, std::string(1, text[i]));
        for (int y = 0; y < dst.h; ++y)
            for (int px = 0; px < dst.w; ++px) {
                const float a = at(letter, px, y);
                if (a <= 0.0f) continue;
                const float ribbon = 0.9f + 0.1f * value_noise(px * 0.9f, y * 0.9f, seed + 3);
                float& d = cell(dst, px, y);
                d = std::max(d, a * strength * ribbon);
            }
    }
}

float typed_width(float size, const std::string& text) {
    return text_width(text_style{typewriter_font, size}, "M") * static_cast<float>(text.size());
}

// Paper grain for hand lettering: a stroke never covers evenly.
void grain(plane& p, float amount, uint32_t seed) {
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float& v = cell(p, x, y);
            v *= 1.0f - amount * (0.5f + 0.5f * value_noise(x * 0.7f, y * 0.7f, seed));
        }
}

}  // namespace

pixels opening_card_img1() {
    plane ink;
    const std::string first = "ZRM presents", second = "a demo for flumo '99";
    const float size = 16.0f;
    const float left = std::round((picture_w - typed_width(size, second)) / 2.0f);
    type_line(ink, size, left, 92.0f, first, 11);
    type_line(ink, size, left, 114.0f, second, 12);
    // The carriage waits after the last letter: a cursor block, half struck.
    std::vector<point> cursor = {{left + typed_width(size, second) + 4.0f, 114.5f},
                                 {left + typed_width(size, second) + 10.0f, 114.5f}};
    stroke(ink, cursor, 2.0f, 0.7f);
    return ramp_indices(ink, 1, 255);
}

pixels opening_card_img2() {
    plane ink;
    const std::string word = "doridaduzadi";
    const float size = 22.0f;
    type_line(ink, size, std::round((picture_w - typed_width(size, word)) / 2.0f), 108.0f, word, 21);
    return ramp_indices(ink, 1, 255);
}

pixels fire_words_img5() {
    plane ink;
    text_style big{hand_font, 50.0f, 1.0f, 1.3f, 0.0f, -0.04f, 51};
    text_style small{hand_font, 28.0f, 1.0f, 1.1f, 0.0f, 0.02f, 52};
    draw_text_centred(ink, big, 160.0f, 56.0f, "tuli ja savu");
    draw_text_centred(ink, small, 180.0f, 96.0f, "ja hiljaisuus");
    grain(ink, 0.35f, 53);
    // Five grey steps on black, the brightest the ramp's index 49.
    constexpr unsigned char steps[6] = {0, 12, 21, 30, 40, 49};
    pixels out(ink.v.size(), 0);
    for (int y = 2; y <= 107; ++y)
        for (int x = 0; x < picture_w; ++x) {
            const int level = static_cast<int>(std::lround(clamp01(at(ink, x, y)) * 5.0f));
            out[static_cast<size_t>(y) * picture_w + x] = steps[level];
        }
    return out;
}

pixels closing_card_img6() {
    plane ink;
    // The face: a head drawn in one go, two dots for eyes, a wide smile.
    const float cx = 160.0f, cy = 74.0f;
    stroke(ink, hand_arc(cx, cy, 44.0f, 42.0f, -1.9f, 4.5f, 2.5f, 61), 3.2f);
    stroke(ink, hand_arc(cx - 15.0f, cy - 12.0f, 3.5f, 6.5f, 0.0f, 6.3f, 0.4f, 62), 4.0f);
    stroke(ink, hand_arc(cx + 15.0f, cy - 12.0f, 3.5f, 6.5f, 0.0f, 6.3f, 0.4f, 63), 4.0f);
    stroke(ink, hand_arc(cx, cy + 2.0f, 27.0f, 22.0f, 0.45f, 2.7f, 1.2f, 64), 3.6f);
    stroke(ink, hand_arc(cx - 25.5f, cy + 10.0f, 3.0f, 3.0f, -1.2f, 1.6f, 0.1f, 65), 2.4f);
    stroke(ink, hand_arc(cx + 25.5f, cy + 10.0f, 3.0f, 3.0f, 1.5f, 4.3f, 0.1f, 66), 2.4f);
    text_style line{hand_font, 28.0f, 1.0f, 1.0f, 0.0f, -0.015f, 67};
    draw_text_centred(ink, line, 160.0f, 166.0f, "kiitos ja hei hei");
    // Black on white: ink takes the ramp downwards from white.
    pixels out(ink.v.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(255 - std::lround(clamp01(ink.v[i]) * 255.0f));
    return out;
}

pixels greetings_card_cimg1() {
    struct greeting {
        const char* text;
        float size, x, baseline, rise, brightness;
        bool light;
    };
    // Placed by eye across the card, as if written one by one in the free space left.
    constexpr greeting lines[] = {
        {"greetings to", 30.0f, 18.0f, 38.0f, -0.05f, 1.0f, false},
        {"kalmarin kaverit", 19.0f, 150.0f, 60.0f, 0.03f, 0.85f, true},
        {"hapankaali", 22.0f, 28.0f, 82.0f, 0.04f, 0.9f, false},
        {"pirun pojat", 17.0f, 176.0f, 98.0f, -0.06f, 0.75f, true},
        {"tsirp!", 26.0f, 112.0f, 128.0f, -0.02f, 0.95f, false},
        {"nuuskamuikku crew", 16.0f, 14.0f, 140.0f, 0.06f, 0.7f, true},
        {"saunaseura", 18.0f, 208.0f, 150.0f, 0.02f, 0.8f, true},
        {"lumous", 21.0f, 42.0f, 178.0f, -0.03f, 0.85f, false},
        {"& kahvikuppi", 17.0f, 176.0f, 186.0f, -0.04f, 0.75f, true},
    };
    pixels out(picture_w * picture_h, 0);
    uint32_t seed = 71;
    for (const greeting& g : lines) {
        plane ink;
        text_style style{g.light ? hand_light_font : hand_font, g.size, 0.5f, 1.2f, 0.0f, g.rise, seed++};
        draw_text(ink, style, g.x, g.baseline, g.text);
        for (size_t i = 0; i < out.size(); ++i) out[i] = std::max(out[i], ramp_index(ink.v[i] * g.brightness, 1, 255));
    }
    return out;
}

pixels small_logo_card_cimg3() {
    plane ink;
    text_style word{hand_font, 40.0f, 2.0f, 1.6f, 0.12f, -0.03f, 81};
    draw_text_centred(ink, word, 160.0f, 114.0f, "zrm");
    // A second, lighter pass just beside the first, as a marker drawn over twice.
    plane again;
    word.seed = 82;
    draw_text_centred(again, word, 161.0f, 113.5f, "zrm");
    pixels out(ink.v.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = ramp_index(std::max(ink.v[i], again.v[i] * 0.75f) * 0.55f, 1, 255);
    return out;
}

}  // namespace art
