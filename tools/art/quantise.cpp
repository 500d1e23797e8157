// quantise.cpp: median cut, k-means refinement and error-diffused mapping.
#include "tools/art/quantise.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace art {

namespace {

// Colours are compared with more weight on green and red, as the eye does.
constexpr float weight[3] = {3.0f, 4.0f, 2.0f};

// Squared distance with the channel weights applied: from (0,0,0) to (1,1,1) it is 3 + 4 + 2 = 9.
// No square root is taken because callers only compare distances.
float distance2(const rgb& a, const rgb& b) {
    float d = 0.0f;
    for (int c = 0; c < 3; ++c) d += weight[c] * (a[c] - b[c]) * (a[c] - b[c]);
    return d;
}

// One distinct 6-bit colour of the image and its pixel count. The count is a float because it
// serves as the weight in every mean.
struct swatch {
    rgb colour;  // on 0..63
    float count;
};

// Each channel is clamped, scaled to 0..63, rounded and packed six bits apiece, red highest. For
// example, (1, 0.5, 0) gives 63, 32 and 0, so the key is 63*4096 + 32*64 = 260096. Shifts of 12
// and 6 unpack it. std::map yields keys in ascending order, so the same image always gives the
// same swatch order.
std::vector<swatch> histogram(const rgb_image& img) {
    std::map<int, int> bins;
    for (const rgb& c : img.c) {
        int key = 0;
        for (int k = 0; k < 3; ++k) key = key * 64 + static_cast<int>(std::lround(clamp01(c[k]) * 63.0f));
        ++bins[key];
    }
    std::vector<swatch> out;
    for (const auto& [key, n] : bins)
        out.push_back(
            {{static_cast<float>(key >> 12), static_cast<float>((key >> 6) & 63), static_cast<float>(key & 63)},
             static_cast<float>(n)});
    return out;
}

struct box {
    size_t begin, end;
};

// Count-weighted mean of the swatches in [begin, end). Each split in median_cut leaves at least
// one swatch on either side, so n is never zero for those boxes.
rgb mean_colour(const std::vector<swatch>& s, box b) {
    rgb sum{0, 0, 0};
    float n = 0.0f;
    for (size_t i = b.begin; i < b.end; ++i) {
        for (int c = 0; c < 3; ++c) sum[c] += s[i].colour[c] * s[i].count;
        n += s[i].count;
    }
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// The widest channel of a box and its width, weighted as the distance is.
int widest_channel(const std::vector<swatch>& s, box b, float& width) {
    int best = 0;
    width = -1.0f;
    // For each channel, the box's range hi - lo is scaled by the square root of its weight, which
    // puts it on the scale of distance2. A green range of 10 scores 20, while a red range of 10
    // scores about 17.3. Because the comparison is a strict >, a tie keeps the earlier channel.
    for (int c = 0; c < 3; ++c) {
        float lo = 64.0f, hi = -1.0f;
        for (size_t i = b.begin; i < b.end; ++i) {
            lo = std::min(lo, s[i].colour[c]);
            hi = std::max(hi, s[i].colour[c]);
        }
        const float w = (hi - lo) * std::sqrt(weight[c]);
        if (w > width) {
            width = w;
            best = c;
        }
    }
    return best;
}

// Boxes are index ranges into s, and s is sorted in place. A split only reorders swatches inside
// the chosen box, so the ranges of the other boxes stay valid. Each pass adds one box.
std::vector<rgb> median_cut(std::vector<swatch>& s, int count) {
    std::vector<box> boxes = {{0, s.size()}};
    while (static_cast<int>(boxes.size()) < count) {
        // Split the box whose spread, weighted by how many pixels it holds, is largest.
        int pick = -1, channel = 0;
        float best = 0.0f;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A box of a single swatch cannot be split.
            if (boxes[i].end - boxes[i].begin < 2) continue;
            float width;
            const int c = widest_channel(s, boxes[i], width);
            float pixels = 0.0f;
            for (size_t k = boxes[i].begin; k < boxes[i].end; ++k) pixels += s[k].count;
            // best starts at 0, so a box whose score is 0 is never picked.
            const float score = width * std::sqrt(pixels);
            if (score > best) {
                best = score;
                pick = static_cast<int>(i);
                channel = c;
            }
        }
        if (pick < 0) break;  // every box holds one colour
        box b = boxes[pick];
        // Ties on the chosen channel fall back to std::array's lexicographic order of the whole
        // colour.
        std::sort(s.begin() + static_cast<long>(b.begin), s.begin() + static_cast<long>(b.end),
                  [channel](const swatch& x, const swatch& y) {
                      if (x.colour[channel] != y.colour[channel]) return x.colour[channel] < y.colour[channel];
                      return x.colour < y.colour;  // a total order keeps the cut deterministic
                  });
        float total = 0.0f;
        for (size_t i = b.begin; i < b.end; ++i) total += s[i].count;
        float run = 0.0f;
        // The cut goes after the swatch where the running pixel count first reaches half the box.
        // It always lies in begin+1..end-1. With counts 1, 1, 10 the half is 6; the loop stops at
        // the last allowed cut, so the halves are {1, 1} and {10}.
        size_t cut = b.begin + 1;
        for (size_t i = b.begin; i < b.end - 1; ++i) {
            run += s[i].count;
            cut = i + 1;
            if (run >= total / 2.0f) break;
        }
        boxes[pick] = {b.begin, cut};
        boxes.push_back({cut, b.end});
    }
    std::vector<rgb> centres;
    // The centres are still on the 0..63 scale, one per box.
    for (box b : boxes) centres.push_back(mean_colour(s, b));
    return centres;
}

// k-means over the swatches, weighted by pixel count. Each swatch joins its nearest centre, with
// ties going to the lower index, and each centre moves to its members' mean. A centre that wins no
// swatch keeps its previous place. The number of rounds is fixed, and centres must not be empty.
void refine(const std::vector<swatch>& s, std::vector<rgb>& centres, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        std::vector<rgb> sum(centres.size(), rgb{0, 0, 0});
        std::vector<float> n(centres.size(), 0.0f);
        for (const swatch& w : s) {
            size_t best = 0;
            float best_d = distance2(w.colour, centres[0]);
            for (size_t k = 1; k < centres.size(); ++k) {
                const float d = distance2(w.colour, centres[k]);
                if (d < best_d) {
                    best_d = d;
                    best = k;
                }
            }
            for (int c = 0; c < 3; ++c) sum[best][c] += w.colour[c] * w.count;
            n[best] += w.count;
        }
        for (size_t k = 0; k < centres.size(); ++k)
            if (n[k] > 0.0f) centres[k] = {sum[k][0] / n[k], sum[k][1] / n[k], sum[k][2] / n[k]};
    }
}

}  // namespace

std::vector<rgb> choose_colours(const rgb_image& img, int count) {
    std::vector<swatch> s = histogram(img);
    std::vector<rgb> centres = median_cut(s, count);
    refine(s, centres, 6);
    // Back from the 0..63 histogram scale to 0..1.
    for (rgb& c : centres)
        for (float& v : c) v /= 63.0f;
    return centres;
}

void place_colours(palette_rgb& palette, std::vector<rgb> colours, int first, int last) {
    // Order the colours as the palette will hold them, on the 6-bit scale: rounding after
    // sorting could swap two close neighbours across the line a fade cares about.
    for (rgb& c : colours)
        for (float& v : c) v = std::round(clamp01(v) * 63.0f) / 63.0f;
    // The sort is stable, so colours with equal luminance keep the order choose_colours gave them.
    std::stable_sort(colours.begin(), colours.end(),
                     [](const rgb& a, const rgb& b) { return luminance(a) < luminance(b); });
    const int slots = last - first + 1;
    const int n = std::min<int>(static_cast<int>(colours.size()), slots);
    if (n == 0) return;
    // If there are more colours than slots, the brightest ones are dropped after the sort.
    colours.resize(static_cast<size_t>(n));

    // Within each aligned group of 16 entries, chain the colours nearest-neighbour first:
    // anything drawn with a run of neighbouring indices then changes colour smoothly,
    // while every group stays darker than the next.
    auto first_entry = [&](int k) { return first + (k * slots + n - 1) / n; };
    for (int begin = 0; begin < n;) {
        int end = begin + 1;
        while (end < n && first_entry(end) / 16 == first_entry(begin) / 16) ++end;
        // Greedy chain: each position takes the remaining colour of its group nearest to the
        // colour before it. Only the first colour overall has no predecessor; later groups chain
        // on from the previous group's last colour. Reordering inside a group leaves the set of
        // colours in each group unchanged.
        for (int k = begin; k < end; ++k) {
            if (k == 0) continue;
            int best = k;
            for (int j = k + 1; j < end; ++j)
                if (distance2(colours[j], colours[k - 1]) < distance2(colours[best], colours[k - 1])) best = j;
            std::swap(colours[k], colours[best]);
        }
        begin = end;
    }

    for (int i = first; i <= last; ++i) {
        // Equal runs of entries per colour, the darkest run first.
        const rgb& c = colours[static_cast<size_t>((i - first) * n / slots)];
        set_entry(palette, i, static_cast<int>(std::lround(c[0] * 63)), static_cast<int>(std::lround(c[1] * 63)),
                  static_cast<int>(std::lround(c[2] * 63)));
    }
}

std::vector<unsigned char> map_to_palette(const rgb_image& img, const palette_rgb& palette, int first, int last,
                                          float diffusion) {
    // first..last must hold at least one entry, because entries[0] is read unconditionally.
    std::vector<rgb> entries;
    for (int i = first; i <= last; ++i) entries.push_back(entry_colour(palette, i));
    // work is a copy of the image that accumulates the diffused error. The output holds first plus
    // an offset, so it never leaves first..last.
    std::vector<rgb> work = img.c;
    std::vector<unsigned char> out(work.size());
    auto spread = [&](int x, int y, const rgb& err, float share) {
        // Error aimed past either side of the row or below the last row is dropped. y is never
        // negative, since only y and y + 1 receive error.
        if (x < 0 || x >= img.w || y >= img.h) return;
        rgb& w = work[static_cast<size_t>(y) * img.w + x];
        for (int c = 0; c < 3; ++c) w[c] += err[c] * share * diffusion;
    };
    for (int y = 0; y < img.h; ++y) {
        // Serpentine scan: even rows run left to right and odd rows right to left. step always
        // points toward pixels of this row that have not been visited yet.
        const bool forward = y % 2 == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < img.w; ++i) {
            const int x = forward ? i : img.w - 1 - i;
            rgb want = work[static_cast<size_t>(y) * img.w + x];
            // The error passed on is measured from the clamped colour, so any part of the
            // accumulated error beyond 0..1 is lost.
            for (float& v : want) v = clamp01(v);
            size_t best = 0;
            float best_d = distance2(want, entries[0]);
            for (size_t k = 1; k < entries.size(); ++k) {
                const float d = distance2(want, entries[k]);
                if (d < best_d) {
                    best_d = d;
                    best = k;
                }
            }
            out[static_cast<size_t>(y) * img.w + x] = static_cast<unsigned char>(first + static_cast<int>(best));
            if (diffusion > 0.0f) {
                const rgb err = {want[0] - entries[best][0], want[1] - entries[best][1], want[2] - entries[best][2]};
                // The shares are 7, 3, 5 and 1 sixteenths, summing to 1, each scaled by diffusion.
                spread(x + step, y, err, 7.0f / 16);
                spread(x - step, y + 1, err, 3.0f / 16);
                spread(x, y + 1, err, 5.0f / 16);
                spread(x + step, y + 1, err, 1.0f / 16);
            }
        }
    }
    return out;
}

}  // namespace art
