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

#include "BenchClock.h"
#include "CaskoroDsp.h"
#include "EffectReferenceLoops.h"
#include "LumettoDsp.h"
#include "WendrelDsp.h"

namespace {

using reference_loops::CaskoroLoop;
using reference_loops::LumettoLoop;
using reference_loops::WendrelLoop;

const int kBlock = 1024;
const double kRate = 48000, kSamplesPerBar = 96000;  // 120 beats per minute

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

// Band pass at 2000 Hz, 20 % bandwidth, the sine LFO on the frequency at "1/4", 90 % depth.
const std::vector<double> kWendrelParams = {2, 2000, 20, 80, 1, 0, 6, 90, 0};
const std::vector<double> kCaskoroParams = {12, 2, 90, 60, 100, 50};
const std::vector<double> kLumettoParams = {15, 0, 25, 70, 0, 3, 2000};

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
    auto loop = std::make_shared<WendrelLoop>(*check, kRate);
    if (!SameOutput("Wendrel", [check](double** i, double** o, int n) { check->Process(i, o, n, kSamplesPerBar, kRate); },
                    [loop](double** i, double** o, int n) { loop->Process(i, o, n); }, 200))
      return 1;
    auto dsp = ready_wendrel();
    auto timed = std::make_shared<WendrelLoop>(*dsp, kRate);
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
