// Child dialog tests: the command fixture's headless main window, a page opened through its menu
// command and the user's actions run inside the page's own modal loop.
#pragma once

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "APIwin.h"
#include "CommandsFixture.h"
#include "StatesLog.h"
#include "WinGuiDialogsState.h"

// One child control as the user sees it.
struct ControlView {
  std::string kind;  // window class, lower case
  int id;
  std::string text;
  int x, y, width, height;  // in the dialog's client area
  bool visible;
  bool enabled;
};

class DialogsTest : public CommandsTest {
 public:
  void SetUp() override {
    CommandsTest::SetUp();
    // The association lives under these folders; never the real home's.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      saved_env.push_back(value ? value : "\x01");
    }
    setenv("XDG_DATA_HOME", (dir + "xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "xdg-config").c_str(), 1);
    // An output device that does not exist: every stream open fails the same way in every
    // environment, and the attempt shows as its warning.
    App->OutputDevice = 9999;
    WinGuiTestSetCursor(100, 100);
    WinGuiTestClearBoxes();
  }

  void TearDown() override {
    const char* names[2] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    for (int i = 0; i < 2; ++i) {
      if (saved_env[i] == "\x01") unsetenv(names[i]);
      else setenv(names[i], saved_env[i].c_str(), 1);
    }
    CommandsTest::TearDown();
  }

  // The states fixture as a track whose processed blocks `watch` counts, then the stream opened
  // on the output device chosen: a page meets a stream that runs the chain.
  void AddWatchedTrackAndOpen() {
    slot = AddTrack("FixtureStates");
    ASSERT_GE(slot, 0);
    AEffect* effect = App->Slots[slot].effect;
    effect->dispatcher(effect, effVendorSpecific, kStatesWatch, 0, &watch, 0.0f);
    App->OpenAudio();
  }
  int slot = -1;
  StatesWatch watch;

  // Opens the page with its menu command and runs each step inside the dialog's modal loop, one
  // timer tick apart (so a dialog that ended early is seen), then presses the close box. A
  // dialog that refuses to close is ended anyway and fails the test.
  void RunPage(int command, const std::vector<std::function<void(HWND)>>& steps) {
    current_steps = &steps;
    next_step = 0;
    ASSERT_NE(SetTimer(nullptr, 0, 1, RunNextStep), 0u);
    App->ClickMenu(command);
    if (guard_timer) KillTimer(nullptr, guard_timer);
    guard_timer = 0;
    EXPECT_EQ(next_step, steps.size()) << "the dialog ended before all steps ran";
    current_steps = nullptr;
  }
  void RunPage(int command, const std::function<void(HWND)>& actions) {
    RunPage(command, std::vector<std::function<void(HWND)>>{actions});
  }

  static void RunNextStep(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = ChildDialogWindow;
    if (!IsWindow(dialog) || next_step >= current_steps->size()) return;
    (*current_steps)[next_step++](dialog);
    if (next_step < current_steps->size()) {
      SetTimer(nullptr, 0, 1, RunNextStep);
      return;
    }
    WinGuiTestClose(dialog);
    guard_timer = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR guard, DWORD) {
      KillTimer(nullptr, guard);
      guard_timer = 0;
      ADD_FAILURE() << "the dialog did not close";
      EndDialog(ChildDialogWindow, 0);
    });
  }

  // The dialog's controls in creation order.
  static std::vector<ControlView> Controls(HWND dialog) {
    std::vector<ControlView> views;
    for (HWND c = FindWindowExA(dialog, nullptr, nullptr, nullptr); c; c = FindWindowExA(dialog, c, nullptr, nullptr)) {
      ControlView view;
      char text[300];
      GetClassNameA(c, text, sizeof(text));
      view.kind = text;
      for (char& ch : view.kind) ch = (char)tolower((unsigned char)ch);
      view.id = GetDlgCtrlID(c);
      GetWindowTextA(c, text, sizeof(text));
      view.text = text;
      RECT r;
      GetWindowRect(c, &r);
      POINT corner = {r.left, r.top};
      ScreenToClient(dialog, &corner);
      view.x = corner.x;
      view.y = corner.y;
      view.width = r.right - r.left;
      view.height = r.bottom - r.top;
      view.visible = IsWindowVisible(c) != 0;
      view.enabled = IsWindowEnabled(c) != 0;
      views.push_back(view);
    }
    return views;
  }

  static std::string Text(HWND dialog, int id) {
    char text[300];
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
  }
  static int Selection(HWND dialog, int id) { return (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0); }

  // The box texts shown since the last clear (each warning raised so far is waited for).
  static std::vector<std::string> Boxes() {
    WinGuiTestPumpUntil([] { return WarningJobsOpen() == 0; }, 60000);
    std::vector<std::string> texts;
    for (const WinGuiBoxRecord& box : WinGuiTestBoxes()) texts.push_back(box.text);
    return texts;
  }

  static const std::vector<std::function<void(HWND)>>* current_steps;
  static size_t next_step;
  static UINT_PTR guard_timer;
  std::vector<std::string> saved_env;
};

inline const std::vector<std::function<void(HWND)>>* DialogsTest::current_steps = nullptr;
inline size_t DialogsTest::next_step = 0;
inline UINT_PTR DialogsTest::guard_timer = 0;

inline const char kOpenFailure[] = "Audio error (open), check your sound driver!";
