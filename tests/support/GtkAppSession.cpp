// The host's APP on the real GTK window layer for the editor-window tests.
#include "GtkAppSession.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "App.h"
#include "EditorWindows.h"
#include "WinGuiPump.h"

#include <X11/Xlib.h>

void GtkAppSession::Start(const char* folder_prefix, bool scratch_home) {
  std::string pattern = std::string("/tmp/") + folder_prefix + "-XXXXXX";
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr) << pattern;
  scratch = pattern;
  if (scratch_home) setenv("HOME", scratch.c_str(), 1);
  setenv("XDG_DATA_HOME", scratch.c_str(), 1);
  setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
  ASSERT_TRUE(WinGuiInit(kWinGuiGtk, nullptr, nullptr)) << WinGuiLastError();
  InitApp();
  InitPluginLoader();
  PumpFor(200);  // a warning about missing settings defaults may come up; not ours
  display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
}

void GtkAppSession::Stop() {
  if (display) XCloseDisplay(display);
  display = nullptr;
  if (App) {
    for (int slot = 0; slot < kMaxTracks; ++slot) {
      if (!App->Slots[slot].used) continue;
      App->CloseTrackInstance(slot, true);  // the editor closes before its parent goes
      DestroyPluginEditorWindow(slot);
      App->RemoveTrack(slot);
    }
    DestroyPluginLoader();
    DestroyApp();
  }
  WinGuiShutdown();
  if (!scratch.empty()) {
    std::string command = "rm -rf '" + scratch + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    scratch.clear();
  }
}
