// Caskoro's delay line, taps, crossfade and parameter handling.
#include "CaskoroDsp.h"

#include "EffectRounding.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const double kThird = 0.3333333333333333;
const double kTiny = 1e-24;  // recirculated samples below this are flushed: no denormal tails

using effects::ClampToInt;
using effects::RoundHalfAway;

}  // namespace

float NoteLengthFactor(int note, double base) {
  double f;
  if (note % 3 == 0)
    f = std::pow(2.0, note * kThird);
  else if (note % 3 == 1)
    f = std::pow(2.0, (note + 2) * kThird) * 2.0 * kThird;
  else
    f = std::pow(2.0, (note - 2) * kThird) * 3.0 * 0.5;
  return (float)(f * base);
}

CaskoroDsp::CaskoroDsp() {
  std::memset(&line, 0, sizeof(line));
  for (int i = 0; i < kCaskoroNumParams; ++i) {
    param_value[i] = 0.0;
    last_value[i] = kNeverDelivered;
  }
}

CaskoroDsp::~CaskoroDsp() { std::free(line.buffer); }

bool CaskoroDsp::OnParamChange(int index) {
  if (index < 0 || index >= kCaskoroNumParams) return false;
  int e = (int)RoundHalfAway(param_value[index]);
  if (e == last_value[index]) return false;
  last_value[index] = e;
  SetParam(index, e);
  return true;
}

void CaskoroDsp::UpdateSecondTap() {
  CaskoroDelayLine& l = line;
  l.crossfade_counter = 0;
  l.crossfade_active = true;
  const double d = l.delay;
  switch (l.ping_pong) {
    case 0: l.second_delay = ClampToInt(RoundHalfAway(d * 4 * kThird)); break;
    case 1: l.second_delay = ClampToInt(RoundHalfAway(d * 3 * 0.5)); break;
    case 3: l.second_delay = ClampToInt(RoundHalfAway(d * 2.333333333333333)); break;
    case 4: l.second_delay = ClampToInt(RoundHalfAway(d * 2.5)); break;
    default: l.second_delay = ClampToInt(2LL * l.delay); break;
  }
  // Only a capped line is too short for its taps; keep every read inside it.
  if (l.length > 0) l.second_delay = std::min(l.second_delay, l.length - 1);
}

void CaskoroDsp::SetParam(int index, int e) {
  float frac = (float)e * 0.01f;
  switch (index) {
    case kCaskoroDelayRate: {
      double s = line.samples_per_bar;
      line.delay = ClampToInt(RoundHalfAway((double)NoteLengthFactor(e, 1.0 / 64.0) * s));
      // The feedback tap sits at twice the delay: keep that inside the line and inside an int.
      line.delay = std::min(line.delay, line.length > 0 ? (line.length - 1) / 2 : INT_MAX / 4);
      UpdateSecondTap();
      break;
    }
    case kCaskoroPingPong:
      line.ping_pong = e;
      UpdateSecondTap();
      break;
    case kCaskoroPanWidth: line.pan = (frac + 1.0f) * 0.5f; break;
    case kCaskoroFeedback: line.feedback = frac; break;
    case kCaskoroDryMix: line.dry = frac; break;
    case kCaskoroWetMix: line.wet = frac; break;
    default: break;
  }
}

void CaskoroDsp::Reset(double sample_rate) {
  if (!line.started) return;
  if (sample_rate != line.applied_sample_rate) {
    line.applied_sample_rate = sample_rate;
    line.crossfade_length = std::max(1, ClampToInt(RoundHalfAway(sample_rate * 0.1)));
    line.crossfade_active = false;
  }
}

// Sizes the line for 20 bars. The buffer is reused when it is large enough; when memory
// cannot be had the line stays without length and the wet path is silent.
void CaskoroDsp::BuildLine(double samples_per_bar) {
  long long want = RoundHalfAway(samples_per_bar * 20.0);
  if (want < 0) want = 0;
  if (want > kMaxLineSamples) want = kMaxLineSamples;
  size_t needed = (size_t)std::max(want + 9, 1LL);
  if (needed > line.capacity) {
    std::free(line.buffer);
    line.buffer = (double*)std::calloc(needed, sizeof(double));
    line.capacity = line.buffer ? needed : 0;
  } else {
    std::memset(line.buffer, 0, needed * sizeof(double));
  }
  line.length = line.buffer ? (int)want : 0;
}

void CaskoroDsp::Process(double** in, double** out, int frames, double samples_per_bar, double sample_rate) {
  CaskoroDelayLine& l = line;
  double s = std::isfinite(samples_per_bar) && samples_per_bar > 0.0 ? samples_per_bar : 0.0;
  int feedback_tap = 2 * l.delay, prev_feedback_tap = 2 * l.prev_delay;
  if (!l.started) {
    l.started = true;
    Reset(sample_rate);
  }
  if (s != l.samples_per_bar) {
    l.samples_per_bar = s;
    BuildLine(s);
    last_value[kCaskoroDelayRate] = -1;  // the re-derivation always runs
    l.write_index = 0;
    l.crossfade_active = false;
    OnParamChange(kCaskoroDelayRate);
    l.prev_second_delay = l.second_delay;
    l.prev_delay = l.delay;
    feedback_tap = 2 * l.delay;
    prev_feedback_tap = 2 * l.prev_delay;
  }
  const double pan = l.pan, other = 1.0f - l.pan, wet = l.wet, dry = l.dry, fb = l.feedback;
  const int len = l.length;
  if (len <= 0) {
    // No line: the one-slot loop it would run boosts low frequencies, so only the dry path plays.
    for (int i = 0; i < frames; ++i) {
      double x0 = in[0][i], x1 = in[1][i];
      out[0][i] = dry * x0;
      out[1][i] = dry * x1;
    }
    return;
  }
  double* buf = l.buffer;
  auto tap = [buf, len](int w, int k) {
    int r = w - k;
    return buf[r < 0 ? r + len : r];
  };
  for (int i = 0; i < frames; ++i) {
    const int w = l.write_index;
    double g = tap(w, l.second_delay);
    double h = tap(w, l.delay);
    double f = tap(w, feedback_tap);
    if (l.crossfade_active) {
      l.crossfade_counter += 1;
      double t = (float)l.crossfade_counter / (float)l.crossfade_length;
      double og = tap(w, l.prev_second_delay);
      double oh = tap(w, l.prev_delay);
      double of = tap(w, prev_feedback_tap);
      g = (g - og) * t + og;
      h = (h - oh) * t + oh;
      f = (f - of) * t + of;
      if (l.crossfade_counter >= l.crossfade_length) {
        l.crossfade_active = false;
        l.prev_second_delay = l.second_delay;
        l.prev_delay = l.delay;
      }
    }
    const double x0 = in[0][i], x1 = in[1][i];
    double v = (x1 + x0) * 0.5 + fb * f;
    buf[w] = std::fabs(v) >= kTiny ? v : 0.0;
    l.write_index = w + 1 >= len ? 0 : w + 1;
    out[0][i] = pan * g * wet + dry * x0 + other * h * wet;
    out[1][i] = other * g * wet + dry * x1 + pan * h * wet;
  }
}
