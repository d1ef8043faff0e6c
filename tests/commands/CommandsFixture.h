// Command tests: the project fixture plus a headless main window that carries the built menu bar.
#pragma once

#include <string>
#include <vector>

#include "MainWindow.h"
#include "ProjectFixture.h"

inline LRESULT PlainMainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

class CommandsTest : public ProjectTest {
 public:
  void SetUp() override {
    ProjectTest::SetUp();
    CreatePlainMainWindow();
    ASSERT_NE(MainWindowHandle, nullptr);
    MainWnd.built = false;
    MainWnd.menu = nullptr;
    App->More = false;
    App->AllowSend = false;
  }

  void TearDown() override {
    // TearDown closes the project; no prompt and no window to update any more.
    if (IsWindow(MainWindowHandle)) DestroyWindow(MainWindowHandle);
    MainWindowHandle = nullptr;
    MainWnd.built = false;
    MainWnd.menu = nullptr;
    ProjectTest::TearDown();
  }

  // A headless main window of the program's class and title with a plain procedure.
  static void CreatePlainMainWindow() {
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = PlainMainProc;
    window_class.lpszClassName = "WndClass";
    RegisterClassA(&window_class);
    MainWindowHandle = CreateWindowExA(0, "WndClass", "Sonorel x64", WS_OVERLAPPEDWINDOW, 0, 0, 629, 420, nullptr,
                                       nullptr, nullptr, nullptr);
  }

  // The items of one popup of the bar: texts, "-" for a separator.
  static std::vector<std::string> PopupTexts(int position) {
    std::vector<std::string> texts;
    HMENU popup = GetSubMenu(GetMenu(MainWindowHandle), position);
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      char text[128];
      const UINT state = GetMenuState(popup, i, MF_BYPOSITION);
      if (state & MF_SEPARATOR) {
        texts.push_back("-");
        continue;
      }
      GetMenuStringA(popup, i, text, sizeof(text), MF_BYPOSITION);
      texts.push_back(text);
    }
    return texts;
  }
  // The command id of the bar's item with that text; -1 when absent.
  static int IdOf(const char* text) {
    HMENU bar_menu = GetMenu(MainWindowHandle);
    for (UINT id = 0; id < 118; ++id) {
      char item[128];
      if (GetMenuStringA(bar_menu, id, item, sizeof(item), MF_BYCOMMAND) > 0 && std::string(item) == text) return id;
    }
    return -1;
  }

  void Post(const char* text) { bar->PostAction(text, false); }
};
