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
#include "Controls.h"
#include "WinGuiTesting.h"
#include "fixtures/RecorderLog.h"

#ifndef HOST_FIXTURE_DIR
#define HOST_FIXTURE_DIR ""
#endif

// Waits (pumping the headless window layer, up to 3 s) until `count` boxes were shown, and a
// little longer for any extra one; checks each is a warning box raised from a worker thread and
// returns their texts.
inline std::vector<std::string> WaitForWarnings(size_t count) {
  WinGuiTestPumpUntil([&] { return WinGuiTestBoxes().size() >= count; }, 3000);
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

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/sonorel-host-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = std::string(folder) + "/";
    mkdir((dir + "Tracks").c_str(), 0755);
    mkdir((dir + "x64").c_str(), 0755);
    mkdir((dir + "x64/History").c_str(), 0755);
    static const char* const kModules[] = {"FixtureGen", "FixtureGain", "FixtureWide", "FixtureMainOnly",
                                           "FixtureNoEntry", "FixtureRecorder", "FixtureHuge", "FixtureNull"};
    for (const char* name : kModules) {
      std::string target = std::string(HOST_FIXTURE_DIR) + name + "_x64.so";
      ASSERT_EQ(symlink(target.c_str(), (dir + "Tracks/" + name + "_x64.so").c_str()), 0) << target;
    }
    ASSERT_TRUE(WinGuiInitHeadless());
    WinGuiTestClearBoxes();
    InitApp();
    InitPluginLoader();
    // The test binary's folder has no settings defaults: the settings reader may warn; not ours.
    WinGuiTestPumpUntil([] { return !WinGuiTestBoxes().empty(); }, 300);
    WinGuiTestClearBoxes();
    snprintf(App->ProgramFolder, kPathSize, "%s", dir.c_str());
    snprintf(App->DataFolder, kPathSize, "%s", dir.c_str());
  }

  void TearDown() override {
    DestroyPluginLoader();
    DestroyApp();
    Pa_Terminate();
    PaV18_ForgetDevices();
    WinGuiShutdown();
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }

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

  std::string dir;
};
