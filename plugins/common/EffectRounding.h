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

// Sentinel of a parameter never delivered to a processing core; no parameter can take it, so
// the first delivery of each index always passes the gate below.
constexpr int kNeverDelivered = (int)0x9B9B9B9B;

// A core's parameters before any delivery: values 0, none acted on.
inline void ClearParamGate(double* param_value, int* last_acted, int count) {
  for (int i = 0; i < count; ++i) {
    param_value[i] = 0.0;
    last_acted[i] = kNeverDelivered;
  }
}

// The gate of the processing cores' parameter hook: a core acts on a delivery only when the
// value, rounded half away from zero, differs from the last one it acted on. True for such a
// delivery (the rounded value is then kept in last_acted[index] and put in *rounded); false
// for an unchanged value or an index outside 0..count-1.
inline bool PassesRoundingGate(const double* param_value, int* last_acted, int count, int index, int* rounded) {
  if (index < 0 || index >= count) return false;
  const int value = (int)RoundHalfAway(param_value[index]);
  if (value == last_acted[index]) return false;
  last_acted[index] = value;
  *rounded = value;
  return true;
}

}  // namespace effects
