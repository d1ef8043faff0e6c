// Audio callback cost per 1024-frame block at 48000 Hz with 1, 10 and 99 tracks (a generator
// followed by gain effects), reported as the fraction of the block's real-time duration it uses.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "App.h"

static void AddTrack(const char* name) {
  const std::string path = std::string(BENCH_FIXTURE_DIR) + name + "_x64.so";
  if (!Loader->LoadTrackModule(path.c_str(), true)) return;
  const int slot = App->AddTrackSlot();
  if (slot >= 0) Loader->CreateTrackInstance(slot, path.c_str());
}

static void BM_AudioCallback(benchmark::State& state) {
  InitApp();
  InitPluginLoader();
  SampleRate = 48000;
  BlockSize = 1024;
  AddTrack("FixtureGen");
  for (int i = 1; i < state.range(0); ++i) AddTrack("FixtureGain");
  if (App->SlotCount != state.range(0)) state.SkipWithError("fixture modules missing");
  App->TargetGain = 0.25f;
  App->FadeInLength = 24000;
  App->Playing = true;
  std::vector<float> output(2 * BlockSize);
  for (auto _ : state) {
    AudioCallback(nullptr, output.data(), BlockSize, 0, nullptr);
    benchmark::DoNotOptimize(output.data());
  }
  const double block_seconds = (double)BlockSize / SampleRate;
  state.counters["realtime_fraction"] =
      benchmark::Counter(state.iterations() * block_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  DestroyPluginLoader();
  DestroyApp();
  Pa_Terminate();
}
BENCHMARK(BM_AudioCallback)->Arg(1)->Arg(10)->Arg(99)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
