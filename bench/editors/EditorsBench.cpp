// Time of one editor refresh: the idle tick with only the LFO display moving, a tick with a knob
// being turned, and a full redraw. The host calls the editor every 20 ms on its GUI thread.
#include <benchmark/benchmark.h>

#include "IGraphics.h"
#include "Wendrel.h"

namespace {

VstIntPtr VSTCALLBACK QuietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

struct Editor {
  CLS_WENDREL plug{IPlugInstanceInfo{QuietHost}};
  IGraphics* graphics = dynamic_cast<IGraphics*>(plug.GetEditor());
  LfoDisplay* display = const_cast<LfoDisplay*>(&plug.Dsp().display);
  Editor() {
    display->visible = true, display->lo = 0.0, display->hi = 1.0;
    graphics->DrawScreen(true);
  }
};

void BM_IdleTickLfoDisplayOnly(benchmark::State& state) {
  Editor e;
  double v = 0.0;
  for (auto _ : state) {
    v = v > 1.0 ? 0.0 : v + 0.01;
    e.display->value = v;
    benchmark::DoNotOptimize(e.graphics->DrawScreen());
  }
}
BENCHMARK(BM_IdleTickLfoDisplayOnly)->Unit(benchmark::kMicrosecond);

void BM_IdleTickKnobTurning(benchmark::State& state) {
  Editor e;
  double v = 0.0;
  for (auto _ : state) {
    v = v > 1.0 ? 0.0 : v + 0.01;
    e.graphics->SetParameterFromPlug(kWendrelFilterFreq, v, true);
    e.plug.GetParam(kWendrelFilterFreq)->SetNormalized(v);
    benchmark::DoNotOptimize(e.graphics->DrawScreen());
  }
}
BENCHMARK(BM_IdleTickKnobTurning)->Unit(benchmark::kMicrosecond);

void BM_FullRedraw(benchmark::State& state) {
  Editor e;
  for (auto _ : state) benchmark::DoNotOptimize(e.graphics->DrawScreen(true));
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
