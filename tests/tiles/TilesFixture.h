// Test fixture for tiles and envelope lanes: APP as the program builds it, a plain main window for
// child windows, the back buffer and image cache, lanes 0..2, and fixture modules as tracks.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "App.h"
#include "AppFixture.h"
#include "Controls.h"
#include "MainWindow.h"
#include "ParamsLog.h"
#include "WinGuiTesting.h"

// Forwards the chooser's notifications to the program's window procedure; nothing else.
inline LRESULT TilesTestWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) return MainWindowProc(window, message, wparam, lparam);
  return DefWindowProcA(window, message, wparam, lparam);
}

inline Rect Placed(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r = {left, top, right, bottom, left, top, right, bottom, true};
  return r;
}

class TilesTest : public AppFixture {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder("tiles"));
    // Nothing a test runs may touch the user's own desktop files.
    setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    if (onDisplay) {
      ASSERT_TRUE(WinGuiInit(kWinGuiGtk, nullptr, nullptr)) << WinGuiLastError();
    } else {
      ASSERT_TRUE(WinGuiInitHeadless());
    }
    if (!BackBuffer) InitBackBuffer();
    if (!Images) InitImageCache();
    StartApp(!onDisplay);  // settings defaults may warn
    WindowWidth = 1290;
    WindowHeight = 700;
    App->MaxLaneWidth = 1290;
    Duration = 600;
    MasterVolume = 0.777f;
    HistoryHold = 1024;

    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = TilesTestWindowProc;
    window_class.lpszClassName = "TilesTestWindow";
    RegisterClassA(&window_class);
    MainWindowHandle = CreateWindowExA(0, "TilesTestWindow", "tiles", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1300,
                                       760, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(MainWindowHandle, nullptr);

    MakeBuiltInLanes(MakeRect(0, 573, WindowWidth, 678), MakeRect(0, 678, WindowWidth, 700), &timeline, &bar);
    PlaceLane(2, 300);
  }

  void TearDown() override {
    App->Modified = false;
    App->CloseProject(false, false);
    DestroyWindow(MainWindowHandle);
    MainWindowHandle = nullptr;
    UnregisterClassA("TilesTestWindow", nullptr);
    EndApp();
  }

  // A fixture module as a new track; -1 on failure.
  static int AddTrack(const char* name) {
    std::string path = std::string(TILES_FIXTURE_DIR) + name;
    if (!Loader->LoadTrackModule(path.c_str(), false)) return -1;
    const int slot = App->AddTrackSlot();
    if (slot < 0) return -1;
    if (!Loader->CreateTrackInstance(slot, path.c_str())) return -1;
    return slot;
  }

  static Control* Tile(int slot) { return App->Slots[slot].tile; }
  static EnvCtl* Lane(int lane) { return static_cast<EnvCtl*>(App->Lanes[lane].control); }
  static int LaneOf(int track, int param) {
    for (int k = 2; k < App->LaneCount; ++k)
      if (App->Lanes[k].used && App->Lanes[k].track == track && App->Lanes[k].param == param) return k;
    return -1;
  }
  // A lane for (track, param) placed 100 pixels high with its top at `top`.
  int AddLane(int track, int param, int top) {
    App->AddEnvelopeLane(track, param);
    const int lane = LaneOf(track, param);
    if (lane >= 0) PlaceLane(lane, top);
    return lane;
  }
  static void PlaceLane(int lane, int top) {
    EnvCtl* control = Lane(lane);
    control->rect = Placed(0, top, WindowWidth, top + 100);
    control->Layout();
  }
  static void PlaceTile(int slot, int left, int top) {
    Tile(slot)->rect = Placed(left, top, left + App->TileWidth, top + App->TileHeight);
    Tile(slot)->LayoutButtons();
  }

  std::string Status() const { return bar->text; }
  // Press and release at one point.
  template <typename Target>
  static void Click(Target* target, int x, int y, int button = 0) {
    target->OnMouse(x, y, button);
    target->OnMouse(x, y, 1);
  }
  static void SetPointer(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(MainWindowHandle, &p);
    WinGuiTestSetCursor(p.x, p.y);
  }

  // The windows whose software surface is larger than the screen, as "window: width x height"
  // lines; empty when there are none.
  static std::string SurfacesBeyondScreen() {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    std::string beyond;
    for (const WinGuiSurfaceRecord& s : WinGuiTestSurfaces()) {
      if (s.width <= width && s.height <= height) continue;
      char line[96];
      snprintf(line, sizeof(line), "%p: %d x %d\n", (void*)s.window, s.width, s.height);
      beyond += line;
    }
    return beyond;
  }

  // Set by a derived fixture's constructor: the layer on GTK under the test's X display, not headless.
  bool onDisplay = false;
  BaseCtl* timeline = nullptr;
  BarCtl* bar = nullptr;
};
