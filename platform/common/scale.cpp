// platform/common/scale.cpp: picture placement and the CPU's sharp bilinear.
#include "platform/scale.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/internal.h"

namespace platform {
namespace {

// Taps for n outputs from a source of the given size, enlarged by factor.
std::vector<scale_tap> plan_axis(int source, int n) {
    const int factor = enlarge_factor(source, n);
    const std::int64_t big = std::int64_t(source) * factor;
    std::vector<scale_tap> taps(n);
    for (int u = 0; u < n; ++u) {
        // Texel-centre sampling in the enlarged picture, in 1/256ths:
        // p = (u + 0.5) * big / n - 0.5
        const std::int64_t p256 = ((2 * u + 1) * big * 256) / (2 * std::int64_t(n)) - 128;
        std::int64_t j0 = p256 >> 8;
        std::int64_t frac = p256 & 255;
        if (p256 < 0) {
            j0 = 0;
            frac = 0;
        }
        const std::int64_t j1 = std::min<std::int64_t>(j0 + 1, big - 1);
        j0 = std::min<std::int64_t>(j0, big - 1);
        const int s0 = int(j0 / factor);
        const int s1 = int(j1 / factor);
        taps[u] = {std::uint16_t(s0), std::uint16_t(s0 == s1 ? 0 : frac)};
    }
    return taps;
}

// Room past a widened row's end for the last run's whole four-pixel stores.
constexpr int wide_slack = 3;

inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t rb = (((a & 0xff00ffu) * (256 - w) + (b & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    const std::uint32_t g = (((a & 0x00ff00u) * (256 - w) + (b & 0x00ff00u) * w) >> 8) & 0x00ff00u;
    return 0xff000000u | rb | g;
}

// Two rows blended byte by byte (the alpha bytes stay 255 as both are 255).
// In blocks of a fixed 32 bytes on rows that do not overlap, which the
// compiler turns into vector code even where it vectorises only the cheapest
// loops (-O2).
void blend_rows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict out, int n,
                std::uint32_t w) {
    const std::uint16_t wb = std::uint16_t(w);
    const std::uint16_t wa = std::uint16_t(256 - w);
    constexpr int block = 32;
    int i = 0;
    for (; i + block <= n; i += block)
        for (int j = i; j < i + block; ++j) out[j] = std::uint8_t((a[j] * wa + b[j] * wb) >> 8);
    for (; i < n; ++i) out[i] = std::uint8_t((a[i] * wa + b[i] * wb) >> 8);
}

}  // namespace

picture_rect fit_picture(int out_w, int out_h) {
    picture_rect r{0, 0, out_w, out_h};
    if (std::int64_t(out_w) * 3 > std::int64_t(out_h) * 4) {
        r.w = int(std::int64_t(out_h) * 4 / 3);
    } else {
        r.h = int(std::int64_t(out_w) * 3 / 4);
    }
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

int enlarge_factor(int source, int target) { return std::max(1, (target + source - 1) / source); }

namespace {

// The taps and spans for a source_w x source_h picture at out_w x out_h.
void plan_axes(scale_plan& plan, int source_w, int source_h, int out_w, int out_h) {
    plan.source_w = source_w;
    plan.source_h = source_h;
    plan.out_w = out_w;
    plan.out_h = out_h;
    plan.columns = plan_axis(source_w, out_w);
    plan.rows = plan_axis(source_h, out_h);
    plan.spans.clear();
    for (const scale_tap& t : plan.columns) {
        scale_span* last = plan.spans.empty() ? nullptr : &plan.spans.back();
        if (!t.weight && last && !last->weight && last->s0 == t.s0) {
            ++last->count;
        } else {
            plan.spans.push_back({t.s0, t.weight, 1});
        }
    }
    plan.copies_each = 0;
    plan.wide.assign(std::size_t(2) * (out_w + wide_slack), 0);
}

}  // namespace

void plan_sharp_bilinear(scale_plan& plan, int out_w, int out_h) {
    plan_axes(plan, screen_w, screen_h, out_w, out_h);
    const int k = out_w / screen_w;
    const bool each_alone = out_w == k * screen_w && plan.spans.size() == std::size_t(screen_w) &&
                            std::all_of(plan.spans.begin(), plan.spans.end(),
                                        [&](const scale_span& s) { return !s.weight && s.count == k; });
    if (each_alone && k >= 2 && k <= 4) plan.copies_each = k;
}

namespace {

// One source row through the palette to the output's width. A run of copies
// is written four pixels at a time (one vector store for the usual runs of
// two to four), the last store running over into what comes next, which is
// written after it.
void widen_row(const std::vector<scale_span>& spans, const std::uint8_t* in, const std::uint32_t rgb[256],
               std::uint32_t* wide) {
    for (const scale_span& s : spans) {
        const std::uint32_t a = rgb[in[s.s0]];
        if (s.weight) {
            *wide++ = blend(a, rgb[in[s.s0 + 1]], s.weight);
            continue;
        }
        const std::uint32_t four[4] = {a, a, a, a};
        int k = 0;
        do {
            std::memcpy(wide + k, four, sizeof four);
            k += 4;
        } while (k < s.count);
        wide += s.count;
    }
}

// The same for a whole factor of 2, 3 or 4 with no blends (960 wide is 3):
// four source pixels at a time through the palette into one vector, spread
// by shuffles, with no run to look up.
#if defined(__SSE2__)
template <int k>
void widen_row_by(const std::uint8_t* in, const std::uint32_t rgb[256], std::uint32_t* wide) {
    auto* out = reinterpret_cast<__m128i*>(wide);
    for (int x = 0; x < screen_w; x += 4, out += k) {
        const __m128i v =
            _mm_setr_epi32(int(rgb[in[x]]), int(rgb[in[x + 1]]), int(rgb[in[x + 2]]), int(rgb[in[x + 3]]));
        if constexpr (k == 2) {
            _mm_storeu_si128(out, _mm_unpacklo_epi32(v, v));      // a a b b
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(v, v));  // c c d d
        } else if constexpr (k == 3) {
            _mm_storeu_si128(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));      // a a a b
            _mm_storeu_si128(out + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));  // b b c c
            _mm_storeu_si128(out + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));  // c d d d
        } else {
            _mm_storeu_si128(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
            _mm_storeu_si128(out + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_storeu_si128(out + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
            _mm_storeu_si128(out + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
}
#endif

void widen(const scale_plan& plan, const std::uint8_t* in, const std::uint32_t rgb[256], std::uint32_t* wide) {
#if defined(__SSE2__)
    switch (plan.copies_each) {
        case 2: return widen_row_by<2>(in, rgb, wide);
        case 3: return widen_row_by<3>(in, rgb, wide);
        case 4: return widen_row_by<4>(in, rgb, wide);
        default: break;
    }
#endif
    widen_row(plan.spans, in, rgb, wide);
}

}  // namespace

void scale_sharp_bilinear(scale_plan& plan, const std::uint8_t* pixels, const std::uint32_t rgb[256],
                          std::uint32_t* out, int pitch_px) {
    const int w = plan.out_w;
    // Each output row is a copy of one widened source row or a blend of two.
    // Rows go down the picture, so two widened rows at a time (small enough
    // to stay in the processor's nearest cache) serve every output row; each
    // output row is written once, straight into out.
    int held[2] = {-1, -1};  // the source row each half of plan.wide holds
    const auto widened = [&](int s) {
        std::uint32_t* wide = plan.wide.data() + std::size_t(s & 1) * (w + wide_slack);
        if (held[s & 1] != s) {
            widen(plan, pixels + s * screen_w, rgb, wide);
            held[s & 1] = s;
        }
        return wide;
    };
    for (int v = 0; v < plan.out_h; ++v) {
        const scale_tap t = plan.rows[v];
        std::uint32_t* o = out + std::size_t(v) * pitch_px;
        const std::uint32_t* a = widened(t.s0);
        if (!t.weight) {
            std::memcpy(o, a, std::size_t(w) * 4);
            continue;
        }
        const std::uint32_t* b = widened(t.s0 + 1);
        blend_rows(reinterpret_cast<const std::uint8_t*>(a), reinterpret_cast<const std::uint8_t*>(b),
                   reinterpret_cast<std::uint8_t*>(o), w * 4, t.weight);
    }
}

void plan_sharp_bilinear_xrgb(scale_plan& plan, int source_w, int source_h, int out_w, int out_h) {
    plan_axes(plan, source_w, source_h, out_w, out_h);
}

namespace {

// One source row of XRGB words widened to the output's width, span by span.
void widen_row_xrgb(const std::vector<scale_span>& spans, const std::uint32_t* in, std::uint32_t* wide) {
    for (const scale_span& s : spans) {
        if (s.weight) {
            *wide++ = blend(in[s.s0], in[s.s0 + 1], s.weight);
            continue;
        }
        for (int k = 0; k < s.count; ++k) *wide++ = in[s.s0];
    }
}

}  // namespace

void scale_sharp_bilinear_xrgb(scale_plan& plan, const std::uint32_t* pixels, std::uint32_t* out, int pitch_px) {
    const int w = plan.out_w;
    int held[2] = {-1, -1};  // as in scale_sharp_bilinear: two widened rows at a time
    const auto widened = [&](int s) {
        std::uint32_t* wide = plan.wide.data() + std::size_t(s & 1) * (w + wide_slack);
        if (held[s & 1] != s) {
            widen_row_xrgb(plan.spans, pixels + std::size_t(s) * plan.source_w, wide);
            held[s & 1] = s;
        }
        return wide;
    };
    for (int v = 0; v < plan.out_h; ++v) {
        const scale_tap t = plan.rows[v];
        std::uint32_t* o = out + std::size_t(v) * pitch_px;
        const std::uint32_t* a = widened(t.s0);
        if (!t.weight) {
            std::memcpy(o, a, std::size_t(w) * 4);
            continue;
        }
        const std::uint32_t* b = widened(t.s0 + 1);
        blend_rows(reinterpret_cast<const std::uint8_t*>(a), reinterpret_cast<const std::uint8_t*>(b),
                   reinterpret_cast<std::uint8_t*>(o), w * 4, t.weight);
    }
}

}  // namespace platform
