// Test fixture for project files, history and automation: a program folder of its own with the
// fixture modules and the three effects in Tracks/, APP built as the program builds it, and the
// three built-in lanes made as the first paint makes them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "App.h"
#include "AppFixture.h"
#include "Controls.h"
#include "StatesLog.h"
#include "WinGuiTesting.h"

// What the disk holds once the file writer has written every state and settings file queued
// before the call.
inline std::string ReadBytes(const std::string& path) {
  WaitForFileWrites();
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class ProjectTest : public AppFixture {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder("project", {"Tracks", "Templates"}));
    ASSERT_NO_FATAL_FAILURE(LinkModules(PROJECT_FIXTURE_DIR, {"FixtureStates", "FixtureGen", "FixtureGain"}));
    effects_present = true;
    for (const char* name : {"Wendrel", "Caskoro", "Lumetto"}) {
      std::string target = std::string(PROJECT_TRACKS_DIR) + name + "_x64.so";
      if (access(target.c_str(), R_OK) != 0) effects_present = false;
      symlink(target.c_str(), (dir + "Tracks/" + name + "_x64.so").c_str());
    }
    ASSERT_TRUE(WinGuiInitHeadless());
    StartApp(true);
    App->MaxLaneWidth = 1290;
    App->RateCount = 0;  // the project's rate is taken as read
    SetSettingsToDefaults();
    App->ProjectLength = (double)Duration * SampleRate;
    // The first paint: timeline, status bar, volume envelope.
    MakeBuiltInLanes(MakeRect(0, 0, WindowWidth, 105), MakeRect(0, 338, WindowWidth, 360), nullptr, &bar);
  }

  void TearDown() override {
    App->Modified = false;
    App->CloseProject(false, false);
    EndApp();
  }

  // Inserts a track by module name, as the Insert Track command does; -1 on failure.
  int AddTrack(const char* name) {
    std::string path = dir + "Tracks/" + name;
    if (!Loader->LoadTrackModule(path.c_str(), false)) return -1;
    const int slot = App->AddTrackSlot();
    if (slot < 0) return -1;
    if (!Loader->CreateTrackInstance(slot, path.c_str())) return -1;
    return slot;
  }

  // Lane number of the envelope of (track, param); -1 when none.
  static int LaneOf(int track, int param) {
    for (int k = 2; k < App->LaneCount; ++k) {
      if (App->Lanes[k].used && App->Lanes[k].track == track && App->Lanes[k].param == param) return k;
    }
    return -1;
  }
  static EnvCtl* Envelope(int lane) { return static_cast<EnvCtl*>(App->Lanes[lane].control); }

  static StatesLog* LogOf(AEffect* effect) {
    return reinterpret_cast<StatesLog*>(effect->dispatcher(effect, effVendorSpecific, kStatesGetLog, 0, nullptr, 0));
  }

  // The warning boxes shown so far (they come from worker threads: each one raised is waited for).
  std::vector<std::string> WarningsNow() {
    WinGuiTestPumpUntil([] { return WarningJobsOpen() == 0; }, 60000);
    std::vector<std::string> texts;
    for (const WinGuiBoxRecord& box : WinGuiTestBoxes()) texts.push_back(box.text);
    return texts;
  }

  bool effects_present = false;
  BarCtl* bar = nullptr;
};
