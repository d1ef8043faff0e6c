// Headless main window with its first paint done (lanes 0..2), in a scratch program folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "App.h"
#include "AppFixture.h"
#include "Controls.h"
#include "MainWindow.h"
#include "WinGuiTesting.h"

class LanesTest : public AppFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder("lanes"));
    ASSERT_TRUE(WinGuiInitHeadless());
    WinGuiTestSetDesktop(1920, 1080, 1040);
    InitBackBuffer();
    if (!Images) InitImageCache();
    StartApp(false);
    saved_menu_height = MenuHeight;
    WindowW = 0;
    SampleRate = 48000;
    Duration = 600;
    MasterVolume = 0.5f;
    App->ProjectLength = 600.0 * 48000.0;
    ASSERT_EQ(MainWnd.Create(nullptr), 0);
    WinGuiTestPump();
    WinGuiTestClearBoxes();
    ASSERT_EQ(App->LaneCount, 3);
    App->Modified = false;
  }
  void TearDown() override {
    EndMainWindow();
    EndApp();  // the back buffer goes with APP
    MenuHeight = saved_menu_height;
    ResetWindowGlobals();
  }

  // The client size as the user would drag it, and the resize layout the window procedure runs.
  void Resize(int width, int height) {
    WinGuiTestUserResize(MainWindowHandle, width, height);
    App->RelayoutTiles();
  }

  static BaseCtl* Timeline() { return static_cast<BaseCtl*>(App->Lanes[0].control); }
  static BarCtl* Bar() { return static_cast<BarCtl*>(App->Lanes[1].control); }
  static std::string Status() { return Bar()->text; }
  static void ClearStatus() { Bar()->text[0] = 0; }

  // One mouse press (left by default), optional moves and a release, through the dispatcher.
  static void Click(int x, int y) {
    App->DispatchMouse(x, y, 0);
    App->DispatchMouse(x, y, 1);
  }

  // Paints the whole client area at once.
  static void PaintAll() {
    RECT all = {0, 0, WindowWidth, WindowHeight};
    InvalidateRect(MainWindowHandle, &all, FALSE);
    UpdateWindow(MainWindowHandle);
  }

  int32_t saved_menu_height = 0;
};
