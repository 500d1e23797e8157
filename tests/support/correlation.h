// tests/support/correlation.h: how alike two stretches of sound are (1 the
// same shape, 0 unrelated), for checks that compare a recording with a render.
#pragma once
#include <cmath>

namespace test_support {

// Normalised correlation of n values of a and b; 0 when either is silent.
template <typename Sample>
double correlation(const Sample* a, const Sample* b, int n) {
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace test_support
