// lettering.cpp: FreeType rendering of the artwork's lettering.
#include "tools/art/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace art {

// The folders come from the build, which checks that the files are there.
const char* const typewriter_font = ART_DEJAVU_DIR "/DejaVuSansMono.ttf";
// ART_DEJAVU_DIR and ART_COMIC_NEUE_DIR must expand to string literals, which join with the file
// name at compile time into one path.
const char* const sans_bold_font = ART_DEJAVU_DIR "/DejaVuSans-Bold.ttf";
const char* const serif_font = ART_DEJAVU_DIR "/DejaVuSerif.ttf";
const char* const hand_font = ART_COMIC_NEUE_DIR "/ComicNeue-Bold.otf";
const char* const hand_light_font = ART_COMIC_NEUE_DIR "/ComicNeue-Regular.otf";

namespace {

// The library and faces stay open for the whole run of the generator.
FT_Library library() {
    // A function-local static is set up once, on the first call; if FT_Init_FreeType fails the
    // throw leaves it uninitialised, so the next call tries again.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("FreeType cannot start");
        return l;
    }();
    return lib;
}

FT_Face face_for(const char* file) {
    // Faces are cached by path, so every style naming a file shares one FT_Face; a failed open is
    // not cached and throws again on each call.
    static std::map<std::string, FT_Face> faces;
    auto found = faces.find(file);
    if (found != faces.end()) return found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library(), file, 0, &face) != 0)
        throw std::runtime_error(std::string("cannot open typeface ") + file +
                                 " (is its Debian font package installed?)");
    faces.emplace(file, face);
    return face;
}

FT_Face sized_face(const text_style& style) {
    FT_Face face = face_for(style.font_file);
    // FreeType takes 26.6 fixed point at 72 dpi, so points equal pixels: 13 px becomes 832. The
    // face is shared, so every caller must set the size again before use.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(style.size_px * 64.0f)), 72, 72);
    return face;
}

// Copies one rendered glyph into dst, displacing each sample by the hand's wobble field.
void blend_glyph(plane& dst, const FT_Bitmap& bm, int left, int top, float wobble, uint32_t seed) {
    // Blank glyphs such as spaces render to an empty bitmap and leave dst untouched.
    if (bm.width == 0 || bm.rows == 0) return;
    plane glyph = make_plane(static_cast<int>(bm.width), static_cast<int>(bm.rows));
    for (int y = 0; y < glyph.h; ++y)
        for (int x = 0; x < glyph.w; ++x) cell(glyph, x, y) = bm.buffer[y * bm.pitch + x] / 255.0f;

    // When wobbling, three extra pixels on each side are scanned so ink displaced outward still
    // lands in dst.
    const int margin = wobble > 0.0f ? 3 : 0;
    for (int y = -margin; y < glyph.h + margin; ++y) {
        for (int x = -margin; x < glyph.w + margin; ++x) {
            const int dx = left + x, dy = top + y;
            if (dx < 0 || dy < 0 || dx >= dst.w || dy >= dst.h) continue;
            float sx = static_cast<float>(x), sy = static_cast<float>(y);
            if (wobble > 0.0f) {
                // Low-frequency drift in dst space, so neighbouring strokes bend together.
                sx += wobble * 0.9f * value_noise(dx * 0.11f, dy * 0.11f, seed);
                sy += wobble * 0.9f * value_noise(dx * 0.11f + 31.0f, dy * 0.11f, seed + 7);
            }
            const float a = sample(glyph, sx, sy);
            float& d = cell(dst, dx, dy);
            // Max-blending keeps overlapping strokes from summing past the brighter one, so tones
            // stay within 0..1.
            if (a > d) d = a;
        }
    }
}

// The pen's move between two glyphs beyond their advances, in pixels.
float kerning(FT_Face face, FT_UInt previous, FT_UInt glyph) {
    // A previous index of 0 marks the first glyph of the line, which has no pair to kern.
    if (previous == 0 || !FT_HAS_KERNING(face)) return 0.0f;
    FT_Vector kern;
    FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern);
    return kern.x / 64.0f;
}

}  // namespace

float text_width(const text_style& style, const std::string& text) {
    FT_Face face = sized_face(style);
    // A transform set on the shared face would alter the advances FreeType reports, so it is
    // cleared before measuring.
    FT_Set_Transform(face, nullptr, nullptr);
    float width = 0.0f;
    FT_UInt previous = 0;
    // Each byte is looked up as its own character code.
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        width += kerning(face, previous, glyph);
        // Loaded as draw_text loads it: hinting would round the advances differently.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) == 0)
            width += face->glyph->advance.x / 64.0f + style.tracking_px;
        previous = glyph;
    }
    // The last glyph's tracking is taken back off. For example, advances of 8 and 9 with tracking
    // 1 give 8+1+9+1-1 = 18; empty text gives 0.
    return width - (text.empty() ? 0.0f : style.tracking_px);
}

void draw_text(plane& dst, const text_style& style, float x, float baseline, const std::string& text) {
    FT_Face face = sized_face(style);
    // The hand is seeded from style.seed alone, so the same style wobbles identically on every
    // run.
    rng hand{style.seed * 0x51ed27u + 99u};
    float pen = x;
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        pen += kerning(face, previous, glyph);
        previous = glyph;

        // A hand never sets two letters alike: each gets its own tilt, size and lift.
        const float tilt = style.wobble * next_range(hand, -0.07f, 0.07f) - std::atan(style.rise);
        const float scale = 1.0f + style.wobble * next_range(hand, -0.05f, 0.05f);
        const float lift = style.wobble * style.size_px * next_range(hand, -0.035f, 0.035f);
        FT_Matrix m;
        // These are 16.16 rotation terms, with slant added to the shear. For example, slant 0.2
        // with no tilt gives xx = yy = 65536 and xy = 13107.
        m.xx = static_cast<FT_Fixed>(std::lround(65536.0 * scale * std::cos(tilt)));
        m.xy = static_cast<FT_Fixed>(std::lround(65536.0 * scale * (style.slant - std::sin(tilt))));
        m.yx = static_cast<FT_Fixed>(std::lround(65536.0 * scale * std::sin(tilt)));
        m.yy = static_cast<FT_Fixed>(std::lround(65536.0 * scale * std::cos(tilt)));
        // The pen's fraction goes to FreeType as a 26.6 sub-pixel shift, and its whole part goes
        // into left. Pen 10.25 gives a delta of 16 and a left of 10 plus bitmap_left.
        const float fraction = pen - std::floor(pen);
        FT_Vector delta{static_cast<FT_Pos>(std::lround(fraction * 64.0f)), 0};
        FT_Set_Transform(face, &m, &delta);
        // A glyph that fails to load or render is skipped without moving the pen, though it still
        // counts as previous for kerning.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) != 0) continue;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;

        const FT_GlyphSlot slot = face->glyph;
        const int left = static_cast<int>(std::floor(pen)) + slot->bitmap_left;
        // With rise -0.1, a letter 50 px past x sits 5 px higher.
        const float line_y = baseline + style.rise * (pen - x);
        // bitmap_top counts upward from the baseline, while plane rows count downward.
        const int top = static_cast<int>(std::lround(line_y + lift)) - slot->bitmap_top;
        blend_glyph(dst, slot->bitmap, left, top, style.wobble, style.seed + ch);

        // Advance as the untransformed glyph would, so the line keeps its length.
        pen += slot->advance.x / 64.0f / scale + style.tracking_px;
    }
    // The face is shared through the cache, so its transform is reset for whoever uses it next.
    FT_Set_Transform(face, nullptr, nullptr);
}

void draw_text_centred(plane& dst, const text_style& style, float cx, float baseline, const std::string& text) {
    draw_text(dst, style, cx - text_width(style, text) / 2.0f, baseline, text);
}

}  // namespace art
