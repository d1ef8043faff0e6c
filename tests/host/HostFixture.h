// Test fixture for the host core: a program folder of its own with the fixture modules in Tracks/,
// APP and the plug-in loader built in the program's order, warnings recorded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "App.h"
#include "AppFixture.h"
#include "Controls.h"
#include "WinGuiTesting.h"
#include "fixtures/RecorderLog.h"

#ifndef HOST_FIXTURE_DIR
#define HOST_FIXTURE_DIR ""
#endif

// Waits (pumping the headless window layer) until `count` boxes were shown and every warning
// raised so far has shown its box, and a little longer for any extra one; checks each is a
// warning box raised from a worker thread and returns their texts.
inline std::vector<std::string> WaitForWarnings(size_t count) {
  WinGuiTestPumpUntil([&] { return WinGuiTestBoxes().size() >= count && WarningJobsOpen() == 0; }, 60000);
  WinGuiTestPumpUntil([] { return false; }, 100);
  std::vector<std::string> texts;
  for (const WinGuiBoxRecord& box : WinGuiTestBoxes()) {
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_EQ(box.type, (UINT)(MB_ICONWARNING | MB_OK));
    EXPECT_TRUE(box.from_worker) << box.text;
    texts.push_back(box.text);
  }
  return texts;
}

// Lane 1 stand-in that counts status posts and the thread each came on.
class CountingBar : public BaseCtl {
 public:
  CountingBar() : BaseCtl(kMaxTracks + 1, MakeRect(0, 0, 10, 10)) {}
  void PostAction(const char* text, bool changes) override {
    std::lock_guard<std::mutex> lock(mutex);
    texts.push_back(text);
    changing.push_back(changes);
    threads.push_back(pthread_self());
  }
  std::mutex mutex;
  std::vector<std::string> texts;
  std::vector<bool> changing;
  std::vector<pthread_t> threads;
};

class HostTest : public AppFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder("host", {"Tracks"}));
    ASSERT_NO_FATAL_FAILURE(LinkModules(HOST_FIXTURE_DIR, {"FixtureGen", "FixtureGain", "FixtureWide", "FixtureMainOnly",
                                                           "FixtureNoEntry", "FixtureRecorder", "FixtureOrder", "FixtureHuge",
                                                           "FixtureNull", "FixtureMono", "FixtureGtk2", "FixtureGtk4"}));
    ASSERT_TRUE(WinGuiInitHeadless());
    WinGuiTestClearBoxes();
    StartApp(true);
  }

  void TearDown() override { EndApp(); }

  // Load + slot + instance, as the Insert Track command does; -1 on failure.
  int AddTrack(const std::string& nameOrPath, bool byPath) {
    if (!Loader->LoadTrackModule(nameOrPath.c_str(), byPath)) return -1;
    int slot = App->AddTrackSlot();
    if (slot < 0) {
      FreeLibrary(Loader->loading);
      Loader->loading = nullptr;
      return -1;
    }
    if (!Loader->CreateTrackInstance(slot, nameOrPath.c_str())) return -1;
    return slot;
  }
  int AddByName(const char* name) { return AddTrack(dir + "Tracks/" + name, false); }

  // Closes and removes a track as its close box does.
  void CloseTrack(int slot) {
    App->CloseTrackInstance(slot, false);
    App->RemoveTrack(slot);
  }

  static RecorderLog* LogOf(AEffect* effect) {
    return reinterpret_cast<RecorderLog*>(effect->dispatcher(effect, effVendorSpecific, kRecorderGetLog, 0, nullptr, 0));
  }
};
