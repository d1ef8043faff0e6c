// Plain per-sample loops doing each effect's math for one ready state: no splitting into runs,
// no precomputed tables. The benchmark times the effects against them and the tests hold the
// effects to their output bit for bit, so neither can drift from the other.
// Wendrel: the LFO on the frequency with a tangent at every update, the biquad and the flushing
// of tiny samples; Caskoro: the three taps, the flushed write, the stereo mix; Lumetto: one sine
// per block and the pan ramp with the side gain.
#ifndef SONOREL_EFFECT_REFERENCE_LOOPS_H
#define SONOREL_EFFECT_REFERENCE_LOOPS_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "CaskoroDsp.h"
#include "LumettoDsp.h"
#include "WendrelDsp.h"

namespace reference_loops {

const double kPi = 3.14159265358979323846;
const double kTiny = 1e-24;

inline double Flush(double x) { return std::fabs(x) >= kTiny ? x : 0.0; }

// --- Wendrel ---------------------------------------------------------------------------------

// Band pass with the sine LFO on the frequency, written out plainly: LFO update with a tangent every update step,
// flush of the input and of the filter's past values, the biquad, the mix.
struct WendrelLoop {
  double a0 = 0, b1 = 0, b2 = 0, w1[2] = {0, 0}, w2[2] = {0, 0};
  int phase = 0, period = 0, step = 0, next = 0;
  double amplitude = 0, base = 0, k = 0;
  double wet = 0, dry = 0;
  double rate;
  WendrelLoop(const WendrelDsp& ready, double sampleRate) : rate(sampleRate) {
    period = ready.lfo.period, step = ready.lfo.update_step, phase = ready.lfo.phase, next = ready.lfo.next_update;
    amplitude = ready.lfo.amplitude, base = ready.lfo.base;
    k = (double)(ready.filter.base_bandwidth * 12.0f);
    wet = ready.filter.mix, dry = ready.filter.dry;
  }
  // State in locals for the block, as any plain loop would keep it.
  void Process(double** in, double** out, int n) {
    double ca0 = a0, cb1 = b1, cb2 = b2;
    double l1 = w1[0], l2 = w2[0], r1 = w1[1], r2 = w2[1];
    int ph = phase, nx = next;
    const int per = period, st = step;
    const double amp = amplitude, bas = base, kk = k, wt = wet, dr = dry;
    double* in0 = in[0];
    double* in1 = in[1];
    double* out0 = out[0];
    double* out1 = out[1];
    for (int i = 0; i < n; ++i) {
      if (i == nx) {
        double v = bas + (std::sin((2.0 * ph / per + 1.5) * kPi) + 1.0) * amp * 0.5;
        double freq = std::min((double)(int)(v + 0.5), 0.49 * rate);
        double t = 1.0 / std::tan(freq * kPi / rate);
        double c = 1.0 / ((kk + t) * t + 1.0);
        ca0 = kk * t * c;
        cb1 = (1.0 - t * t) * 2.0 * c;
        cb2 = ((t - kk) * t + 1.0) * c;
        ph += st;
        if (ph >= per) ph = 0;
        nx += st;
      }
      double x = in0[i];
      if (!(std::fabs(x) >= kTiny)) in0[i] = x = 0.0;
      l1 = Flush(l1), l2 = Flush(l2);
      double w = x * ca0 - (cb1 * l1 + cb2 * l2);
      out0[i] = (w - l2) * wt + dr * x;
      l2 = l1, l1 = w;
      x = in1[i];
      if (!(std::fabs(x) >= kTiny)) in1[i] = x = 0.0;
      r1 = Flush(r1), r2 = Flush(r2);
      w = x * ca0 - (cb1 * r1 + cb2 * r2);
      out1[i] = (w - r2) * wt + dr * x;
      r2 = r1, r1 = w;
    }
    a0 = ca0, b1 = cb1, b2 = cb2;
    phase = ph, next = nx - n;
    w1[0] = l1, w2[0] = l2, w1[1] = r1, w2[1] = r2;
  }
};

// --- Caskoro ---------------------------------------------------------------------------------


// A plain mono line of the same length, the same three taps, the flushed write and the mix.
struct CaskoroLoop {
  std::vector<double> line;
  int len, d, d2, fb_tap, w = 0;
  double pan, other, fb, wet, dry;
  explicit CaskoroLoop(const CaskoroDsp& ready)
      : line(ready.line.length, 0.0), len(ready.line.length), d(ready.line.delay), d2(ready.line.second_delay),
        fb_tap(2 * ready.line.delay) {
    pan = ready.line.pan, other = 1.0f - ready.line.pan, fb = ready.line.feedback;
    wet = ready.line.wet, dry = ready.line.dry;
  }
  void Process(double** in, double** out, int n) {
    double* const buf = line.data();
    const int l = len, t2 = d2, t1 = d, tf = fb_tap;
    const double p = pan, o = other, f_ = fb, wt = wet, dr = dry;
    const double* in0 = in[0];
    const double* in1 = in[1];
    double* out0 = out[0];
    double* out1 = out[1];
    int wi = w;
    for (int i = 0; i < n; ++i) {
      int r = wi - t2;
      double g = buf[r < 0 ? r + l : r];
      r = wi - t1;
      double h = buf[r < 0 ? r + l : r];
      r = wi - tf;
      double f = buf[r < 0 ? r + l : r];
      const double x0 = in0[i], x1 = in1[i];
      buf[wi] = Flush((x1 + x0) * 0.5 + f_ * f);
      wi = wi + 1 >= l ? 0 : wi + 1;
      out0[i] = p * g * wt + dr * x0 + o * h * wt;
      out1[i] = o * g * wt + dr * x1 + p * h * wt;
    }
    w = wi;
  }
};

// --- Lumetto ---------------------------------------------------------------------------------


// One sine per block for the target, then the ramp with the side gain law.
struct LumettoLoop {
  unsigned period, phase;
  double amplitude, base, side, pan;
  explicit LumettoLoop(const LumettoDsp& ready) {
    period = ready.osc.period, phase = ready.osc.phase, amplitude = ready.osc.amplitude, base = ready.osc.base;
    side = ready.osc.side_gain - 1.0, pan = ready.osc.pan;
  }
  void Process(double** in, double** out, int n) {
    double target = (std::sin((2.0 * phase / period + 1.5) * kPi) + 1.0) * amplitude * 0.5 + base;
    phase += (unsigned)n;
    if (phase >= period) phase = 0;
    const double step = (target - pan) / n, sd = side;
    const double* in0 = in[0];
    const double* in1 = in[1];
    double* out0 = out[0];
    double* out1 = out[1];
    double p = pan;
    for (int i = 0; i < n; ++i) {
      p += step;
      double g = std::fabs(p) * sd + 1.0;
      out0[i] = g * in0[i] * (1.0 - p);
      out1[i] = g * in1[i] * (1.0 + p);
    }
    pan = target;
  }
};

}  // namespace reference_loops

#endif  // SONOREL_EFFECT_REFERENCE_LOOPS_H
