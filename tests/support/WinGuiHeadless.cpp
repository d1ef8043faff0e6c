// Headless window backend for tests: virtual time, no display, answers scripted by the test.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <deque>

#include "WinGuiInternal.h"
#include "WinGuiTesting.h"

namespace wingui {

namespace {

// Replaces the window system with a Platform that draws nothing and takes its clock, desktop,
// cursor and dialog answers from the shared hs. WinGuiInitHeadless registers the maker before
// WinGuiInit, which is then asked for the headless kind. Tests queue answers first, then feed
// input through the window layer's own entry points, pump the messages, and read back the records.
// hs.mutex covers the records and answer queues; the clock, desktop and cursor are used without
// it.
constexpr int kHeadlessMenuBarHeight = 20;

struct HeadlessState {
  uint64_t now = 1000;
  RECT screen = {0, 0, 1920, 1080};
  RECT work = {0, 0, 1920, 1040};
  POINT cursor = {100, 100};
  std::mutex mutex;  // answers and records may be touched by any thread
  std::vector<WinGuiBoxRecord> boxes;
  std::deque<int> box_answers;
  std::vector<WinGuiFileDialogRecord> file_dialogs;
  // The bool is false for a cancel, so an empty path can still be an accepted answer.
  std::deque<std::pair<bool, std::string>> file_answers;
  std::deque<UINT> popup_answers;
};

HeadlessState hs;

// Zero only looks, and -1 waits without limit. The read uses up the wake; left unread, it would
// make the next poll return at once.
void DrainWake(int timeout_ms) {
  int fd = EventFd();
  if (fd < 0) return;
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) > 0) {
    uint64_t count;
    ssize_t got = read(fd, &count, sizeof(count));
    (void)got;
  }
}

struct HeadlessPlatform : Platform {
  uint64_t NowMs() override { return hs.now; }

  // Zero takes a pending wake, a negative timeout blocks until one comes, and a positive one moves
  // the clock without sleeping: at 1000, a wait of 250 returns at once with the time at 1250.
  void Wait(int timeout_ms) override {
    if (timeout_ms == 0) {
      DrainWake(0);
      return;
    }
    if (timeout_ms > 0) {
      // Nothing else to do before the next timer: jump there, unless another thread calls first.
      struct pollfd p = {EventFd(), POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        // The clock stays put here, so the caller can serve the other thread's call before the
        // timer comes due.
        DrainWake(0);
        return;
      }
      hs.now += (uint64_t)timeout_ms;
      return;
    }
    DrainWake(-1);
  }

  void CreateNative(Window*) override {}
  void DestroyNative(Window*) override {}
  void ShowNative(Window* w) override {
    if (!w->visible || w->parent) return;
    const int show = w->show_command;
    if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE) {
      // The maximized flag is passed on unchanged, so a minimized window still knows that it was
      // maximized.
      NativeStateChanged(w->handle, w->maximized, true);
    } else if ((show == SW_SHOWNORMAL || show == SW_RESTORE) && (w->maximized || w->minimized)) {
      // Back to the restored rectangle, as a window manager does.
      HWND handle = w->handle;
      // Copied before the calls below, which may change the record or remove it; for the same
      // reason the window is looked up again by its handle.
      const RECT normal = w->normal;
      NativeStateChanged(handle, false, false);
      NativeMoved(handle, normal.left, normal.top);
      Window* again = FindWindowRecord(handle);
      const int menu = again && again->menu ? kHeadlessMenuBarHeight : 0;
      if (again) NativeResized(handle, normal.right - normal.left, normal.bottom - normal.top - menu);
    } else if (show == SW_SHOWMAXIMIZED && !w->maximized) {
      HWND handle = w->handle;
      NativeStateChanged(handle, true, false);
      w->x = hs.work.left;
      w->y = hs.work.top;
      int menu = w->menu ? kHeadlessMenuBarHeight : 0;
      NativeResized(handle, hs.work.right - hs.work.left, hs.work.bottom - hs.work.top - menu);
      if (Window* again = FindWindowRecord(handle)) {
        // This is the size with the menu bar: on the default desktop the window is 1040 high,
        // while NativeResized was given 1020.
        again->width = hs.work.right - hs.work.left;
        again->height = hs.work.bottom - hs.work.top;
      }
    }
  }
  void PlaceNative(Window*) override {}
  void TitleNative(Window*) override {}
  void MenuBarNative(Window*) override {}
  void MenuItemNative(Menu*, int) override {}
  void PresentNative(Window*, const RECT&) override {}
  void ControlNative(Window*) override {}
  void AcceptFilesNative(Window*) override {}
  void EnableNative(Window*) override {}
  void FocusNative(Window*) override {}
  int MenuBarHeight(Window*) override { return kHeadlessMenuBarHeight; }
  void Desktop(RECT* screen, RECT* work) override {
    *screen = hs.screen;
    *work = hs.work;
  }
  POINT CursorPos() override { return hs.cursor; }

  void ShowBox(const std::shared_ptr<BoxRequest>& shown) override {
    BoxRequest* box = shown.get();
    int answer;
    {
      std::lock_guard<std::mutex> lock(hs.mutex);
      hs.boxes.push_back({box->owner, box->text, box->caption, box->type, box->from_worker});
      if (!hs.box_answers.empty()) {
        answer = hs.box_answers.front();
        hs.box_answers.pop_front();
      } else {
        // With no queued answer, both kinds of Yes/No box get Yes and the others get OK.
        answer = ((box->type & MB_TYPEMASK) == MB_YESNO || (box->type & MB_TYPEMASK) == MB_YESNOCANCEL) ? IDYES : IDOK;
      }
    }
    // Called after the lock is released, so whatever it sets off can read or queue boxes without a
    // deadlock.
    FinishBox(box, answer);
  }

  bool RunFileDialog(FileRequest* request) override {
    std::lock_guard<std::mutex> lock(hs.mutex);
    std::string filters;
    // Joins the pairs with bars: ("Audio", "*.wav") and ("All", "*") become "Audio|*.wav|All|*".
    for (auto& f : request->filters) filters += (filters.empty() ? "" : "|") + f.first + "|" + f.second;
    hs.file_dialogs.push_back({(int)request->kind, request->title, filters, request->initial, request->flags});
    // The dialog is recorded before this check, so cancelled ones are listed too.
    if (hs.file_answers.empty()) return false;
    auto answer = hs.file_answers.front();
    hs.file_answers.pop_front();
    if (!answer.first) return false;
    request->result = answer.second;
    return true;
  }

  UINT_PTR RunPopupMenu(Menu*, int, int, HWND) override {
    std::lock_guard<std::mutex> lock(hs.mutex);
    if (hs.popup_answers.empty()) return 0;
    UINT id = hs.popup_answers.front();
    hs.popup_answers.pop_front();
    return id;
  }

  unsigned long X11Id(Window*) override { return 0; }
};

// Starts each platform with the clock at 1000 and no records or answers; the desktop and cursor
// stay as last set.
Platform* NewHeadlessPlatform() {
  std::lock_guard<std::mutex> lock(hs.mutex);
  hs.now = 1000;
  hs.boxes.clear();
  hs.box_answers.clear();
  hs.file_dialogs.clear();
  hs.file_answers.clear();
  hs.popup_answers.clear();
  return new HeadlessPlatform();
}

}  // namespace

}  // namespace wingui

using namespace wingui;

bool WinGuiInitHeadless() {
  SetHeadlessPlatformMaker(NewHeadlessPlatform);
  return WinGuiInit(kWinGuiHeadless, nullptr, nullptr);
}

// Moves the clock and dispatches nothing, so a test has to pump afterwards.
void WinGuiTestAdvanceTime(unsigned milliseconds) { hs.now += milliseconds; }
uint64_t WinGuiTestNow() { return hs.now; }

int WinGuiTestPump() {
  int count = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The peek has already removed the quit message, so it is posted again. The loop must then
      // end, or it would keep taking the same message; it is not counted.
      PostQuitMessage((int)msg.wParam);  // keep it for the caller's loop
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    count++;
  }
  return count;
}

bool WinGuiTestPumpUntil(const std::function<bool()>& done, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    WinGuiTestPump();
    // Checked before the deadline, so a timeout of 0 still gets one pump and one check.
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // Waits in real time, 20 ms at most, so a condition that changes without a wake is still
    // noticed.
    DrainWake((int)std::min<long long>(left, 20));
  }
}

std::vector<WinGuiBoxRecord> WinGuiTestBoxes() {
  std::lock_guard<std::mutex> lock(hs.mutex);
  return hs.boxes;
}

void WinGuiTestClearBoxes() {
  std::lock_guard<std::mutex> lock(hs.mutex);
  hs.boxes.clear();
}

void WinGuiTestQueueBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(hs.mutex);
  hs.box_answers.push_back(answer);
}

void WinGuiTestQueueFileAnswer(const char* path) {
  std::lock_guard<std::mutex> lock(hs.mutex);
  hs.file_answers.push_back({path != nullptr, path ? path : ""});
}

std::vector<WinGuiFileDialogRecord> WinGuiTestFileDialogs() {
  std::lock_guard<std::mutex> lock(hs.mutex);
  return hs.file_dialogs;
}

void WinGuiTestQueuePopupAnswer(UINT id) {
  std::lock_guard<std::mutex> lock(hs.mutex);
  hs.popup_answers.push_back(id);
}

void WinGuiTestSetDesktop(int width, int height, int work_area_height) {
  hs.screen = {0, 0, width, height};
  hs.work = {0, 0, width, work_area_height};
}

void WinGuiTestSetCursor(int x, int y) { hs.cursor = {x, y}; }
int WinGuiTestMenuBarHeight() { return kHeadlessMenuBarHeight; }

void WinGuiTestKey(HWND window, int virtual_key, bool ctrl) {
  PostInput(window, WM_KEYDOWN, (WPARAM)virtual_key, 1, ctrl ? kKeyCtrl : 0);
  // Bits 30 and 31 say that the key was down and is now released, as Win32 does for WM_KEYUP. Ctrl
  // travels only in the state argument, with no key message of its own.
  PostInput(window, WM_KEYUP, (WPARAM)virtual_key, (LPARAM)0xC0000001u, ctrl ? kKeyCtrl : 0);
}

// Only the two button-down messages carry a button; moves and releases are posted with none held.
void WinGuiTestMouse(HWND window, UINT message, int x, int y) {
  WPARAM keys = 0;
  unsigned state = 0;
  if (message == WM_LBUTTONDOWN) {
    keys = MK_LBUTTON;
    state = kKeyLeft;
  } else if (message == WM_RBUTTONDOWN) {
    keys = MK_RBUTTON;
    state = kKeyRight;
  }
  PostInput(window, message, keys, MAKELPARAM(x, y), state);
}

void WinGuiTestDropFiles(HWND window, const std::vector<std::string>& paths) {
  Window* w = FindWindowRecord(window);
  if (!w || !w->accept_files) return;
  PostInput(window, WM_DROPFILES, (WPARAM)NewDrop(paths), 0, 0);
}

void WinGuiTestChooseMenu(HWND window, UINT id) { MenuChosen(window, id); }

void WinGuiTestUserResize(HWND window, int client_width, int client_height) {
  NativeResized(window, client_width, client_height);
}

// Sent, not posted, so the window has handled it when this returns.
void WinGuiTestClose(HWND window) { SendMessageA(window, WM_CLOSE, 0, 0); }

void WinGuiTestTypeText(HWND edit, const char* text) {
  Window* w = FindWindowRecord(edit);
  if (!w || w->control != kControlEdit) return;
  // Replaces the whole text and notifies once, not once per character.
  w->title = text ? text : "";
  ControlNotify(edit, EN_CHANGE);
}

void WinGuiTestChooseItem(HWND combo, int index) {
  Window* w = FindWindowRecord(combo);
  if (!w || w->control != kControlCombo) return;
  w->dropped = true;
  ControlNotify(combo, CBN_DROPDOWN);
  // Looked up again after each notification, since the handler may destroy the combo box.
  w = FindWindowRecord(combo);
  if (!w) return;
  // Choosing the current item or an index out of range only opens and closes the list, with no
  // CBN_SELCHANGE.
  if (index >= 0 && (size_t)index < w->items.size() && index != w->selection) {
    w->selection = index;
    ControlNotify(combo, CBN_SELCHANGE);
  }
  w = FindWindowRecord(combo);
  if (!w) return;
  w->dropped = false;
  ControlNotify(combo, CBN_CLOSEUP);
}

void WinGuiTestClickButton(HWND button) {
  Window* w = FindWindowRecord(button);
  if (!w) return;
  // Flipped before the notification, so the handler already sees the new state.
  if (w->control == kControlCheckBox) w->checked = !w->checked;
  ControlNotify(button, BN_CLICKED);
}

uint32_t WinGuiTestPixel(HWND window, int x, int y) {
  Window* w = FindWindowRecord(window);
  if (!w || w->surface.empty() || x < 0 || y < 0 || x >= w->client_width || y >= w->client_height) return 0;
  // Rows lie one after another: in a window 100 pixels wide, (3, 2) is element 203.
  return w->surface[(size_t)y * w->client_width + x];
}

std::vector<WinGuiSurfaceRecord> WinGuiTestSurfaces() {
  std::vector<WinGuiSurfaceRecord> surfaces;
  // Collected on the GUI thread, which owns the windows; the lambda fills a local by reference, so
  // it has to finish before the return.
  RunOnGui([&] {
    for (Window* w : AllWindows())
      if (!w->surface.empty() && w->client_width > 0)
        surfaces.push_back({w->handle, w->client_width, (int)(w->surface.size() / (size_t)w->client_width)});
  });
  return surfaces;
}
