// Shared pieces of the APP fixtures.
#include "AppFixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "App.h"
#include "Controls.h"
#include "MainWindow.h"
#include "WinGuiTesting.h"

// Builds a whole application in a scratch folder and takes it down again. MakeProgramFolder sets
// dir, which LinkModules fills and StartApp hands to App as its program and data folder, so it has
// to come first. EndMainWindow works through the window layer, which EndApp shuts down before it
// removes the folder.
void AppFixture::MakeProgramFolder(const char* name, std::initializer_list<const char*> subfolders) {
  std::string pattern = std::string("/tmp/sonorel-") + name + "-XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  ASSERT_NE(mkdtemp(folder.data()), nullptr) << pattern;
  dir = std::string(folder.data()) + "/";
  for (const char* subfolder : subfolders) mkdir((dir + subfolder).c_str(), 0755);
  mkdir((dir + "x64").c_str(), 0755);
  mkdir((dir + "x64/History").c_str(), 0755);
}

// The links go into Tracks/, so that name must be among the subfolders given to MakeProgramFolder.
// A failed ASSERT leaves only this function; the caller runs on.
void AppFixture::LinkModules(const std::string& from, std::initializer_list<const char*> modules) {
  for (const char* name : modules) {
    std::string target = from + name + "_x64.so";
    ASSERT_EQ(symlink(target.c_str(), (dir + "Tracks/" + name + "_x64.so").c_str()), 0) << target;
  }
}

void AppFixture::StartApp(bool drop_settings_warning) {
  InitApp();
  // PortAudio lists its devices when it is initialised, so a fresh list needs App and PortAudio
  // ended first. Forty waits of 250 ms make the 10 s.
  for (int attempt = 0; needsAudioDevice && App->DeviceCount == 0 && attempt < 40; ++attempt) {
    DestroyApp();
    Pa_Terminate();
    PaV18_ForgetDevices();
    usleep(250 * 1000);
    InitApp();
  }
  InitPluginLoader();
  if (drop_settings_warning) {
    // The warning jobs must be over before the boxes are cleared, or a late one would show up
    // afterwards.
    WinGuiTestPumpUntil([] { return WarningJobsOpen() == 0; }, 60000);
    WinGuiTestClearBoxes();
  }
  snprintf(App->ProgramFolder, kPathSize, "%s", dir.c_str());
  snprintf(App->DataFolder, kPathSize, "%s", dir.c_str());
}

void AppFixture::EndApp() {
  // A warning's thread still posts its box through the window layer's wake-up: it ends first.
  WinGuiTestPumpUntil([] { return WarningJobsOpen() == 0; }, 60000);
  // A stream left open to a server that is gone: ending PortAudio would wait on it and assert,
  // so it is left to the process's exit, as the program does.
  const bool endPortAudio = !App || !App->PortAudioUnsafe;
  DestroyPluginLoader();
  DestroyApp();
  // The flag was read before DestroyApp, while App could still be asked.
  if (endPortAudio) Pa_Terminate();
  PaV18_ForgetDevices();
  WinGuiShutdown();
  if (dir.empty()) return;
  std::string command = "rm -rf '" + dir + "'";
  if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

void AppFixture::EndMainWindow() {
  if (MainWindowHandle) DestroyWindow(MainWindowHandle);
  MainWindowHandle = nullptr;
  // As in Win32, a class can only be unregistered once its windows are gone.
  UnregisterClassA("WndClass", nullptr);
  DestroyMainWindow();
}

void AppFixture::ResetWindowGlobals() {
  WindowW = WindowH = WindowX = WindowY = WindowState = 0;
  WindowWidth = 629;
  WindowHeight = 360;
}

void AppFixture::MakeBuiltInLanes(const Rect& timeline_rect, const Rect& bar_rect, BaseCtl** timeline, BarCtl** bar) {
  BaseCtl* timeline_control = new BaseCtl(MaxTracks + 0, timeline_rect);
  BarCtl* bar_control = new BarCtl(MaxTracks + 1, bar_rect);
  App->Lanes[0].control = timeline_control;
  App->Lanes[0].used = true;
  App->Lanes[1].control = bar_control;
  App->Lanes[1].used = true;
  // The count is set before AddEnvelopeLane so that the envelope lands in lane 2, behind the two
  // filled here.
  App->LaneCount = 2;
  App->AddEnvelopeLane(-1, -1);
  App->BuiltInLanesCreated = true;
  if (timeline) *timeline = timeline_control;
  if (bar) *bar = bar_control;
}
