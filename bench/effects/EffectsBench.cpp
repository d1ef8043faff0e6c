// Cost per stereo frame of each effect's processing, beside a plain loop doing the same
// arithmetic without the effect's bookkeeping; prints each effect's ratio to its loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CaskoroDsp.h"
#include "LumettoDsp.h"
#include "WendrelDsp.h"

namespace {

const int kBlock = 1024;
const double kRate = 44100, kSamplesPerBar = 88200;  // 120 beats per minute

struct Buffers {
  std::vector<double> in[2], out[2];
  double* ins[2];
  double* outs[2];
  Buffers() {
    for (int c = 0; c < 2; ++c) {
      in[c].resize(kBlock);
      out[c].resize(kBlock);
      for (int i = 0; i < kBlock; ++i) in[c][i] = std::sin(0.01 * i + c) * 0.5;
      ins[c] = in[c].data();
      outs[c] = out[c].data();
    }
  }
};

void Frames(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["ns_per_frame"] =
      benchmark::Counter((double)state.iterations() * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Dsp>
void Configure(Dsp& dsp, const std::vector<double>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    dsp.param_value[i] = values[i];
    dsp.OnParamChange((int)i);
  }
}

// Wendrel with its LFO sweeping the frequency (coefficients recomputed every 55 samples).
void BM_Wendrel(benchmark::State& state) {
  WendrelDsp dsp;
  Configure(dsp, {2, 2000, 20, 80, 1, 0, 6, 90, 0});
  Buffers b;
  for (auto _ : state) {
    dsp.Process(b.ins, b.outs, kBlock, kSamplesPerBar, kRate);
    benchmark::DoNotOptimize(b.out[0].data());
  }
  Frames(state);
}

// A plain two-channel biquad with a dry/wet mix and fixed coefficients.
void BM_WendrelLoop(benchmark::State& state) {
  Buffers b;
  double a0 = 0.1, b1 = -1.6, b2 = 0.7, w1[2] = {0, 0}, w2[2] = {0, 0};
  const double wet = 0.8, dry = 0.2;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i)
      for (int c = 0; c < 2; ++c) {
        double x = b.in[c][i];
        double w = x * a0 - (b1 * w1[c] + b2 * w2[c]);
        b.out[c][i] = (w - w2[c]) * wet + dry * x;
        w2[c] = w1[c];
        w1[c] = w;
      }
    benchmark::DoNotOptimize(b.out[0].data());
  }
  Frames(state);
}

void BM_Caskoro(benchmark::State& state) {
  CaskoroDsp dsp;
  Configure(dsp, {12, 2, 90, 60, 100, 50});
  Buffers b;
  dsp.Process(b.ins, b.outs, kBlock, kSamplesPerBar, kRate);  // builds the line
  for (auto _ : state) {
    dsp.Process(b.ins, b.outs, kBlock, kSamplesPerBar, kRate);
    benchmark::DoNotOptimize(b.out[0].data());
  }
  Frames(state);
}

// A plain mono delay line of the same length with the same three taps and stereo mix.
void BM_CaskoroLoop(benchmark::State& state) {
  Buffers b;
  const int len = 1764000, d = 22050, d2 = 44100, f2 = 44100;
  std::vector<double> line(len, 0.0);
  int w = 0;
  const double pan = 0.95, fb = 0.6, wet = 0.5, dry = 1.0;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      auto tap = [&](int k) { int r = w - k; return line[r < 0 ? r + len : r]; };
      double g = tap(d2), h = tap(d), f = tap(f2);
      line[w] = (b.in[0][i] + b.in[1][i]) * 0.5 + fb * f;
      w = w + 1 >= len ? 0 : w + 1;
      b.out[0][i] = pan * g * wet + dry * b.in[0][i] + (1 - pan) * h * wet;
      b.out[1][i] = (1 - pan) * g * wet + dry * b.in[1][i] + pan * h * wet;
    }
    benchmark::DoNotOptimize(b.out[0].data());
  }
  Frames(state);
}

void BM_Lumetto(benchmark::State& state) {
  LumettoDsp dsp;
  Configure(dsp, {15, 0, 25, 70, 0, 3, 2000});
  Buffers b;
  for (auto _ : state) {
    dsp.Process(b.ins, b.outs, kBlock, kSamplesPerBar, kRate);
    benchmark::DoNotOptimize(b.out[0].data());
  }
  Frames(state);
}

// A plain linear pan ramp with the side gain law.
void BM_LumettoLoop(benchmark::State& state) {
  Buffers b;
  double pan = 0, target = 0.3;
  const double side = 0.41;
  for (auto _ : state) {
    const double step = (target - pan) / kBlock;
    for (int i = 0; i < kBlock; ++i) {
      pan += step;
      double g = std::fabs(pan) * side + 1.0;
      b.out[0][i] = g * b.in[0][i] * (1.0 - pan);
      b.out[1][i] = g * b.in[1][i] * (1.0 + pan);
    }
    target = -target;
    benchmark::DoNotOptimize(b.out[0].data());
  }
  Frames(state);
}

BENCHMARK(BM_Wendrel);
BENCHMARK(BM_WendrelLoop);
BENCHMARK(BM_Caskoro);
BENCHMARK(BM_CaskoroLoop);
BENCHMARK(BM_Lumetto);
BENCHMARK(BM_LumettoLoop);

// Shows the runs as usual, then each effect's time per frame over its plain loop's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.iterations > 0) per_frame_[run.benchmark_name()] = run.GetAdjustedRealTime() / kBlock;
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %14s %14s %8s\n", "effect", "ns/frame", "loop ns/frame", "ratio");
    for (const char* name : {"Wendrel", "Caskoro", "Lumetto"}) {
      std::string effect = std::string("BM_") + name, loop = effect + "Loop";
      if (!per_frame_.count(effect) || !per_frame_.count(loop)) continue;
      std::printf("%-10s %14.2f %14.2f %8.2f\n", name, per_frame_[effect], per_frame_[loop],
                  per_frame_[effect] / per_frame_[loop]);
    }
  }

 private:
  std::map<std::string, double> per_frame_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
