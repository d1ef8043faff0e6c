// The three processing cores held to their output bit for bit, two ways: live against the plain
// per-sample loops the benchmark times them by, and over runs that cross their inner splits (LFO
// steps, crossfades, a new line's first wrap, tempo changes, odd block sizes, in-place buffers)
// against fingerprints of the output recorded when the faster processing replaced the per-sample
// code, for the settings the plain loops do not cover.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CaskoroDsp.h"
#include "EffectReferenceLoops.h"
#include "LumettoDsp.h"
#include "WendrelDsp.h"

namespace {

// One step of a run: set some parameters, then process `frames` at a tempo.
struct Step {
  int frames;
  double samples_per_bar;      // 0: no tempo from the host
  std::vector<double> params;  // the whole parameter list, or empty to keep the values
};

struct EffectRun {
  const char* name;
  bool in_place;
  std::vector<Step> steps;
  uint64_t hash;  // of the outputs (and Wendrel's inputs, which it writes back) as first recorded
};

// Stereo test signal: different on each side, noise-like, with tiny samples the effects flush.
double Signal(int c, long long i) {
  if (i % 997 == 13) return 1e-30;
  unsigned seed = (unsigned)(i * 2654435761u) ^ (c ? 0x9E3779B9u : 0u);
  seed ^= seed >> 15, seed *= 2246822519u, seed ^= seed >> 13;
  return 0.5 * std::sin(0.0031 * (double)i * (c + 1)) + 0.25 * ((double)(seed >> 8) / (1u << 24) - 0.5);
}

void Mix(uint64_t& h, const double* data, int n) {
  const unsigned char* bytes = (const unsigned char*)data;
  for (size_t k = 0; k < sizeof(double) * (size_t)n; ++k) h = (h ^ bytes[k]) * 1099511628211ull;
}

template <class Dsp>
uint64_t HashRun(const EffectRun& run) {
  Dsp dsp;
  uint64_t h = 14695981039346656037ull;
  long long at = 0;
  for (const Step& step : run.steps) {
    for (size_t p = 0; p < step.params.size(); ++p) {
      dsp.param_value[p] = step.params[p];
      dsp.OnParamChange((int)p);
    }
    std::vector<double> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
      in[c].resize(step.frames + 1);
      out[c].assign(step.frames + 1, 0.0);
      for (int i = 0; i < step.frames; ++i) in[c][i] = Signal(c, at + i);
    }
    double* ins[2] = {in[0].data(), in[1].data()};
    double* outs[2] = {out[0].data(), out[1].data()};
    dsp.Process(ins, run.in_place ? ins : outs, step.frames, step.samples_per_bar, 48000.0);
    for (int c = 0; c < 2; ++c) {
      Mix(h, (run.in_place ? ins : outs)[c], step.frames);
      if (!run.in_place) Mix(h, ins[c], step.frames);
    }
    at += step.frames;
  }
  return h;
}

// 120 beats per minute at 48000 Hz, and faster and slower tempos.
const double k120 = 96000, k240 = 48000, k60 = 192000, k97 = 118762.88659793814;

std::vector<Step> Blocks(int count, int frames, double spb) { return std::vector<Step>(count, Step{frames, spb, {}}); }

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

template <class Dsp>
void CheckRuns(const std::vector<EffectRun>& runs) {
  for (const EffectRun& run : runs) {
    SCOPED_TRACE(run.name);
    uint64_t h = HashRun<Dsp>(run);
    EXPECT_EQ(run.hash, h) << "0x" << std::hex << h;
  }
}

TEST(EffectsBitExact, WendrelKeepsItsOutput) {
  // type, freq, bandwidth, mix, target, wave, rate, depth, reset
  const std::vector<EffectRun> runs = {
      {"low pass, no LFO", false, Join({{{1024, k120, {0, 800, 40, 70, 0, 0, 15, 90, 0}}}, Blocks(20, 1024, k120)}),
       0x986ce51d1320d085ull},
      {"high pass, frequency by sine, odd blocks", false,
       Join({{{1000, k120, {1, 3000, 20, 100, 1, 0, 6, 90, 0}}}, Blocks(30, 333, k120), Blocks(40, 7, k120),
             Blocks(3, 1, k120)}),
       0x8ef7e0429f86e331ull},
      {"band pass, bandwidth by saw, tempo changes", false,
       Join({{{1024, k120, {2, 2000, 20, 80, 2, 2, 3, 60, 0}}}, Blocks(10, 1024, k120), Blocks(10, 1024, k240),
             Blocks(10, 1024, k97), Blocks(5, 1024, 0), Blocks(10, 1024, k60)}),
       0x650a4e08f9f9ba88ull},
      {"mix by triangle, type and wave changes, in place", true,
       Join({{{512, k120, {0, 5000, 50, 50, 3, 1, 0, 100, 0}}}, Blocks(10, 512, k120),
             {{512, k120, {2, 5000, 50, 50, 3, 3, 0, 100, 0}}}, Blocks(10, 512, k120),
             {{512, k120, {1, 5000, 50, 50, 3, 4, 9, 100, 1}}}, Blocks(10, 512, k120),
             {{512, k120, {1, 5000, 50, 50, 1, 5, 9, 100, 0}}}, Blocks(10, 512, k120)}),
       0x155ea75d39fba3f9ull},
  };
  CheckRuns<WendrelDsp>(runs);
}

TEST(EffectsBitExact, CaskoroKeepsItsOutput) {
  // rate, ping pong, width, feedback, dry, wet; short bars so lines wrap within the run
  const std::vector<EffectRun> runs = {
      {"defaults, long line", false, Join({{{1024, k120, {12, 2, 90, 60, 100, 50}}}, Blocks(60, 1024, k120)}),
       0xc85a8ddb4b9b0cb1ull},
      {"short line wraps, rate changes crossfade", false,
       Join({{{1024, 2000, {12, 0, 100, 80, 70, 60}}}, Blocks(30, 1024, 2000),
             {{1000, 2000, {9, 4, 100, 80, 70, 60}}}, Blocks(20, 333, 2000),
             {{7, 2000, {15, 1, -50, 90, 70, 60}}}, Blocks(200, 7, 2000)}),
       0x6c7e6f52fc89b571ull},
      {"tempo up, down, away and back, in place", true,
       Join({{{1024, 3000, {6, 2, 100, 90, 50, 100}}}, Blocks(80, 1024, 3000), Blocks(80, 1024, 1500),
             Blocks(80, 1024, 6000), Blocks(10, 1024, 0), Blocks(80, 1024, 3000)}),
       0xea7a760e2ab15702ull},
      {"tempo change during a crossfade", false,
       Join({{{1024, 2500, {3, 3, 30, 70, 100, 100}}}, Blocks(40, 1024, 2500), {{100, 2500, {21, 3, 30, 70, 100, 100}}},
             Blocks(3, 100, 2500), Blocks(60, 1024, 1700)}),
       0x28ee284cebf581e6ull},
  };
  CheckRuns<CaskoroDsp>(runs);
}

TEST(EffectsBitExact, LumettoKeepsItsOutput) {
  // rate, wave, start, width, offset, sides, rate ms
  const std::vector<EffectRun> runs = {
      {"sine, defaults", false, Join({{{1024, k120, {15, 0, 25, 70, 0, 3, 2000}}}, Blocks(100, 1024, k120)}), 0xf93993d7c6722cf5ull},
      {"every wave, tempo changes, in place", true,
       Join({{{1024, k120, {3, 1, 0, 100, 0, 6, 500}}}, Blocks(20, 1024, k120), {{700, k240, {3, 2, 0, 80, 20, 6, 500}}},
             Blocks(20, 700, k240), {{64, k60, {3, 3, 50, 60, -30, 12, 500}}}, Blocks(20, 64, k60),
             {{1024, k120, {3, 4, 50, 60, -30, 12, 500}}}, Blocks(20, 1024, 0), {{1024, k120, {3, 5, 0, 40, 10, 0, 500}}},
             Blocks(20, 1024, k120), {{1024, k120, {3, 6, 0, 40, 10, 22, 500}}}, Blocks(20, 1024, k120)}),
       0xad5f87b9bd7fd6ddull},
  };
  CheckRuns<LumettoDsp>(runs);
}

// --- Live against the plain loops ----------------------------------------------------------------

const double kRate = 48000;

// How a run is cut into blocks, and whether the output overwrites the input.
struct BlockPattern {
  const char* name;
  std::vector<int> sizes;  // repeated until kFramesPerRun
  bool inPlace;
};

const int kFramesPerRun = 200 * 1024;

const BlockPattern kPatterns[] = {
    {"1024-frame blocks", {1024}, false},
    {"odd blocks", {333, 7, 1, 1000, 64}, false},
    {"1024-frame blocks in place", {1024}, true},
};

// Feeds the same signal block by block to the effect and to its loop; the first sample that
// differs fails the run.
template <class Dsp, class Loop>
void ExpectLoopOutput(Dsp& dsp, Loop& loop, double samplesPerBar, const BlockPattern& pattern) {
  SCOPED_TRACE(pattern.name);
  std::vector<double> in[2][2], out[2][2];  // [effect, loop][channel]
  long long at = 0;
  for (size_t k = 0; at < kFramesPerRun; ++k) {
    const int frames = pattern.sizes[k % pattern.sizes.size()];
    double* ins[2][2];
    double* outs[2][2];
    for (int side = 0; side < 2; ++side)
      for (int c = 0; c < 2; ++c) {
        in[side][c].resize(frames);
        out[side][c].assign(frames, 0.0);
        for (int i = 0; i < frames; ++i) in[side][c][i] = Signal(c, at + i);
        ins[side][c] = in[side][c].data();
        outs[side][c] = pattern.inPlace ? ins[side][c] : out[side][c].data();
      }
    dsp.Process(ins[0], outs[0], frames, samplesPerBar, kRate);
    loop.Process(ins[1], outs[1], frames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i)
        if (std::memcmp(&outs[0][c][i], &outs[1][c][i], sizeof(double)) != 0)
          FAIL() << "channel " << c << ", frame " << at + i << ": effect " << outs[0][c][i] << ", loop "
                 << outs[1][c][i];
    at += frames;
  }
}

template <class Dsp>
void Configure(Dsp& dsp, const std::vector<double>& values) {
  for (size_t p = 0; p < values.size(); ++p) {
    dsp.param_value[p] = values[p];
    dsp.OnParamChange((int)p);
  }
}

// An empty block takes the host's tempo, as the first callback would, so the loop copies the
// state the effect really processes from.
template <class Dsp>
void TakeTempo(Dsp& dsp, double samplesPerBar) {
  double none[2] = {0, 0};
  double* channels[2] = {&none[0], &none[1]};
  dsp.Process(channels, channels, 0, samplesPerBar, kRate);
}

TEST(EffectsBitExact, WendrelMatchesItsPlainLoop) {
  // Band pass, the sine LFO on the frequency at several rates and depths.
  const std::vector<std::vector<double>> settings = {{2, 2000, 20, 80, 1, 0, 6, 90, 0},
                                                     {2, 500, 60, 100, 1, 0, 15, 40, 0}};
  for (const auto& params : settings)
    for (const BlockPattern& pattern : kPatterns) {
      WendrelDsp dsp;
      Configure(dsp, params);
      TakeTempo(dsp, k120);
      reference_loops::WendrelLoop loop(dsp, kRate);
      ExpectLoopOutput(dsp, loop, k120, pattern);
    }
}

TEST(EffectsBitExact, CaskoroMatchesItsPlainLoop) {
  // A long line and a short one that wraps many times within the run.
  const std::vector<std::pair<std::vector<double>, double>> settings = {{{12, 2, 90, 60, 100, 50}, k120},
                                                                        {{12, 0, -50, 85, 70, 60}, 2000}};
  for (const auto& setting : settings)
    for (const BlockPattern& pattern : kPatterns) {
      CaskoroDsp dsp;
      Configure(dsp, setting.first);
      TakeTempo(dsp, setting.second);  // builds the line
      reference_loops::CaskoroLoop loop(dsp);
      ExpectLoopOutput(dsp, loop, setting.second, pattern);
    }
}

TEST(EffectsBitExact, LumettoMatchesItsPlainLoop) {
  // The sine at the defaults, and a wider, faster one with an offset.
  const std::vector<std::vector<double>> settings = {{15, 0, 25, 70, 0, 3, 2000}, {6, 0, 0, 100, 20, 9, 500}};
  for (const auto& params : settings)
    for (const BlockPattern& pattern : kPatterns) {
      LumettoDsp dsp;
      Configure(dsp, params);
      TakeTempo(dsp, k120);  // started, first rate
      TakeTempo(dsp, k120);  // the tempo's rate
      reference_loops::LumettoLoop loop(dsp);
      ExpectLoopOutput(dsp, loop, k120, pattern);
    }
}

}  // namespace
