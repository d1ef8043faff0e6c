// Painting lane 0 into a 1920 pixel back buffer: the whole lane (a full repaint), the meter part
// the 41 ms timer tick redraws and the tick's paint of its three areas, reported as the fraction
// of one tick they use.
#include <benchmark/benchmark.h>

#include "App.h"
#include "Controls.h"
#include "WinGuiTesting.h"

namespace {

BaseCtl* MakeLane(int width) {
  WinGuiInitHeadless();
  WinGuiTestSetDesktop(width, 1080, 1040);
  InitBackBuffer();
  if (!Images) InitImageCache();
  InitApp();
  WindowWidth = width;
  WindowHeight = 1000;
  Duration = 3600;
  SampleRate = 48000;
  App->ProjectLength = 3600.0 * 48000;
  BackBuffer->resize(width, WindowHeight);
  return new BaseCtl(MaxTracks + 0, MakeRect(0, WindowHeight - 127, width, WindowHeight - 22));
}

void Release(BaseCtl* lane) {
  delete lane;
  DestroyApp();
  Pa_Terminate();
  WinGuiShutdown();
}

void Report(benchmark::State& state) {
  state.counters["tick_fraction"] =
      benchmark::Counter((double)state.iterations() * 0.041, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LaneDraw(benchmark::State& state) {
  BaseCtl* lane = MakeLane((int)state.range(0));
  double position = 0;
  for (auto _ : state) {
    position += 0.041 * 48000;  // the playhead walks as it does while playing
    App->PlayPosition = position;
    App->PeakLeft = App->PeakRight = 0.5f;
    lane->Draw();
  }
  Report(state);
  Release(lane);
}
BENCHMARK(BM_LaneDraw)->Arg(629)->Arg(1920)->Unit(benchmark::kMicrosecond);

void BM_TimerTickMeters(benchmark::State& state) {
  BaseCtl* lane = MakeLane((int)state.range(0));
  double position = 0;
  for (auto _ : state) {
    position += 0.041 * 48000;
    App->PlayPosition = position;
    App->PeakLeft = App->PeakRight = 0.5f;
    lane->SetPlayhead(-1);
    lane->DrawMeters();
  }
  Report(state);
  Release(lane);
}
BENCHMARK(BM_TimerTickMeters)->Arg(629)->Arg(1920)->Unit(benchmark::kMicrosecond);

// The lane as a playing tick's paint draws it: only inside the playhead, clock and meter areas.
void BM_TimerTickPaint(benchmark::State& state) {
  BaseCtl* lane = MakeLane((int)state.range(0));
  double position = 0;
  for (auto _ : state) {
    position += 0.041 * 48000;
    App->PlayPosition = position;
    App->PeakLeft = App->PeakRight = 0.5f;
    lane->SetPlayhead(-1);
    Rect* areas[3] = {&lane->playheadDirtyRect, &lane->positionRect, &lane->meterRect};
    CurrentPaintArea.count = 3;
    for (int i = 0; i < 3; ++i) {
      areas[i]->MakeValid();
      CurrentPaintArea.rects[i] = {areas[i]->effLeft, areas[i]->effTop, areas[i]->effRight, areas[i]->effBottom};
      LICE_FillRect(BackBuffer, areas[i]->effLeft, areas[i]->effTop, areas[i]->Width(), areas[i]->Height(),
                    0xFF1E1E20, 1.0f, LICE_BLIT_MODE_COPY);
    }
    lane->Draw();
    CurrentPaintArea.count = 0;
  }
  Report(state);
  Release(lane);
}
BENCHMARK(BM_TimerTickPaint)->Arg(629)->Arg(1920)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
