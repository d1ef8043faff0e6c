// Shared pieces of the APP fixtures: a scratch program folder, APP and the plug-in loader built on
// the headless window layer, and everything ended again in the program's order.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

struct Rect;
class BaseCtl;
class BarCtl;

class AppFixture : public ::testing::Test {
 protected:
  // Makes /tmp/sonorel-<name>-XXXXXX/ with x64/History and the given subfolders; `dir` ends with "/".
  void MakeProgramFolder(const char* name, std::initializer_list<const char*> subfolders = {});
  // Links <from><module>_x64.so into Tracks/ for each module; a link that cannot be made fails.
  void LinkModules(const std::string& from, std::initializer_list<const char*> modules);
  // InitApp and InitPluginLoader, then APP's program and data folders set to `dir`. The test binary's
  // folder has no settings defaults, so the settings reader may warn: with `drop_settings_warning`
  // that box is waited for and cleared.
  void StartApp(bool drop_settings_warning);
  // The plug-in loader, APP, PortAudio and the window layer ended, then the folder removed.
  void EndApp();
  // The headless main window and its class gone, and the main window's record ended.
  static void EndMainWindow();
  // The window placement globals back to a first run's.
  static void ResetWindowGlobals();
  // The built-in lanes of a first paint: the timeline (lane 0) and the status bar (lane 1) in the
  // given rectangles, then the volume envelope (lane 2). Either out pointer may be null.
  static void MakeBuiltInLanes(const Rect& timeline_rect, const Rect& bar_rect, BaseCtl** timeline, BarCtl** bar);

  std::string dir;
  // Set by the tests that play through the test's JACK server, before the fixture starts APP: under
  // load the server may refuse PortAudio's one client open at start-up ("Cannot open PortAudio
  // client") and PortAudio then lists no device, so APP is started again, for up to 10 s, until it
  // lists one.
  bool needsAudioDevice = false;
};
