// Times one export render of a long project (a generator and the three effects) into a file.
//
//   export_bench <wav|ogg|mp3> <seconds> <output file> [kbps [module ...]]
//
// kbps is the Export page's setting for Ogg Vorbis or MP3 (default 320: Vorbis quality 1.0, LAME
// V 0). Prints the render's wall time and how many times faster than real time it ran. The modules
// are loaded by path in chain order (by default the stereo bench signal and the three effects).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "App.h"
#include "BenchClock.h"
#include "Export.h"
#include "WinGuiTesting.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <wav|ogg|mp3> <seconds> <output file> [kbps [module ...]]\n", argv[0]);
    return 2;
  }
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
  App->Render();
  const double took = WallSeconds() - start;
  const bool whole = App->PlayPosition >= App->ProjectLength;
  printf("format=%s kbps=%d audio_seconds=%d render_seconds=%.3f times_real_time=%.1f tracks=%zu%s\n", format.c_str(),
         kbps, seconds, took, seconds / took, modules.size(), whole ? "" : " INCOMPLETE");
  DestroyPluginLoader();
  DestroyApp();
  return whole ? 0 : 1;
}
