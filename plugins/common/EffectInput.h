// What the effects take as an input sample: a non-finite or absurdly loud sample (from a
// misbehaving plug-in before them) is heard as silence, so it never enters a filter state or a
// delay line, where it would keep sounding, or keep the effect silent, long after it passed.
#pragma once

#include <cmath>

namespace effects {

// 120 dB above full scale: far beyond anything our effects or a sane chain make, and far below
// where the filters' and the delay's arithmetic could overflow.
const double kLoudestInput = 1e6;

// The sample itself, or 0 when it is NaN, infinite or louder than kLoudestInput.
inline double AudibleOrSilence(double x) { return std::fabs(x) <= kLoudestInput ? x : 0.0; }

}  // namespace effects
