// tuning.cpp: the XM pitch scale - which relative note and finetune make a sample
// sound at the rate wanted, and the rate a note plays at.
#include <cmath>

#include "tools/compose/synth.h"

namespace compose {

Tuning tuning_for_c4_rate(double frames_per_second) {
    const double semitones = 12.0 * std::log2(frames_per_second / 8363.0);
    int relative = static_cast<int>(std::lround(semitones));
    int finetune = static_cast<int>(std::lround((semitones - relative) * 128.0));
    if (finetune > 63) {
        relative += 1;
        finetune -= 128;
    }
    return Tuning{static_cast<std::int8_t>(relative), static_cast<std::int8_t>(finetune)};
}

double playback_rate(int note, Tuning tuning) {
    const double n = (note - 1) + tuning.relative_note + tuning.finetune / 128.0;
    return 8363.0 * std::exp2((n - 48.0) / 12.0);
}

}  // namespace compose
