// Cost per stereo frame of each effect's processing beside a plain loop doing the same math
// (Wendrel: the sine LFO on the frequency with a tangent at every update, the band-pass biquad
// and the flushing of tiny samples; Caskoro: the three taps, the flushed write, the stereo mix;
// Lumetto: one sine per block and the pan ramp with the side gain). Each loop is checked to give
// the effect's output bit for bit before it is timed, so the two really do the same work.
// Effect and loop alternate within every repetition; the ratio is printed as min and median.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaskoroDsp.h"
#include "LumettoDsp.h"
#include "WendrelDsp.h"

namespace {

const int kBlock = 1024;
const double kRate = 48000, kSamplesPerBar = 96000;  // 120 beats per minute
const double kPi = 3.14159265358979323846;
const double kTiny = 1e-24;

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Different content on each side, with a noise-like part, so no path cancels out.
struct Block {
  std::vector<double> in[2], out[2];
  double* ins[2];
  double* outs[2];
  Block() {
    unsigned seed = 12345;
    for (int c = 0; c < 2; ++c) {
      in[c].resize(kBlock);
      out[c].assign(kBlock, 0.0);
      for (int i = 0; i < kBlock; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double noise = (double)(seed >> 8) / (1u << 24) - 0.5;
        in[c][i] = 0.4 * std::sin(0.013 * i * (c + 1)) + 0.2 * noise;
      }
      ins[c] = in[c].data();
      outs[c] = out[c].data();
    }
  }
};

template <class Dsp>
void Configure(Dsp& dsp, const std::vector<double>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    dsp.param_value[i] = values[i];
    dsp.OnParamChange((int)i);
  }
}

double Flush(double x) { return std::fabs(x) >= kTiny ? x : 0.0; }

// --- Wendrel ---------------------------------------------------------------------------------

// Band pass at 2000 Hz, 20 % bandwidth, the sine LFO on the frequency at "1/4", 90 % depth.
const std::vector<double> kWendrelParams = {2, 2000, 20, 80, 1, 0, 6, 90, 0};

// The per-sample algorithm written out plainly: LFO update with a tangent every update step,
// flush of the input and of the filter's past values, the biquad, the mix.
struct WendrelLoop {
  double a0 = 0, b1 = 0, b2 = 0, w1[2] = {0, 0}, w2[2] = {0, 0};
  int phase = 0, period = 0, step = 0, next = 0;
  double amplitude = 0, base = 0, k = 0;
  double wet = 0, dry = 0;
  explicit WendrelLoop(const WendrelDsp& ready) {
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
        double freq = std::min((double)(int)(v + 0.5), 0.49 * kRate);
        double t = 1.0 / std::tan(freq * kPi / kRate);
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

const std::vector<double> kCaskoroParams = {12, 2, 90, 60, 100, 50};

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

const std::vector<double> kLumettoParams = {15, 0, 25, 70, 0, 3, 2000};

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

// --- Timing ----------------------------------------------------------------------------------

struct Pair {
  const char* name;
  double goal;
  std::function<void(double**, double**, int)> effect, loop;
};

// Runs both for `blocks` blocks from the same state and input and compares every sample.
bool SameOutput(const char* name, std::function<void(double**, double**, int)> effect,
                std::function<void(double**, double**, int)> loop, int blocks) {
  Block a, b;
  for (int k = 0; k < blocks; ++k) {
    effect(a.ins, a.outs, kBlock);
    loop(b.ins, b.outs, kBlock);
    for (int c = 0; c < 2; ++c)
      if (std::memcmp(a.outs[c], b.outs[c], sizeof(double) * kBlock) != 0) {
        std::printf("%s: the plain loop's output differs from the effect's in block %d; not timed\n", name, k);
        return false;
      }
  }
  return true;
}

double TimeBlocks(const std::function<void(double**, double**, int)>& run, Block& block, int blocks) {
  double start = ThreadSeconds();
  for (int k = 0; k < blocks; ++k) run(block.ins, block.outs, kBlock);
  return (ThreadSeconds() - start) / ((double)blocks * kBlock) * 1e9;  // ns per frame
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--quick")) quick = true;
  const int repetitions = quick ? 5 : 9;
  const int blocks = quick ? 3000 : 12000;

  // Each side gets its own instance for the check and another for the timing, so both start
  // from the same ready state.
  auto make_wendrel = [] {
    auto dsp = std::make_shared<WendrelDsp>();
    Configure(*dsp, kWendrelParams);
    return dsp;
  };
  auto make_caskoro = [] {
    auto dsp = std::make_shared<CaskoroDsp>();
    Configure(*dsp, kCaskoroParams);
    Block warm;
    dsp->Process(warm.ins, warm.outs, 0, kSamplesPerBar, kRate);  // builds the line
    return dsp;
  };
  auto make_lumetto = [] {
    auto dsp = std::make_shared<LumettoDsp>();
    Configure(*dsp, kLumettoParams);
    Block warm;
    dsp->Process(warm.ins, warm.outs, 0, kSamplesPerBar, kRate);  // started, first rate
    dsp->Process(warm.ins, warm.outs, 0, kSamplesPerBar, kRate);  // the tempo's rate
    return dsp;
  };
  // Wendrel's first block takes the tempo: prepare it the same way before the loop copies it.
  auto ready_wendrel = [&] {
    auto dsp = make_wendrel();
    Block warm;
    dsp->Process(warm.ins, warm.outs, 0, kSamplesPerBar, kRate);
    return dsp;
  };

  std::vector<Pair> pairs;
  {
    auto check = ready_wendrel();
    auto loop = std::make_shared<WendrelLoop>(*check);
    if (!SameOutput("Wendrel", [check](double** i, double** o, int n) { check->Process(i, o, n, kSamplesPerBar, kRate); },
                    [loop](double** i, double** o, int n) { loop->Process(i, o, n); }, 200))
      return 1;
    auto dsp = ready_wendrel();
    auto timed = std::make_shared<WendrelLoop>(*dsp);
    pairs.push_back({"Wendrel", 1.3, [dsp](double** i, double** o, int n) { dsp->Process(i, o, n, kSamplesPerBar, kRate); },
                     [timed](double** i, double** o, int n) { timed->Process(i, o, n); }});
  }
  {
    auto check = make_caskoro();
    auto loop = std::make_shared<CaskoroLoop>(*check);
    if (!SameOutput("Caskoro", [check](double** i, double** o, int n) { check->Process(i, o, n, kSamplesPerBar, kRate); },
                    [loop](double** i, double** o, int n) { loop->Process(i, o, n); }, 200))
      return 1;
    auto dsp = make_caskoro();
    auto timed = std::make_shared<CaskoroLoop>(*dsp);
    pairs.push_back({"Caskoro", 1.2, [dsp](double** i, double** o, int n) { dsp->Process(i, o, n, kSamplesPerBar, kRate); },
                     [timed](double** i, double** o, int n) { timed->Process(i, o, n); }});
  }
  {
    auto check = make_lumetto();
    auto loop = std::make_shared<LumettoLoop>(*check);
    if (!SameOutput("Lumetto", [check](double** i, double** o, int n) { check->Process(i, o, n, kSamplesPerBar, kRate); },
                    [loop](double** i, double** o, int n) { loop->Process(i, o, n); }, 200))
      return 1;
    auto dsp = make_lumetto();
    auto timed = std::make_shared<LumettoLoop>(*dsp);
    pairs.push_back({"Lumetto", 1.1, [dsp](double** i, double** o, int n) { dsp->Process(i, o, n, kSamplesPerBar, kRate); },
                     [timed](double** i, double** o, int n) { timed->Process(i, o, n); }});
  }
  std::printf("plain loops give the effects' output bit for bit (200 blocks each)\n");
  std::printf("%d repetitions of %d blocks of %d frames, 48000 Hz, 120 BPM; thread CPU time\n\n", repetitions, blocks,
              kBlock);

  Block block;
  // A whole line's worth first, so Caskoro's line (and the loop's) is in memory before timing.
  for (Pair& p : pairs) {
    TimeBlocks(p.effect, block, 2000);
    TimeBlocks(p.loop, block, 2000);
  }
  std::printf("%-8s %12s %12s %10s %10s %7s\n", "effect", "ns/frame", "loop ns/fr", "ratio min", "ratio med", "goal");
  std::vector<std::string> goals;
  for (Pair& p : pairs) {
    std::vector<double> effect_ns, loop_ns, ratios;
    for (int r = 0; r < repetitions; ++r) {
      double e, l;
      if (r % 2) {
        l = TimeBlocks(p.loop, block, blocks);
        e = TimeBlocks(p.effect, block, blocks);
      } else {
        e = TimeBlocks(p.effect, block, blocks);
        l = TimeBlocks(p.loop, block, blocks);
      }
      effect_ns.push_back(e);
      loop_ns.push_back(l);
      ratios.push_back(e / l);
    }
    double lo = *std::min_element(ratios.begin(), ratios.end()), med = Median(ratios);
    std::printf("%-8s %12.2f %12.2f %9.2fx %9.2fx %6.1fx\n", p.name, Median(effect_ns), Median(loop_ns), lo, med, p.goal);
    char line[256];
    std::snprintf(line, sizeof(line), "GOAL\t%s vs its plain loop\t%.2fx median (min %.2fx)\t<= %.1fx\t%s", p.name, med,
                  lo, p.goal, med <= p.goal ? "met" : "missed");
    goals.push_back(line);
  }
  std::printf("\n");
  for (const std::string& g : goals) std::printf("%s\n", g.c_str());
  return 0;
}
