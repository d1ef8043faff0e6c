// The main window on the headless layer: shortcut table, command line, placement and the first paint.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "App.h"
#include "AppFixture.h"
#include "Controls.h"
#include "MainWindow.h"
#include "WinGuiTesting.h"

TEST(MainWindowShortcuts, TableMatchesKeysAndControlState) {
  struct Case {
    int key;
    bool ctrl, playing;
    int32_t command;
  } cases[] = {
      {VK_SPACE, false, true, 11},  {VK_SPACE, false, false, 10}, {VK_SPACE, true, false, 10},
      {'A', true, false, 17},       {'D', true, false, 16},       {'E', true, false, 5},
      {'F', true, false, 8},        {'L', true, false, 9},        {'N', true, false, 1},
      {'O', true, false, 2},        {'S', true, false, 3},        {'T', true, false, 14},
      {'Y', true, false, 7},        {'Z', true, false, 6},        {'S', false, false, -1},
      {'B', true, false, -1},       {VK_RETURN, false, false, -1}, {VK_ESCAPE, true, true, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortcutCommand(c.key, c.ctrl, c.playing), c.command) << c.key << " ctrl " << c.ctrl;
}

TEST(MainWindowCommandLine, QuotesDroppedLongPathsRefused) {
  struct Case {
    std::string line;
    bool stored;
    std::string file;
  } cases[] = {
      {"", true, ""},
      {"/tmp/a.snrl", true, "/tmp/a.snrl"},
      {"\"/tmp/with blanks/a.snrl\"", true, "/tmp/with blanks/a.snrl"},
      {"\"/tmp/open quote.snrl", true, "/tmp/open quote.snrl"},
      {"/tmp/" + std::string(255, 'x'), true, "/tmp/" + std::string(255, 'x')},  // 260 fits
      {"/tmp/" + std::string(256, 'x'), false, ""},                            // 261 does not
      {"\"/tmp/" + std::string(255, 'x') + "\"", true, "/tmp/" + std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    char file[kPathSize] = "previous";
    EXPECT_EQ(StoreCommandLineFile(c.line.c_str(), file, sizeof(file)), c.stored) << c.line;
    EXPECT_EQ(std::string(file), c.file) << c.line;
  }
}

class MainWindowHeadless : public AppFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder("mainwin"));
    ASSERT_TRUE(WinGuiInitHeadless());
    InitBackBuffer();
    StartApp(false);
    saved_menu_height = MenuHeight;
  }
  void TearDown() override {
    EndMainWindow();
    EndApp();
    MenuHeight = saved_menu_height;
    ResetWindowGlobals();
  }
  int32_t saved_menu_height = 0;
};

TEST_F(MainWindowHeadless, FirstRunCentresTheMinimumWindowAndPaintsInsideCreation) {
  WindowW = 0;
  WinGuiTestSetDesktop(1921, 1081, 1041);
  MenuHeight = 66;
  ASSERT_EQ(MainWnd.Create(nullptr), 0);
  ASSERT_NE(MainWindowHandle, nullptr);
  EXPECT_EQ(FrameWidth, 0);
  EXPECT_EQ(MinWindowWidth, 629);
  // MinWindowHeight was MenuHeight + 360 at creation (the size below); the lane layout owns it after.
  RECT outer;
  GetWindowRect(MainWindowHandle, &outer);
  // Centre of the desktop's client area less half the size, halves rounded half away from zero.
  EXPECT_EQ(outer.left, 961 - 315);
  EXPECT_EQ(outer.top, 541 - 213);
  EXPECT_EQ(outer.right - outer.left, 629);
  EXPECT_EQ(outer.bottom - outer.top, 426);
  // The first paint ran before Create returned: lanes 0..2 exist and the non-client height was measured.
  EXPECT_TRUE(App->BuiltInLanesCreated);
  EXPECT_EQ(App->LaneCount, 3);
  RECT client;
  GetClientRect(MainWindowHandle, &client);
  EXPECT_EQ(MenuHeight, WinGuiTestMenuBarHeight()) << "measured: the window's height less its client height";
  EXPECT_EQ(WindowWidth, client.right);
  EXPECT_EQ(WindowHeight, client.bottom);
  Rect lane0 = App->Lanes[0].control->rect;
  EXPECT_EQ(lane0.top, WindowHeight - 22 - 105);
  EXPECT_EQ(lane0.bottom, WindowHeight - 22);
  EXPECT_EQ(WinGuiTestPixel(MainWindowHandle, 300, 10), 0xFF1E1E20u) << "the back buffer reached the window";
  EXPECT_NE(MainWnd.font, nullptr);
}

TEST_F(MainWindowHeadless, SavedPlacementIsRestoredEvenBelowTheMinimum) {
  WindowW = 300;
  WindowH = 200;
  WindowX = 40;
  WindowY = 30;
  ASSERT_EQ(MainWnd.Create(nullptr), 0);
  RECT outer;
  GetWindowRect(MainWindowHandle, &outer);
  EXPECT_EQ(outer.left, 40);
  EXPECT_EQ(outer.top, 30);
  EXPECT_EQ(outer.right, 340);
  EXPECT_EQ(outer.bottom, 230);
  MINMAXINFO info = {};
  SendMessageA(MainWindowHandle, WM_GETMINMAXINFO, 0, (LPARAM)&info);
  EXPECT_EQ(info.ptMinTrackSize.x, MinWindowWidth);
  EXPECT_EQ(info.ptMinTrackSize.y, MinWindowHeight);

  // A user resize reaches the layout globals at once.
  WinGuiTestUserResize(MainWindowHandle, 700, 500);
  EXPECT_EQ(WindowWidth, 700);
  EXPECT_EQ(WindowHeight, 500);
}

TEST_F(MainWindowHeadless, TimerRunsEvery41MsAndStopsWithTheWindow) {
  ASSERT_EQ(MainWnd.Create(nullptr), 0);
  WinGuiTestPump();
  int ticks = 0;
  MSG msg;
  for (int step = 0; step < 10; step++) {
    WinGuiTestAdvanceTime(41);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER && msg.hwnd == MainWindowHandle && msg.wParam == 0) ticks++;
      DispatchMessageA(&msg);
    }
  }
  EXPECT_EQ(ticks, 10);
  DestroyWindow(MainWindowHandle);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_QUIT) << "WM_DESTROY posts the quit message";
  EXPECT_EQ(msg.wParam, 0u);
  WinGuiTestAdvanceTime(100);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "no timer left";
  MainWindowHandle = nullptr;
}

TEST_F(MainWindowHeadless, OverlongDroppedPathIsToldNotOpened) {
  ASSERT_EQ(MainWnd.Create(nullptr), 0);
  WinGuiTestPump();
  WinGuiTestClearBoxes();
  std::string long_path = "/tmp/" + std::string(300, 'd') + ".snrl";
  WinGuiTestDropFiles(MainWindowHandle, {long_path});
  ASSERT_TRUE(WinGuiTestPumpUntil([] { return !WinGuiTestBoxes().empty(); }, 60000));
  auto boxes = WinGuiTestBoxes();
  EXPECT_NE(boxes[0].text.find("longer than 260 characters:\n" + long_path), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(boxes[0].from_worker) << "a warning, so the window procedure returns at once";
  EXPECT_STREQ(App->OpenedFile, "");
}

namespace {

// The value of one key of the settings file.
std::string SettingOf(const std::string& folder, const std::string& key) {
  WaitForFileWrites();  // the settings are written by the file writer
  std::ifstream in(folder + "x64/settings.ini", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return "<missing>";
}

}  // namespace

// Quit writes how the window is shown: a maximised window gives 3 and its restored rectangle, and
// comes back maximised, returning to that rectangle when restored.
TEST_F(MainWindowHeadless, MaximisedStateAndRestoredRectangleAreWrittenAndComeBack) {
  WinGuiTestSetDesktop(1920, 1080, 1040);
  struct Case {
    const char* name;
    int show;  // what the user did after the start
    const char* winstate;
  } cases[] = {{"left normal", SW_SHOWNORMAL, "1"}, {"maximised", SW_SHOWMAXIMIZED, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowState = 1;
    WindowX = 40;
    WindowY = 30;
    WindowW = 700;
    WindowH = 500;
    ASSERT_EQ(MainWnd.Create(nullptr), 0);
    ShowWindow(MainWindowHandle, c.show);
    App->WriteSettings();
    EXPECT_EQ(SettingOf(dir, "winstate"), c.winstate);
    EXPECT_EQ(SettingOf(dir, "winx"), "40");
    EXPECT_EQ(SettingOf(dir, "winy"), "30");
    EXPECT_EQ(SettingOf(dir, "winw"), "700");
    EXPECT_EQ(SettingOf(dir, "winh"), "500");
    EndMainWindow();

    // The next start, from what was written.
    WindowState = atoi(SettingOf(dir, "winstate").c_str());
    ASSERT_EQ(MainWnd.Create(nullptr), 0);
    WINDOWPLACEMENT placement = {};
    ASSERT_TRUE(GetWindowPlacement(MainWindowHandle, &placement));
    EXPECT_EQ((int)placement.showCmd, c.show);
    RECT outer;
    GetWindowRect(MainWindowHandle, &outer);
    if (c.show == SW_SHOWMAXIMIZED) {
      EXPECT_EQ(outer.right - outer.left, 1920) << "maximised over the work area";
      EXPECT_EQ(outer.bottom - outer.top, 1040);
      ShowWindow(MainWindowHandle, SW_RESTORE);
      GetWindowRect(MainWindowHandle, &outer);
    }
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    EXPECT_EQ(outer.right - outer.left, 700);
    EXPECT_EQ(outer.bottom - outer.top, 500);
    EndMainWindow();
  }
}

// A saved position on no screen (a monitor since removed, a hand-edited file) is moved into the
// screen's work area at start, so the next write saves it there; a window partly on the screen stays.
TEST_F(MainWindowHeadless, SavedPositionOnNoScreenComesBackInside) {
  WinGuiTestSetDesktop(1920, 1080, 1040);
  struct Case {
    int x, y, width, height;
    int placed_x, placed_y;
  } cases[] = {
      {30000, 200, 700, 500, 1220, 200},      // far right
      {30000, 30000, 700, 500, 1220, 540},    // far right and below
      {-5000, -4000, 700, 500, 0, 0},         // far left and above
      {100, 1070, 700, 500, 100, 1070},       // its top edge shows on the screen: left there
      {1900, 900, 700, 500, 1900, 900},       // partly on the screen: left where the user put it
      {-30000, 100, 2500, 1300, 0, 0},        // larger than the work area: its top-left corner shows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    WindowState = 1;
    WindowX = c.x;
    WindowY = c.y;
    WindowW = c.width;
    WindowH = c.height;
    ASSERT_EQ(MainWnd.Create(nullptr), 0);
    RECT outer;
    GetWindowRect(MainWindowHandle, &outer);
    EXPECT_EQ(outer.left, c.placed_x);
    EXPECT_EQ(outer.top, c.placed_y);
    EXPECT_EQ(outer.right - outer.left, c.width);
    App->WriteSettings();
    EXPECT_EQ(SettingOf(dir, "winx"), std::to_string(c.placed_x));
    EXPECT_EQ(SettingOf(dir, "winy"), std::to_string(c.placed_y));
    EndMainWindow();
  }
}
