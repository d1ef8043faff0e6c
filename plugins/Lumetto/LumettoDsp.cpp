// Lumetto's oscillator, pan law, pan-range rule and parameter handling.
#include "LumettoDsp.h"

#include "EffectRounding.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;
const uint32_t kMaxPeriod = 0x1FFFFFFF;  // keeps 4 x phase inside 32 bits

using effects::RoundHalfAway;

uint32_t ToPeriod(double samples) {
  // Written as a negated comparison so that NaN also ends up as 0, the idle period.
  if (!(samples > 0.0)) return 0;
  // The limit has to come before the cast, because converting a double too large for uint32_t is
  // undefined.
  if (samples >= (double)kMaxPeriod) return kMaxPeriod;
  return (uint32_t)RoundHalfAway(samples);
}

// Rates come in threes: straight, triplet of the next longer note, dotted. The result counts 1/32
// notes: k = 3 gives 2, k = 4 gives 4 x 2/3 = 2.67, k = 5 gives 2 x 1.5 = 3.
float NoteFactor(int k) {
  if (k % 3 == 0) return std::pow(2.0f, (float)k / 3.0f);
  if (k % 3 == 1) return std::pow(2.0f, (float)(k + 2) / 3.0f) * 2.0f * 0.33333334f;
  return std::pow(2.0f, (float)(k - 2) / 3.0f) * 3.0f * 0.5f;
}

}  // namespace

LumettoDsp::LumettoDsp() : osc(), display_value(0.0f), offset_pushed(false), rate_ms_set(false) {
  effects::ClearParamGate(param_value, mLastParamValue, kLumettoNumParams);
}

bool LumettoDsp::OnParamChange(int index) {
  int v;
  if (!effects::PassesRoundingGate(param_value, mLastParamValue, kLumettoNumParams, index, &v)) return false;
  PanLfoState& o = osc;
  switch (index) {
    case kLumettoOscRate: {
      // NoteFactor / 32 is the length in bars. At 96000 samples per bar and 48000 Hz, rate 9 gives
      // 8 / 32 x 96000 = 24000 samples, or 500 ms.
      double exact = (double)(NoteFactor(v) * 0.03125f) * o.samples_per_bar;
      o.period = ToPeriod(exact);
      // WaveValue subtracts the phase from the period in unsigned arithmetic, so a phase left
      // beyond a shortened period would wrap to a huge number.
      o.phase = std::min(o.phase, o.period);
      double ms = o.sample_rate_seen > 0.0 ? exact * 1000.0 / o.sample_rate_seen : 0.0;
      // Only the figure stored for the parameter is limited; the period keeps the length worked
      // out above.
      param_value[kLumettoOscRateMs] = std::min(std::max(ms, 31.0), 64000.0);
      rate_ms_set = true;
      break;
    }
    case kLumettoOscWave: o.wave = v; break;
    case kLumettoStartPosition: {
      // Always kept, so Reset and a later tempo find it; the phase moves only with a tempo.
      float start = (float)v * 0.01f;
      if (start != o.start_position) {
        o.start_position = start;
        if (o.samples_per_bar > 0.0) o.phase = ToPeriod((double)((float)o.period * start));
      }
      break;
    }
    case kLumettoPanWidth: o.width = (float)v * 0.01f; break;
    case kLumettoPanOffset: o.offset = (float)v * 0.01f; break;
    // Decibels to a linear factor: 0 gives 1, 6 gives about 2.
    case kLumettoSidesVolAmplify: o.side_gain = std::exp(v * 0.11512925464970228); break;
    case kLumettoOscRateMs:
      o.period = ToPeriod(v * o.sample_rate_seen * 0.001);
      o.phase = std::min(o.phase, o.period);
      break;
    default: break;
  }
  // Until the first block width and offset are only stored, so the order in which they arrive
  // cannot move the offset. Reset then forces the width through here and applies the rule to both
  // together.
  if (o.started && (index == kLumettoPanWidth || index == kLumettoPanOffset)) {
    float width100 = o.width * 100.0f, offset100 = o.offset * 100.0f;
    if (100.0f - std::fabs(offset100) < std::fabs(width100)) {
      // The offset gives way so the swing stays inside the stereo field.
      float sign = o.offset > 0.0f ? 1.0f : -1.0f;
      // With width 70 and offset 50 only 50 is left on that side, so the offset becomes 30; from
      // -50 it becomes -30.
      int n = (int)RoundHalfAway((double)((100.0f - width100) * sign));
      o.offset = (float)n * 0.01f;
      param_value[kLumettoPanOffset] = std::min(std::max(n, -100), 100);
      offset_pushed = true;
      // The nesting ends by itself: once mLastParamValue holds n, the same n no longer passes the
      // gate.
      OnParamChange(kLumettoPanOffset);  // what the knob sends back: finds the rule met
    }
    // Pan covers two units from -1 to 1, hence the doubling. Width 0.7 and offset 0.3 give
    // amplitude 1.4 and base -0.4, a swing from -0.4 to 1.0.
    o.amplitude = (double)(o.width * 2.0f);
    o.base = std::min(1.0 - o.amplitude, std::max((double)o.offset - o.amplitude * 0.5, -1.0));
  }
  return true;
}

void LumettoDsp::Reset(double sample_rate) {
  PanLfoState& o = osc;
  if (!o.started) return;
  if (sample_rate != o.sample_rate_seen) {
    o.sample_rate_seen = sample_rate;
    // -1 lies outside the range of both parameters, so the gate lets their unchanged values
    // through again.
    mLastParamValue[kLumettoOscRateMs] = -1;
    OnParamChange(kLumettoOscRateMs);
    mLastParamValue[kLumettoPanWidth] = -1;
    OnParamChange(kLumettoPanWidth);
  }
  o.phase = ToPeriod((double)((float)o.period * o.start_position));
  // The product is computed in single precision and can round to just above a long period.
  o.phase = std::min(o.phase, o.period);
  // The next block starts where the oscillator starts, not where the pan was before.
  o.pan = WaveValue();
}

double LumettoDsp::WaveValue() const {
  const PanLfoState& o = osc;
  const double a = o.amplitude, b = o.base;
  // Period 0 (no tempo yet for a note rate): idle at the start of the cycle.
  const uint32_t P = o.period > 0 ? o.period : 1;
  const uint32_t f = o.period > 0 ? o.phase : 0;
  uint32_t w;
  switch (o.wave) {
    // The 1.5 shifts the sine to begin at its lowest point, base, and to peak at base + amplitude
    // half way through.
    case kLumettoWaveSine: return (std::sin((2.0 * f / P + 1.5) * kPi) + 1.0) * a * 0.5 + b;
    case kLumettoWaveTriangle:
      w = (float)f > (float)P * 0.5f ? 2u * (P - f) : 2u * f;
      return w * a / P + b;
    case kLumettoWaveSaw:
      // Rises over three quarters of the cycle and falls over the last: with P = 1200, w is 1200
      // at f = 900 and back to 600 at f = 1050.
      w = f > P * 3 * 0.25 ? 4u * (P - f) : (4u * f) / 3u;
      return w * a / P + b;
    case kLumettoWaveSawRev:
      w = (float)f > (float)P * 0.25f ? (4u * (P - f)) / 3u : 4u * f;
      return w * a / P + b;
    case kLumettoWaveSquare: return (float)f > (float)P * 0.5f ? b + a : b;
    case kLumettoWaveSineHalf: return std::sin(f * kPi / P) * a + b;
    default: return (1.0 - std::sin(f * kPi / P)) * a + b;  // kLumettoWaveSineHalf2
  }
}

void LumettoDsp::Process(double** in, double** out, int frames, double samples_per_bar, double sample_rate) {
  PanLfoState& o = osc;
  double spb = std::isfinite(samples_per_bar) && samples_per_bar > 0.0 ? samples_per_bar : 0.0;
  if (!o.started) {
    // Must be set before Reset, which otherwise returns at once. samples_per_bar stays 0 in this
    // block, so a tempo is first taken up by the next one.
    o.started = true;
    Reset(sample_rate);
    o.pan = 0.0;  // a new instance ramps in from the centre
  } else if (spb != o.samples_per_bar) {
    o.samples_per_bar = spb;
    mLastParamValue[kLumettoOscRate] = -1;
    OnParamChange(kLumettoOscRate);
  }
  const double target = WaveValue();
  display_value.store((float)target, std::memory_order_relaxed);
  o.phase += (uint32_t)std::max(frames, 0);
  // The overshoot is dropped, so a cycle lasts whole blocks: a period of 96000 with 512-frame
  // blocks restarts after 188 blocks, or 96256 samples.
  if (o.phase >= o.period) o.phase = 0;
  if (frames > 0) {
    // Spreading the change over the block reaches the target on its last sample and avoids a jump
    // in level.
    const double step = (target - o.pan) / frames;
    const double side = o.side_gain - 1.0;
    double pan = o.pan;
    for (int i = 0; i < frames; ++i) {
      pan += step;
      const double g = std::fabs(pan) * side + 1.0;
      // Both inputs are read before either output is written, because the buffers may be the same.
      const double l = in[0][i], r = in[1][i];
      out[0][i] = g * l * (1.0 - pan);
      out[1][i] = g * r * (1.0 + pan);
    }
  }
  o.pan = target;
}
