// emblem.cpp: the eye emblem and the logo, drawn 4x oversized on Allegro memory bitmaps
// as flat labels, then shaded label by label and scaled down for smooth edges.
#include "tools/art/emblem.h"

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <vector>

namespace art {

namespace {

constexpr int over = 4;  // oversampling factor per axis
constexpr float pi = 3.14159265358979f;

enum label : int {
    none = 0,
    lid_line,
    eye_white,
    iris,
    pupil,
    glint,
    ray,
    ring,
    logo_face,
    logo_rim,
    counter_hole,
    disc_face,
};

// Allegro runs as a plain software library here: no display, timer or keyboard. A tool
// that started it already keeps its own set-up.
void start_allegro() {
    if (system_driver == nullptr) install_allegro(SYSTEM_NONE, &errno, atexit);
}

struct canvas {
    BITMAP* bmp;
    explicit canvas(int w = picture_w, int h = picture_h) : bmp(nullptr) {
        start_allegro();
        bmp = create_bitmap_ex(8, w * over, h * over);
        clear_to_color(bmp, none);
    }
    ~canvas() { destroy_bitmap(bmp); }
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;
    int get(int x, int y) const { return getpixel(bmp, x, y); }
};

int os(float v) { return static_cast<int>(std::lround(v * over)); }

// Point on a cubic Bezier curve.
void bezier(const float p[8], float t, float& x, float& y) {
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    x = a * p[0] + b * p[2] + c * p[4] + d * p[6];
    y = a * p[1] + b * p[3] + c * p[5] + d * p[7];
}

void thick_spline(BITMAP* bmp, const float p[8], int half_width, int colour) {
    for (int dy = -half_width; dy <= half_width; ++dy) {
        int pts[8];
        for (int i = 0; i < 4; ++i) {
            pts[i * 2] = os(p[i * 2]);
            pts[i * 2 + 1] = os(p[i * 2 + 1]) + dy;
        }
        spline(bmp, pts, colour);
    }
}

void thick_line(BITMAP* bmp, float x0, float y0, float x1, float y1, float width, int colour) {
    const float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    int pts[8] = {os(x0 + nx * 0.3f), os(y0 + ny * 0.3f), os(x1 + nx),        os(y1 + ny),
                  os(x1 - nx),        os(y1 - ny),        os(x0 - nx * 0.3f), os(y0 - ny * 0.3f)};
    polygon(bmp, 4, pts, colour);  // tapers towards its start, like a brush stroke
}

// Averages a per-subpixel tone over each over x over block: the antialiased plane.
template <typename tone_fn>
plane shade(const canvas& c, tone_fn tone) {
    plane out = make_plane(c.bmp->w / over, c.bmp->h / over);
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            float sum = 0.0f;
            for (int sy = 0; sy < over; ++sy)
                for (int sx = 0; sx < over; ++sx) {
                    const int px = x * over + sx, py = y * over + sy;
                    const int l = c.get(px, py);
                    if (l != none && l != counter_hole) sum += tone(l, (px + 0.5f) / over, (py + 0.5f) / over);
                }
            cell(out, x, y) = clamp01(sum / (over * over));
        }
    }
    return out;
}

}  // namespace

const std::vector<rgb>& brass_stops() {
    static const std::vector<rgb> stops = {
        {0.00f, 0.00f, 0.00f}, {0.16f, 0.06f, 0.03f}, {0.48f, 0.20f, 0.06f},
        {0.80f, 0.50f, 0.14f}, {0.96f, 0.80f, 0.38f}, {1.00f, 0.98f, 0.86f},
    };
    return stops;
}

plane draw_eye_emblem(float cx, float cy, float radius) {
    return draw_eye_emblem(picture_w, picture_h, cx, cy, radius);
}

plane draw_eye_emblem(int w, int h, float cx, float cy, float radius) {
    canvas c(w, h);
    BITMAP* b = c.bmp;
    const float eye_half_w = radius * 0.8f, eye_half_h = radius * 0.44f;

    // Rays fanning out behind the ring, longer at the top, shorter at the sides.
    for (int i = 0; i < 24; ++i) {
        const float a = i * 2 * pi / 24 + pi / 24;
        const float reach = radius * (1.24f + 0.1f * (i % 2));
        thick_line(b, cx + std::cos(a) * radius * 1.08f, cy + std::sin(a) * radius * 1.08f, cx + std::cos(a) * reach,
                   cy + std::sin(a) * reach, radius * 0.07f, ray);
    }
    // The ring: two circles, the band between them flood-filled.
    circle(b, os(cx), os(cy), os(radius), ring);
    circle(b, os(cx), os(cy), os(radius * 0.9f), ring);
    floodfill(b, os(cx), os(cy - radius * 0.95f), ring);
    floodfill(b, os(cx), os(cy + radius * 0.95f), ring);
    floodfill(b, os(cx), os(cy), disc_face);

    // The almond between two Bezier lids, filled over the ring, then the lids drawn on it.
    const float upper[8] = {cx - eye_half_w,         cy,
                            cx - eye_half_w * 0.45f, cy - eye_half_h * 1.55f,
                            cx + eye_half_w * 0.45f, cy - eye_half_h * 1.55f,
                            cx + eye_half_w,         cy};
    const float lower[8] = {cx - eye_half_w,        cy,
                            cx - eye_half_w * 0.4f, cy + eye_half_h * 1.2f,
                            cx + eye_half_w * 0.4f, cy + eye_half_h * 1.2f,
                            cx + eye_half_w,        cy};
    std::vector<int> almond;
    for (int i = 0; i <= 32; ++i) {
        float x, y;
        bezier(upper, i / 32.0f, x, y);
        almond.push_back(os(x));
        almond.push_back(os(y));
    }
    for (int i = 31; i > 0; --i) {
        float x, y;
        bezier(lower, i / 32.0f, x, y);
        almond.push_back(os(x));
        almond.push_back(os(y));
    }
    polygon(b, static_cast<int>(almond.size() / 2), almond.data(), eye_white);
    thick_spline(b, upper, 4, lid_line);
    thick_spline(b, lower, 3, lid_line);

    // Lashes along the upper lid, leaning outwards from the middle.
    for (int i = 1; i < 8; ++i) {
        float x, y;
        bezier(upper, i / 8.0f, x, y);
        const float lean = (i / 8.0f - 0.5f) * 1.1f;
        thick_line(b, x, y, x + std::sin(lean) * radius * 0.2f, y - std::cos(lean) * radius * 0.2f, radius * 0.06f,
                   lid_line);
    }

    // Iris and pupil, kept inside the white of the eye.
    BITMAP* disc = create_bitmap_ex(8, b->w, b->h);
    clear_to_color(disc, none);
    const float iris_r = eye_half_h * 0.98f;
    circlefill(disc, os(cx), os(cy + 1), os(iris_r), iris);
    circlefill(disc, os(cx), os(cy + 1), os(iris_r * 0.42f), pupil);
    circlefill(disc, os(cx + iris_r * 0.35f), os(cy - iris_r * 0.3f), os(iris_r * 0.17f), glint);
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x)
            if (getpixel(disc, x, y) != none && getpixel(b, x, y) == eye_white) putpixel(b, x, y, getpixel(disc, x, y));
    destroy_bitmap(disc);

    return shade(c, [&](int l, float x, float y) {
        const float dx = (x - cx) / eye_half_w, dy = (y - cy) / eye_half_h;
        const float ir = std::hypot(x - cx, y - cy - 1) / iris_r;
        const float angle = std::atan2(y - cy - 1, x - cx);
        switch (l) {
            case lid_line: return 0.78f;
            case eye_white: return 0.5f + 0.42f * clamp01(1.0f - (dx * dx + dy * dy * 0.8f));
            case iris: return 0.34f + 0.3f * ir + 0.07f * std::sin(angle * 23.0f) - 0.22f * smoothstep(0.82f, 1.0f, ir);
            case pupil: return 0.06f;
            case glint: return 1.0f;
            case ray: return 0.42f + 0.25f * clamp01(1.0f - std::hypot(x - cx, y - cy) / (radius * 1.5f));
            case ring: return 0.55f + 0.35f * clamp01((cy - y) / radius);
            case disc_face: return 0.1f + 0.08f * clamp01((cy - y) / radius + 0.5f);
            default: return 0.0f;
        }
    });
}

namespace {

// One letter of the logo as polygon corners in a unit box (x to the right, y down).
struct letter_shape {
    float width;
    std::vector<float> outline;  // x, y pairs
    std::vector<float> hole;     // x, y pairs; empty when the letter has none
};

std::vector<letter_shape> zrm_letters() {
    std::vector<float> r_outline = {0, 0, 0.66f, 0};
    for (int i = 1; i < 12; ++i) {  // the bowl of the R
        const float a = -pi / 2 + pi * i / 12;
        r_outline.push_back(0.66f + 0.34f * std::cos(a));
        r_outline.push_back(0.32f + 0.32f * std::sin(a));
    }
    for (float v : {0.66f, 0.64f, 1.02f, 1.0f, 0.72f, 1.0f, 0.42f, 0.64f, 0.27f, 0.64f, 0.27f, 1.0f, 0.0f, 1.0f})
        r_outline.push_back(v);
    std::vector<float> r_hole = {0.27f, 0.2f, 0.64f, 0.2f};
    for (int i = 1; i < 8; ++i) {
        const float a = -pi / 2 + pi * i / 8;
        r_hole.push_back(0.64f + 0.12f * std::cos(a));
        r_hole.push_back(0.32f + 0.12f * std::sin(a));
    }
    for (float v : {0.64f, 0.44f, 0.27f, 0.44f}) r_hole.push_back(v);

    return {
        {0.95f, {0, 0, 1, 0, 1, 0.22f, 0.4f, 0.78f, 1, 0.78f, 1, 1, 0, 1, 0, 0.78f, 0.6f, 0.22f, 0, 0.22f}, {}},
        {0.95f, r_outline, r_hole},
        {1.25f,
         {0, 1,     0, 0,     0.26f, 0,     0.5f,  0.44f, 0.74f, 0,     1,     0,     1,
          1, 0.74f, 1, 0.74f, 0.45f, 0.57f, 0.76f, 0.43f, 0.76f, 0.26f, 0.45f, 0.26f, 1},
         {}},
    };
}

constexpr float letter_gap = 0.14f;  // in letter heights
constexpr float logo_slant = 0.22f;  // letters lean right

void fill_shape(BITMAP* b, const std::vector<float>& pts, float left, float top, float h, int colour) {
    std::vector<int> ipts;
    for (size_t i = 0; i < pts.size(); i += 2) {
        const float y = pts[i + 1];
        ipts.push_back(os(left + (pts[i] + (1.0f - y) * logo_slant) * h));
        ipts.push_back(os(top + y * h));
    }
    polygon(b, static_cast<int>(ipts.size() / 2), ipts.data(), colour);
}

}  // namespace

float zrm_logo_width(float height) {
    float w = 0.0f;
    for (const auto& l : zrm_letters()) w += (l.width + letter_gap) * height;
    return w - letter_gap * height + logo_slant * height;
}

plane draw_zrm_logo(float left, float top, float height) {
    canvas c;
    BITMAP* b = c.bmp;
    float x = left;
    for (const auto& l : zrm_letters()) {
        fill_shape(b, l.outline, x, top, height, logo_face);
        if (!l.hole.empty()) fill_shape(b, l.hole, x, top, height, counter_hole);
        x += (l.width + letter_gap) * height;
    }
    // A rim around every letter: subpixels near a face that are not face themselves.
    // Only the logo's own box, grown by the rim, can hold any.
    const int rim = std::max(2, os(height * 0.05f));
    const int x0 = std::max(0, os(left) - rim), x1 = std::min(b->w - 1, os(left + zrm_logo_width(height)) + rim);
    const int y0 = std::max(0, os(top) - rim), y1 = std::min(b->h - 1, os(top + height) + rim);
    std::vector<unsigned char> is_rim(static_cast<size_t>(b->w) * b->h, 0);
    for (int y = y0; y <= y1; ++y)
        for (int x2 = x0; x2 <= x1; ++x2) {
            if (b->line[y][x2] == logo_face) continue;
            bool near = false;
            for (int dy = -rim; dy <= rim && !near; dy += 2)
                for (int dx = -rim; dx <= rim && !near; dx += 2)
                    if (dx * dx + dy * dy <= rim * rim && getpixel(b, x2 + dx, y + dy) == logo_face) near = true;
            if (near) is_rim[static_cast<size_t>(y) * b->w + x2] = 1;
        }
    for (int y = y0; y <= y1; ++y)
        for (int x2 = x0; x2 <= x1; ++x2)
            if (is_rim[static_cast<size_t>(y) * b->w + x2]) b->line[y][x2] = logo_rim;

    return shade(c, [&](int l, float, float y) {
        const float t = (y - top) / height;  // 0 at the letters' top, 1 at their foot
        if (l == logo_rim) return 0.3f + 0.2f * (1.0f - t);
        // Chrome: bright sky fading down to a hard horizon, then ground light rising again.
        if (t < 0.52f) return 1.0f - 0.55f * smoothstep(0.0f, 0.52f, t);
        return 0.22f + 0.6f * smoothstep(0.52f, 1.0f, t);
    });
}

}  // namespace art
