// Fuzzes the project reader: any bytes load without a crash or sanitizer report, and what was
// read writes back into text the reader takes again.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "App.h"
#include "Controls.h"
#include "WinGuiTesting.h"

namespace {

int inputs_run = 0;

void ReadOnce(const char* data, size_t size) {
  App->Loading = true;
  App->ReadProjectText(data, size, false);
  App->Loading = false;
}

void CloseAll() {
  App->Modified = false;
  App->CloseProject(false, true);
  App->Loading = false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/sonorel-fuzz-XXXXXX";
  if (!mkdtemp(folder)) abort();
  const std::string dir = std::string(folder) + "/";
  mkdir((dir + "Tracks").c_str(), 0755);
  mkdir((dir + "x64").c_str(), 0755);
  mkdir((dir + "x64/History").c_str(), 0755);
  for (const char* name : {"FixtureGain", "FixtureStates"}) {
    const std::string target = std::string(FUZZ_FIXTURE_DIR) + name + "_x64.so";
    if (symlink(target.c_str(), (dir + "Tracks/" + name + "_x64.so").c_str()) != 0) abort();
  }
  if (!WinGuiInitHeadless()) abort();
  InitApp();
  InitPluginLoader();
  snprintf(App->ProgramFolder, kPathSize, "%s", dir.c_str());
  snprintf(App->DataFolder, kPathSize, "%s", dir.c_str());
  App->Lanes[0].control = new BaseCtl(MaxTracks + 0, MakeRect(0, 0, WindowWidth, 105));
  App->Lanes[0].used = true;
  App->Lanes[1].control = new BarCtl(MaxTracks + 1, MakeRect(0, 338, WindowWidth, 360));
  App->Lanes[1].used = true;
  App->LaneCount = 2;
  App->AddEnvelopeLane(-1, -1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Warning boxes of earlier inputs wait on worker threads for the GUI thread: answer them.
  WinGuiTestPump();
  if (++inputs_run % 256 == 0) WinGuiTestClearBoxes();

  ReadOnce(reinterpret_cast<const char*>(data), size);
  // Every used slot holds an instance and stands in the chain at its own position.
  for (int32_t s = 0; s < App->SlotCount; ++s) {
    const TrackSlot& slot = App->Slots[s];
    if (!slot.used) continue;
    if (!slot.effect || slot.chainPos < 0 || slot.chainPos >= MaxTracks || App->ChainOrder[slot.chainPos] != s) abort();
  }
  App->PositionSeconds = 1.0f;
  App->ApplyAutomation(false);
  const std::string first = App->ComposeProject(0);
  CloseAll();

  // The writer's own form reads back unchanged (from the second pass on: the first one may drop
  // text states that cannot stand on a line, which a new instance then reports as its defaults).
  ReadOnce(first.data(), first.size());
  const std::string second = App->ComposeProject(0);
  CloseAll();
  ReadOnce(second.data(), second.size());
  if (App->ComposeProject(0) != second) abort();
  CloseAll();
  return 0;
}
