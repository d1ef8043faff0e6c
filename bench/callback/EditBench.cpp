// GUI-thread wall time of one edit on a disk whose every sync takes 50 ms: the plug-in's edit
// report, then the status tick that turns it into a history state and a settings file. The
// files themselves go to the file writer; the GUI thread must not wait for them.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "App.h"
#include "BenchClock.h"
#include "Controls.h"
#include "WinGuiTesting.h"

namespace {

const long kSlowSyncNs = 50L * 1000 * 1000;
std::atomic<bool> gSlowDisk(false);
std::atomic<long> gSyncs(0);

}  // namespace

// Every sync of the program reaches this first: slowed while the benchmark runs.
extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (gSlowDisk) {
    timespec pause = {0, kSlowSyncNs};
    nanosleep(&pause, nullptr);
    gSyncs += 1;
  }
  return real(fd);
}

// Prints the figures and the goal line; false when the set-up failed.
bool ReportEditsOnASlowDisk(bool quick) {
  char folder[] = "/tmp/sonorel-bench-edits-XXXXXX";
  if (!mkdtemp(folder) || !WinGuiInitHeadless()) return false;
  const std::string data = std::string(folder) + "/";
  mkdir((data + "x64").c_str(), 0755);
  mkdir((data + "x64/History").c_str(), 0755);
  InitApp();
  InitPluginLoader();
  snprintf(App->DataFolder, kPathSize, "%s", data.c_str());
  snprintf(App->ProgramFolder, kPathSize, "%s", data.c_str());
  SampleRate = 48000;
  App->Lanes[1].control = new BarCtl(MaxTracks + 1, MakeRect(0, 338, 629, 360));
  App->Lanes[1].used = true;
  App->LaneCount = 2;
  AEffect* reporter = nullptr;
  for (const char* name : {"Wendrel", "Caskoro", "Lumetto"}) {
    const std::string path = std::string(BENCH_TRACKS_DIR) + name + "_x64.so";
    const int slot = Loader->LoadTrackModule(path.c_str(), true) ? App->AddTrackSlot() : -1;
    if (slot < 0 || !Loader->CreateTrackInstance(slot, path.c_str())) return false;
    reporter = App->Slots[slot].effect;
  }
  BaseCtl* bar = static_cast<BaseCtl*>(App->Lanes[1].control);

  const int edits = quick ? 10 : 30;
  std::vector<double> perEdit;
  gSlowDisk = true;
  for (int edit = 0; edit < edits; ++edit) {
    const double start = WallSeconds();
    HostCallback(reporter, audioMasterEndEdit, 0, 0, nullptr, 0.0f);  // a knob released in the editor
    bar->OnTimer();                                                   // the tick that writes the state
    perEdit.push_back((WallSeconds() - start) * 1e3);
    for (int tick = 0; tick < 24; ++tick) bar->OnTimer();  // past the status lane's repeat window
  }
  const double queued = WallSeconds();
  WaitForFileWrites();
  const double drained = (WallSeconds() - queued) * 1e3;
  gSlowDisk = false;
  const int32_t states = App->HistoryCount;
  DestroyPluginLoader();
  DestroyApp();
  std::string remove = std::string("rm -rf '") + folder + "'";
  if (system(remove.c_str()) != 0) std::printf("could not remove %s\n", folder);

  std::sort(perEdit.begin(), perEdit.end());
  const double median = perEdit[perEdit.size() / 2], worst = perEdit.back();
  std::printf("\nedits on a disk with %ld ms syncs: %d edits, %d states, %ld syncs; writer done %.0f ms after the last\n",
              kSlowSyncNs / 1000000, edits, states, gSyncs.load(), drained);
  std::printf("%-42s %10s %10s\n", "GUI thread per edit", "median", "worst");
  std::printf("%-42s %8.3f ms %7.3f ms\n", "report + status tick", median, worst);
  std::printf("GOAL\tGUI-thread time per edit, 50 ms syncs (worst of %d)\t%.3f ms (median %.3f ms)\t< 2 ms\t%s\n", edits,
              worst, median, worst < 2.0 && states == edits ? "met" : "missed");
  return true;
}
