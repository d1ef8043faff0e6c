// Times one export render of a long project (a generator and the three effects) into a file, or
// the plain render that an export's file work comes on top of.
//
//   export_bench <wav|ogg|mp3|plain> <seconds> <output file> [kbps [module ...]]
//
// kbps is the Export page's setting for Ogg Vorbis or MP3 (default 320: Vorbis quality 1.0, LAME
// V 0). "plain" runs the chain block by block, the gain and the 24-bit WAV conversion on one
// thread into /dev/null (the output file is not used): no temporary file, no page cache, no
// encoder thread. Prints the render's wall time and how many times faster than real time it ran.
// The modules are loaded by path in chain order (by default the stereo bench signal and the three
// effects).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "App.h"
#include "BenchClock.h"
#include "Chain.h"
#include "Export.h"
#include "WavWriter.h"
#include "WinGuiTesting.h"

namespace {

// The export's work without its file: the same chain in export blocks (the envelopes applied
// per block, the transport seen as playing), the steady gain, the 24-bit conversion through the
// WAV writer. False when the writer failed.
bool PlainRender() {
  const int32_t blockFrames = ExportBlockFrames(SampleRate);
  ExportChain chain(blockFrames);
  std::vector<double> left(blockFrames), right(blockFrames);
  WavExportFile wav;
  if (!wav.Open("/dev/null", App->WavBits, 2, SampleRate, false)) return false;
  App->PlayPosition = 0;
  App->RestartTracks();
  App->Exporting = true;  // the effects see the transport playing, as in an export
  const double gain = App->TargetGain.load();
  ExportAutomation automation(App->TargetGain.load());
  bool written = true;
  while (written && App->PlayPosition < App->ProjectLength) {
    const double framesLeft = App->ProjectLength - App->PlayPosition;
    const int32_t n = (int32_t)(framesLeft < blockFrames ? framesLeft : blockFrames);
    App->ApplyExportAutomation(automation, App->PlayPosition);
    double** result = RunTrackChain(App, chain.buffers, n, App->PlayPosition, true);
    App->PlayPosition = App->PlayPosition + n;
    for (int32_t j = 0; j < n; ++j) {
      const double l = result[0][j] * gain, r = result[1][j] * gain;
      left[j] = isfinite(l) ? l : 0.0;
      right[j] = isfinite(r) ? r : 0.0;
    }
    written = wav.WriteStereo(left.data(), right.data(), n);
  }
  App->Exporting = false;
  wav.Close();  // the header's write at the start of /dev/null: nothing to check
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <wav|ogg|mp3|plain> <seconds> <output file> [kbps [module ...]]\n", argv[0]);
    return 2;
  }
  IgnoreFileSizeSignal();  // as the program does
  const std::string format = argv[1];
  const int seconds = atoi(argv[2]);
  const int kbps = argc > 4 ? atoi(argv[4]) : 320;
  std::vector<std::string> modules;
  for (int i = 5; i < argc; ++i) modules.push_back(argv[i]);
  if (modules.empty()) {
    modules = {BENCH_SIGNAL, BENCH_TRACKS_DIR "Wendrel_x64.so", BENCH_TRACKS_DIR "Caskoro_x64.so",
               BENCH_TRACKS_DIR "Lumetto_x64.so"};
  }
  if (!WinGuiInitHeadless()) {
    fprintf(stderr, "export_bench: the headless window layer did not start\n");
    return 1;
  }
  InitApp();
  InitPluginLoader();
  for (const std::string& path : modules) {
    if (!Loader->LoadTrackModule(path.c_str(), true)) {
      fprintf(stderr, "export_bench: cannot load %s\n", path.c_str());
      return 1;
    }
    const int slot = App->AddTrackSlot();
    if (slot < 0 || !Loader->CreateTrackInstance(slot, path.c_str())) {
      fprintf(stderr, "export_bench: cannot create %s\n", path.c_str());
      return 1;
    }
  }
  SampleRate = 48000;
  BlockSize = BlockSizeForRate(SampleRate);
  Duration = seconds;
  App->ProjectLength = (double)SampleRate * seconds;
  App->TargetGain = 0.6f;  // no volume lane here: a steady gain below full scale
  App->ExportFormat = format == "ogg" ? kExportOgg : format == "mp3" ? kExportMp3 : kExportWav;
  App->WavBits = 24;
  App->OggKbps = kbps;
  App->Mp3Kbps = kbps;
  snprintf(App->ExportPath, kPathSize, "%s", argv[3]);

  const double start = WallSeconds();
  bool whole = true;
  if (format == "plain") {
    whole = PlainRender();
  } else {
    App->Render();
  }
  const double took = WallSeconds() - start;
  whole = whole && App->PlayPosition >= App->ProjectLength;
  printf("format=%s kbps=%d audio_seconds=%d render_seconds=%.3f times_real_time=%.1f tracks=%zu%s\n", format.c_str(),
         kbps, seconds, took, seconds / took, modules.size(), whole ? "" : " INCOMPLETE");
  DestroyPluginLoader();
  DestroyApp();
  return whole ? 0 : 1;
}
