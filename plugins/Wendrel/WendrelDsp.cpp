// Wendrel's filter, LFO and parameter handling.
#include "WendrelDsp.h"

#include "EffectInput.h"
#include "EffectRounding.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

const double kPi = 3.14159265358979323846;
const float kThird = 0.33333334f;  // nearest single to 1/3, as the rate table is built with
const double kTiny = 1e-24;        // below this a sample is flushed, so no denormals reach the filter

using effects::ClampToInt;
using effects::RoundHalfAway;

double Flush(double x) { return std::fabs(x) >= kTiny ? x : 0.0; }

// False for samples the filter takes as silence: tiny ones (no denormals) and bad ones
// (non-finite or beyond effects::kLoudestInput), which would otherwise stay in its state.
bool Audible(double x) {
  const double size = std::fabs(x);
  return size >= kTiny && size <= effects::kLoudestInput;
}

}  // namespace

WendrelDsp::WendrelDsp() {
  std::memset(&filter, 0, sizeof(filter));
  std::memset(&lfo, 0, sizeof(lfo));
  effects::ClearParamGate(param_value, mLastParamValue, kWendrelNumParams);
}

bool WendrelDsp::OnParamChange(int index) {
  int e;
  if (!effects::PassesRoundingGate(param_value, mLastParamValue, kWendrelNumParams, index, &e)) return false;
  SetParam(index, e);
  return true;
}

void WendrelDsp::UpdateFilterCoefficients() {
  BiquadState& f = filter;
  if (!(f.applied_sample_rate > 0.0)) return;  // no rate yet: the first Reset computes them
  // Kept below 0.49 x rate: at or above Nyquist the tangent turns negative and the filter blows up.
  double freq = std::min((double)f.freq, 0.49 * f.applied_sample_rate);
  double k = (double)(f.bandwidth * 12.0f);
  double t = 1.0 / std::tan(freq * kPi / f.applied_sample_rate);
  double c = 1.0 / ((k + t) * t + 1.0);
  f.a0 = f.type == kWendrelBandPass ? k * t * c : c;
  f.b1 = (1.0 - t * t) * 2.0 * c;
  f.b2 = ((t - k) * t + 1.0) * c;
}

void WendrelDsp::DeriveRate(int rate) {
  float factor;
  if (rate % 3 == 0)
    factor = std::pow(2.0f, (float)rate * kThird);
  else if (rate % 3 == 1)
    factor = std::pow(2.0f, (float)(rate + 2) * kThird) * 2.0f * kThird;
  else
    factor = std::pow(2.0f, (float)(rate - 2) * kThird) * 3.0f * 0.5f;
  factor *= 0.0625f;
  double s = lfo.samples_per_bar;
  if (!(s > 0.0) || !std::isfinite(s)) s = 0.0;
  lfo.period = ClampToInt(RoundHalfAway((double)factor * s));
  lfo.update_step = ClampToInt(RoundHalfAway(s * 0.0625 * 0.01));
  if (lfo.period <= 0 || lfo.update_step <= 0) {
    // Idle LFO (no tempo): back at the parameter values. A filter state built for another
    // frequency would ring loudly through the new coefficients, so it starts afresh.
    bool moved = filter.freq != filter.base_freq || filter.bandwidth != filter.base_bandwidth;
    RestoreBaseValues();
    if (moved)
      for (int ch = 0; ch < 2; ++ch) filter.w[ch] = filter.w1[ch] = filter.w2[ch] = 0.0;
  }
}

void WendrelDsp::RestoreBaseValues() {
  filter.freq = filter.base_freq;
  filter.bandwidth = filter.base_bandwidth;
  filter.mix = filter.base_mix;
  filter.dry = 1.0f - filter.base_mix;
  UpdateFilterCoefficients();
}

void WendrelDsp::UpdateLfoRange() {
  double a;
  switch (lfo.target) {
    case kWendrelTargetFreq:
      a = (double)(lfo.depth * 19980.0f);
      lfo.amplitude = a;
      lfo.base = std::min(std::max(filter.base_freq - a / 2.0, 20.0), 20000.0 - a);
      display.lo = 20.0;
      display.hi = 20000.0;
      break;
    case kWendrelTargetBandwidth:
      a = (double)(lfo.depth * 0.99f);
      lfo.amplitude = a;
      lfo.base = std::min(std::max((double)filter.base_bandwidth - a / 2.0, (double)0.01f), 1.0 - a);
      display.lo = (double)0.01f;
      display.hi = 1.0;
      break;
    case kWendrelTargetMix:
      a = (double)lfo.depth;
      lfo.amplitude = a;
      lfo.base = std::min(std::max((double)filter.base_mix - a / 2.0, 0.0), 1.0 - a);
      display.lo = 0.0;
      display.hi = 1.0;
      break;
    default:
      break;
  }
}

void WendrelDsp::SetParam(int index, int e) {
  float frac = (float)e * 0.01f;
  switch (index) {
    case kWendrelFilterType:
      if (e != filter.type) {
        for (int ch = 0; ch < 2; ++ch) filter.w[ch] = filter.w1[ch] = filter.w2[ch] = 0.0;
      }
      filter.type = e;
      if (lfo.target > kWendrelTargetNone) lfo.next_update = 0;
      UpdateFilterCoefficients();
      break;
    case kWendrelFilterFreq:
      filter.base_freq = filter.freq = e;
      if (lfo.target == kWendrelTargetFreq) lfo.next_update = 0;
      UpdateFilterCoefficients();
      break;
    case kWendrelFilterBandwidth:
      filter.base_bandwidth = filter.bandwidth = frac;
      if (lfo.target == kWendrelTargetBandwidth) lfo.next_update = 0;
      UpdateFilterCoefficients();
      break;
    case kWendrelFilterMix:
      filter.base_mix = filter.mix = frac;
      filter.dry = 1.0f - frac;
      if (lfo.target == kWendrelTargetMix) lfo.next_update = 0;
      break;
    case kWendrelLfoTarget:
      lfo.target = e;
      display.visible = e >= kWendrelTargetFreq;
      RestoreBaseValues();
      lfo.phase = 0;
      lfo.next_update = 0;
      break;
    case kWendrelLfoWave:
      lfo.wave = e;
      lfo.phase = 0;
      lfo.next_update = 0;
      break;
    case kWendrelLfoRate:
      DeriveRate(e);
      lfo.phase = 0;
      lfo.next_update = 0;
      break;
    case kWendrelLfoDepth:
      lfo.depth = frac;
      break;
    case kWendrelLfoReset:
      if (e == 1 && lfo.reset_latch == 0) {
        lfo.phase = 0;
        lfo.next_update = 0;
        lfo.reset_latch = 1;
      } else if (e == 0) {
        lfo.reset_latch = 0;
      }
      break;
    default:
      return;
  }
  if (lfo.started) UpdateLfoRange();
}

void WendrelDsp::Reset(double sample_rate) {
  if (sample_rate != filter.applied_sample_rate) {
    filter.applied_sample_rate = sample_rate;
    UpdateFilterCoefficients();
  }
  for (int ch = 0; ch < 2; ++ch) filter.w[ch] = filter.w1[ch] = filter.w2[ch] = 0.0;
  lfo.phase = 0;
  lfo.next_update = 0;
}

double WendrelDsp::LfoValue() const {
  // Phase and period are whole samples, exact as doubles; the halving steps of the saw shapes
  // stay integer divisions.
  const long long p = lfo.phase, P = lfo.period;
  const double pd = (double)p, Pd = (double)P;
  const double a = lfo.amplitude;
  double v;
  switch (lfo.wave) {
    case kWendrelWaveSine:
      v = (std::sin((2.0 * pd / Pd + 1.5) * kPi) + 1.0) * a * 0.5;
      break;
    case kWendrelWaveTriangle:
      v = (float)p > (float)P * 0.5f ? (double)(2 * (P - p)) * a / Pd : (double)(2 * p) * a / Pd;
      break;
    case kWendrelWaveSaw:
      v = pd > (double)(P * 2) * (1.0 / 3.0) ? (double)(3 * (P - p)) * a / Pd : (double)((3 * p) / 2) * a / Pd;
      break;
    case kWendrelWaveSawRev:
      v = (float)p > (float)P * kThird ? (double)((3 * (P - p)) / 2) * a / Pd : (double)(3 * p) * a / Pd;
      break;
    case kWendrelWaveSineHalf:
      v = std::sin(pd * kPi / Pd) * a;
      break;
    default:  // kWendrelWaveSineHalf2
      v = (1.0 - std::sin(pd * kPi / Pd)) * a;
      break;
  }
  return lfo.base + v;
}

namespace {

// Runs the filter over frames [begin, end) of one LFO step with the state in locals: the
// outputs are written through pointers that may alias anything, so state kept in members would
// be reloaded after every store. One loop per filter type, chosen outside it.
template <WendrelFilterType kType>
void FilterSpan(BiquadState& f, double** in, double** out, int begin, int end) {
  const double a0 = f.a0, b1 = f.b1, b2 = f.b2;
  const double wet = f.mix, dry = f.dry;
  double* const in0 = in[0];
  double* const in1 = in[1];
  double* const out0 = out[0];
  double* const out1 = out[1];
  // w2 is always the w1 flushed one sample earlier, so after these only w1 needs the test.
  double l1 = Flush(f.w1[0]), l2 = Flush(f.w2[0]), lw = f.w[0];
  double r1 = Flush(f.w1[1]), r2 = Flush(f.w2[1]), rw = f.w[1];
  for (int i = begin; i < end; ++i) {
    double x = in0[i];
    if (!Audible(x)) {
      in0[i] = 0.0;
      x = 0.0;
    }
    l1 = Flush(l1);
    lw = x * a0 - (b1 * l1 + b2 * l2);
    if (kType == kWendrelLowPass)
      out0[i] = (l1 + lw + l1 + l2) * wet + dry * x;
    else if (kType == kWendrelHighPass)
      out0[i] = (x - lw - l1 - l1 - l2) * wet + dry * x;  // high pass = input minus low pass
    else
      out0[i] = (lw - l2) * wet + dry * x;

    x = in1[i];
    if (!Audible(x)) {
      in1[i] = 0.0;
      x = 0.0;
    }
    r1 = Flush(r1);
    rw = x * a0 - (b1 * r1 + b2 * r2);
    if (kType == kWendrelLowPass)
      out1[i] = (r1 + rw + r1 + r2) * wet + dry * x;
    else if (kType == kWendrelHighPass)
      out1[i] = (x - rw - r1 - r1 - r2) * wet + dry * x;
    else
      out1[i] = (rw - r2) * wet + dry * x;

    l2 = l1;
    l1 = lw;
    r2 = r1;
    r1 = rw;
  }
  f.w[0] = lw, f.w1[0] = l1, f.w2[0] = l2;
  f.w[1] = rw, f.w1[1] = r1, f.w2[1] = r2;
}

}  // namespace

void WendrelDsp::ApplyLfoUpdate() {
  BiquadState& f = filter;
  if (lfo.target > kWendrelTargetNone) {
    double v = LfoValue();
    if (lfo.target == kWendrelTargetFreq) {
      f.freq = (int)RoundHalfAway(v);
      UpdateFilterCoefficients();
    } else if (lfo.target == kWendrelTargetBandwidth) {
      f.bandwidth = (float)v;
      UpdateFilterCoefficients();
    } else {
      f.mix = (float)v;
      f.dry = 1.0f - f.mix;
    }
    lfo.last_value = (float)v;
    lfo.phase += lfo.update_step;
    if (lfo.phase >= lfo.period) lfo.phase = 0;
  }
  lfo.next_update += lfo.update_step;
}

void WendrelDsp::Process(double** in, double** out, int frames, double samples_per_bar, double sample_rate) {
  double s = std::isfinite(samples_per_bar) && samples_per_bar > 0.0 ? samples_per_bar : 0.0;
  if (!lfo.started) {
    lfo.started = true;
    Reset(sample_rate);
  }
  if (s != lfo.samples_per_bar) {
    lfo.samples_per_bar = s;
    mLastParamValue[kWendrelLfoRate] = -101;  // no rate has this value: the re-derivation always runs
    OnParamChange(kWendrelLfoRate);      // new period, LFO restart, new range
  }
  const bool lfo_running = lfo.period > 0 && lfo.update_step > 0;
  // The block is split at every LFO update; each piece runs with fixed coefficients.
  for (int i = 0; i < frames;) {
    if (lfo_running && i == lfo.next_update) ApplyLfoUpdate();
    int end = frames;
    if (lfo_running && lfo.next_update > i && lfo.next_update < frames) end = lfo.next_update;
    switch (filter.type) {
      case kWendrelLowPass: FilterSpan<kWendrelLowPass>(filter, in, out, i, end); break;
      case kWendrelHighPass: FilterSpan<kWendrelHighPass>(filter, in, out, i, end); break;
      default: FilterSpan<kWendrelBandPass>(filter, in, out, i, end); break;
    }
    i = end;
  }
  if (lfo_running) lfo.next_update -= frames;
  display.value = lfo.last_value;
}
