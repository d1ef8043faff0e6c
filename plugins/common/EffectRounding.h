// Rounding the effects apply to values from the host: parameter steps, tempos, delays in samples.
#pragma once

#include <algorithm>
#include <climits>

namespace effects {

// Half away from zero, saturating (NaN gives 0): tempos and rates come from the host.
inline long long RoundHalfAway(double x) {
  double r = x >= 0.0 ? x + 0.5 : x - 0.5;
  if (r != r) return 0;
  if (r >= 9.0e18) return 9000000000000000000LL;
  if (r <= -9.0e18) return -9000000000000000000LL;
  return (long long)r;
}

// A sample count that is never negative and fits an int.
inline int ClampToInt(long long x) { return (int)std::min<long long>(std::max<long long>(x, 0), INT_MAX); }

}  // namespace effects
