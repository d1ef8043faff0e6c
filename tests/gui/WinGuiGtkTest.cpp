// The window layer on GTK under Xvfb: menus, sizes, painting, input, worker boxes, editor parents and
// files dragged onto a window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FileDrag.h"
#include "WinGui.h"
#include "WinGuiPump.h"
#include "WinGuiTesting.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool ctrl;
  HWND window;
  std::string dropped;  // WM_DROPFILES: the first file
};
std::vector<Seen> seen;
uint32_t fill_color = 0x00FF8800;  // COLORREF painted by WM_PAINT
// How long a test waits for what an xdotool action makes: only a failing test waits it out, and
// on a loaded machine xdotool itself has taken over 15 s.
const int kUserActionMs = 30000;

LRESULT TestProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  seen.push_back({message, wparam, lparam, GetKeyState(VK_CONTROL) < 0, window, ""});
  if (message == WM_DROPFILES) {
    char path[512] = "";
    DragQueryFileA((HDROP)wparam, 0, path, sizeof(path));
    seen.back().dropped = path;
    DragFinish((HDROP)wparam);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HBRUSH brush = CreateSolidBrush(fill_color);
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_CLOSE) return 0;  // the test closes it
  return DefWindowProcA(window, message, wparam, lparam);
}

bool Saw(UINT message, const std::function<bool(const Seen&)>& match = nullptr) {
  for (const Seen& s : seen)
    if (s.message == message && (!match || match(s))) return true;
  return false;
}

// Runs an xdotool command beside the pumping GUI thread.
std::thread Xdotool(const std::string& arguments) {
  return std::thread([arguments] {
    std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    if (system(command.c_str()) != 0) fprintf(stderr, "failed: %s\n", command.c_str());
  });
}

// Drags the source's file to a screen point beside this thread, which pumps the layer meanwhile;
// false when the drag did not end in time.
bool DragPumping(FileDragSource* source, POINT screen, bool* taken) {
  std::atomic<bool> done(false);
  std::thread user([&] {
    *taken = source->DragTo(screen.x, screen.y);
    done = true;
  });
  const bool ended = PumpUntil([&] { return done.load(); }, 20000);
  user.join();
  return ended;
}

Window TopLevelX(HWND window, Display* display) {
  // The X window of the client area, walked up to the root's child.
  Window x = WinGuiX11Window(window), root, parent, *children = nullptr;
  unsigned count;
  while (x) {
    if (!XQueryTree(display, x, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return x;
    x = parent;
  }
  return 0;
}

class WinGuiGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    ASSERT_TRUE(WinGuiInit(kWinGuiGtk, nullptr, nullptr)) << WinGuiLastError();
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = "GtkTest";
    RegisterClassA(&wc);
    seen.clear();
    window = CreateWindowExA(WS_EX_ACCEPTFILES, "GtkTest", "Layer test", WS_OVERLAPPEDWINDOW, 100, 80, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(window); }, 5000));
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
    WinGuiShutdown();
  }
  bool Viewable(HWND w) {
    XWindowAttributes a;
    Window top = TopLevelX(w, display);
    return top && XGetWindowAttributes(display, top, &a) && a.map_state == IsViewable;
  }
  Display* display = nullptr;
  HWND window = nullptr;
};

}  // namespace

TEST_F(WinGuiGtk, MenuBarTakesItsHeightAndSendsCommands) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 4, "Save &As...");
  AppendMenuA(file, MF_STRING, 5, "Export\tCtrl+E");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "File");
  seen.clear();
  SetMenu(window, bar);
  RECT client, outer;
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  int menu_height = (outer.bottom - outer.top) - client.bottom;
  EXPECT_GT(menu_height, 10) << "measured menu bar";
  EXPECT_LT(menu_height, 60);
  EXPECT_TRUE(Saw(WM_SIZE)) << "attaching the bar resized the client area at once";

  // Keyboard into the bar: F10 opens it, Down moves to the second item, Return chooses.
  Window top = TopLevelX(window, display);
  std::thread user = Xdotool("windowfocus --sync " + std::to_string(top) + " key F10 Down Down Return");
  bool chosen = PumpUntil([] { return Saw(WM_COMMAND); }, kUserActionMs);
  user.join();
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(Saw(WM_COMMAND, [](const Seen& s) { return LOWORD(s.wparam) == 5 || LOWORD(s.wparam) == 4; }));
}

TEST_F(WinGuiGtk, ProgramSizeHoldsAndPaintReachesTheScreen) {
  seen.clear();
  MoveWindow(window, 50, 60, 500, 320, TRUE);
  ASSERT_TRUE(Saw(WM_SIZE, [](const Seen& s) { return s.lparam == MAKELPARAM(500, 320); })) << "synchronous";
  PumpUntil([] { return false; }, 500);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 500);
  EXPECT_EQ(client.bottom, 320);
  XWindowAttributes a;
  XGetWindowAttributes(display, TopLevelX(window, display), &a);
  EXPECT_EQ(a.width, 500);
  EXPECT_EQ(a.height, 320);

  // The user (here xdotool) resizes: the procedure hears the new client size.
  seen.clear();
  std::thread user = Xdotool("windowsize --sync " + std::to_string(TopLevelX(window, display)) + " 560 340");
  bool resized = PumpUntil([] { return Saw(WM_SIZE, [](const Seen& s) { return s.lparam == MAKELPARAM(560, 340); }); },
                           kUserActionMs);
  user.join();
  EXPECT_TRUE(resized);
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 560);

  fill_color = RGB(0x12, 0x34, 0x56);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  PumpUntil([] { return false; }, 300);
  XImage* image = XGetImage(display, TopLevelX(window, display), 250, 160, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  EXPECT_EQ(pixel & 0xFFFFFF, 0x123456u) << std::hex << WinGuiTestPixel(window, 250, 160);
}

TEST_F(WinGuiGtk, KeysAndMouseBecomeMessagesWithTheirState) {
  Window top = TopLevelX(window, display);
  seen.clear();
  std::thread user = Xdotool("windowfocus --sync " + std::to_string(top) + " key ctrl+z space mousemove --window " +
                             std::to_string(top) + " 30 40 click 1");
  bool done = PumpUntil([] { return Saw(WM_LBUTTONUP); }, kUserActionMs);
  user.join();
  ASSERT_TRUE(done);
  EXPECT_TRUE(Saw(WM_KEYDOWN, [](const Seen& s) { return s.wparam == 'Z' && s.ctrl; }));
  EXPECT_TRUE(Saw(WM_KEYDOWN, [](const Seen& s) { return s.wparam == VK_SPACE && !s.ctrl; }));
  EXPECT_TRUE(Saw(WM_LBUTTONDOWN, [](const Seen& s) {
    return (s.wparam & MK_LBUTTON) && GET_X_LPARAM(s.lparam) == 30 && GET_Y_LPARAM(s.lparam) == 40;
  }));
}

TEST_F(WinGuiGtk, WorkerBoxWaitsForTheUserWhileTheGuiRuns) {
  SetTimer(window, 1, 41, nullptr);
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = MessageBoxA(window, "Cannot load settings file", "Warning", MB_OK | MB_ICONWARNING); });
  // The GUI thread keeps running its timer while the worker waits in its box.
  seen.clear();
  EXPECT_TRUE(PumpUntil([] { return Saw(WM_TIMER); }, 5000));
  EXPECT_EQ(answer.load(), 0);
  // The user answers the box, a window titled "Warning".
  std::thread user = Xdotool("search --sync --onlyvisible --name '^Warning$' windowfocus --sync key Return");
  bool answered = PumpUntil([&] { return answer != 0; }, kUserActionMs);
  user.join();
  if (!answered) WinGuiShutdown();  // releases the waiting worker
  worker.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer.load(), IDOK);
}

TEST_F(WinGuiGtk, ChildWindowIsARealX11ParentForAnEditor) {
  HWND host = CreateWindowExA(0, "static", "", WS_CHILD | WS_VISIBLE, 0, 30, 200, 100, window, (HMENU)(intptr_t)-1,
                              nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  unsigned long xid = WinGuiX11Window(host);
  ASSERT_NE(xid, 0u);
  // A plug-in makes its own window inside it on its own connection.
  Window editor = XCreateSimpleWindow(display, xid, 0, 0, 50, 50, 0, 0, 0xFF0000);
  XMapWindow(display, editor);
  XSync(display, False);
  Window root, parent, *children = nullptr;
  unsigned count;
  ASSERT_TRUE(XQueryTree(display, editor, &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, xid);
  XDestroyWindow(display, editor);
  XSync(display, False);
  EXPECT_TRUE(DestroyWindow(host));
  EXPECT_EQ(WinGuiX11Window(host), 0u);
}

namespace {
std::vector<std::string> page_commands;
HWND page_dialog = nullptr;

INT_PTR PageProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    page_dialog = dialog;
    SetWindowTextA(dialog, "Settings");
    HWND combo = CreateWindowExA(WS_EX_STATICEDGE, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10,
                                 150, 200, dialog, (HMENU)3, nullptr, nullptr);
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "44100");
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "48000");
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 50, 150, 24, dialog,
                    (HMENU)4, nullptr, nullptr);
    CreateWindowExA(0, "BUTTON", "Loop", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 90, 150, 24, dialog, (HMENU)6,
                    nullptr, nullptr);
    SetFocus(GetDlgItem(dialog, 4));
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == 4 && HIWORD(wparam) == EN_CHANGE) {
    char text[260];
    GetDlgItemTextA(dialog, 4, text, sizeof(text));
    page_commands.push_back(text);
  }
  if (message == WM_CLOSE) EndDialog(dialog, 1);
  return 0;
}
}  // namespace

TEST_F(WinGuiGtk, ModalPageTakesTypingAndClosesFromItsCloseBox) {
  DLGTEMPLATE tmpl = {};
  tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  tmpl.cx = 400 * 4 / 8;
  tmpl.cy = 306 * 8 / 16;
  page_commands.clear();
  page_dialog = nullptr;
  // The user types into the focused edit box, then closes the page with its close box.
  std::thread user([] {
    std::string command = "xdotool search --sync --onlyvisible --name '^Settings$' windowfocus --sync type 96 >/dev/null 2>&1";
    if (system(command.c_str()) != 0) fprintf(stderr, "failed: %s\n", command.c_str());
  });
  static std::thread* user_thread = &user;
  static Display* x = display;
  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    // Once the typing arrived, close the page the way the window manager does.
    if (page_commands.empty() || page_commands.back() != "96") return;
    KillTimer(nullptr, id);
    if (user_thread->joinable()) user_thread->join();
    XEvent event = {};
    Window top = TopLevelX(page_dialog, x);
    event.xclient.type = ClientMessage;
    event.xclient.window = top;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(x, "WM_DELETE_WINDOW", False);
    XSendEvent(x, top, False, NoEventMask, &event);
    XFlush(x);
  });
  SetTimer(window, 9, 8000, [](HWND, UINT, UINT_PTR, DWORD) {
    if (page_dialog) EndDialog(page_dialog, -2);  // give up rather than hang
  });
  INT_PTR result = DialogBoxIndirectParamA(nullptr, &tmpl, window, PageProc, 14);
  if (user.joinable()) user.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(page_commands, (std::vector<std::string>{"9", "96"}));
  EXPECT_FALSE(IsWindow(page_dialog));
}

TEST_F(WinGuiGtk, ControlsStayWithinTheSizesTheProgramGives) {
  fill_color = RGB(0x12, 0x34, 0x56);
  HFONT font = CreateFontA(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HWND edit = CreateWindowExA(0, "EDIT", "120.5", WS_CHILD | WS_VISIBLE | ES_CENTER | ES_AUTOHSCROLL, 10, 10, 100, 16,
                              window, (HMENU)217, nullptr, nullptr);
  HWND combo = CreateWindowExA(WS_EX_STATICEDGE, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 60, 180,
                               200, window, (HMENU)120, nullptr, nullptr);
  SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "Frequency");
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(edit, WM_SETFONT, (WPARAM)font, FALSE);
  SendMessageA(combo, WM_SETFONT, (WPARAM)font, FALSE);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  PumpUntil([] { return false; }, 500);
  Window top = TopLevelX(window, display);
  std::string shot = std::string(SCREENSHOT_DIR) + "/layer-controls.png";
  mkdir(SCREENSHOT_DIR, 0755);
  if (system(("import -window " + std::to_string(top) + " '" + shot + "'").c_str()) != 0) ADD_FAILURE() << "import";
  XImage* image = XGetImage(display, top, 0, 0, 300, 120, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  // Right below the edit box (16 high at y 10) the window shows through again.
  EXPECT_EQ(XGetPixel(image, 50, 30) & 0xFFFFFF, 0x123456u);
  EXPECT_NE(XGetPixel(image, 50, 18) & 0xFFFFFF, 0x123456u) << "the box itself is drawn";
  EXPECT_EQ(XGetPixel(image, 250, 60) & 0xFFFFFF, 0x123456u) << "right of the 180 wide list";
  EXPECT_EQ(XGetPixel(image, 100, 100) & 0xFFFFFF, 0x123456u) << "a closed list is one row high, not its list's 200";
  XDestroyImage(image);
  DeleteObject(font);
}

TEST_F(WinGuiGtk, ClickOnALabelReachesItsParent) {
  HWND label = CreateWindowExA(0, "static", "www.example.org", WS_CHILD | WS_VISIBLE | SS_CENTER, 100, 50, 150, 20,
                               window, (HMENU)0, nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  PumpUntil([] { return false; }, 200);
  Window top = TopLevelX(window, display);
  seen.clear();
  std::thread user = Xdotool("mousemove --sync --window " + std::to_string(top) + " 110 55 click 1");
  bool done = PumpUntil([] { return Saw(WM_LBUTTONUP); }, kUserActionMs);
  user.join();
  ASSERT_TRUE(done);
  EXPECT_TRUE(Saw(WM_LBUTTONDOWN, [](const Seen& s) {
    return (s.wparam & MK_LBUTTON) && GET_X_LPARAM(s.lparam) == 110 && GET_Y_LPARAM(s.lparam) == 55;
  })) << "in the parent's client coordinates";
}

// Pixels of a region of the client area that differ from the painted background.
static int InkIn(XImage* image, int left, int top, int right, int bottom) {
  int ink = 0;
  const unsigned long ground = ((fill_color & 0xFF) << 16) | (fill_color & 0xFF00) | ((fill_color >> 16) & 0xFF);
  for (int y = top; y < bottom; y++)
    for (int x = left; x < right; x++)
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != ground) ink++;
  return ink;
}

TEST_F(WinGuiGtk, LabelsDrawOneLineFromTheirTop) {
  fill_color = RGB(0xF0, 0xF0, 0xF0);
  HFONT font = CreateFontA(15, 0, 0, 0, FW_DONTCARE, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  // Texts a little wider than their labels, as on the Settings and Export pages, and a tall label.
  struct Case {
    const char* text;
    int x, y, width, height;
  } cases[] = {{"Default Duration:", 10, 20, 92, 15}, {"Sample Rate:", 10, 60, 75, 15}, {"Version 2.7", 200, 20, 110, 70}};
  for (const Case& c : cases) {
    HWND label = CreateWindowExA(0, "static", c.text, WS_CHILD | WS_VISIBLE, c.x, c.y, c.width, c.height, window,
                                 (HMENU)-1, nullptr, nullptr);
    SendMessageA(label, WM_SETFONT, (WPARAM)font, FALSE);
  }
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  PumpUntil([] { return false; }, 500);
  Window top = TopLevelX(window, display);
  XImage* image = XGetImage(display, top, 0, 0, 400, 120, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  for (const Case& c : cases) {
    EXPECT_GT(InkIn(image, c.x, c.y, c.x + c.width, c.y + 15), 20) << c.text << ": the text is on the first line";
    EXPECT_EQ(InkIn(image, c.x, c.y + 17, c.x + c.width, c.y + c.height + 15), 0) << c.text << ": nothing below it";
  }
  XDestroyImage(image);
  DeleteObject(font);
}

// A program places a point in a drop-down list by its 16-pixel rows below the box (the track tile
// does); a list opened around its chosen row, or with taller rows, puts another row there.
TEST_F(WinGuiGtk, DropDownListOpensBelowItsBoxWithCompactRows) {
  HFONT font = CreateFontA(15, 0, 0, 0, FW_DONTCARE, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HWND combo = CreateWindowExA(WS_EX_STATICEDGE, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 20, 180,
                               24 * 13, window, (HMENU)120, nullptr, nullptr);
  for (int row = 0; row < 12; row++) {
    char name[32];
    snprintf(name, sizeof(name), "Parameter %d", row + 1);
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)name);
  }
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(combo, WM_SETFONT, (WPARAM)font, FALSE);
  PumpUntil([] { return false; }, 300);
  Window top = TopLevelX(window, display);
  auto notified = [](WORD code) {
    return Saw(WM_COMMAND, [code](const Seen& s) { return LOWORD(s.wparam) == 120 && HIWORD(s.wparam) == code; });
  };
  seen.clear();
  std::thread open = Xdotool("mousemove --sync --window " + std::to_string(top) + " 100 29 click 1");
  ASSERT_TRUE(PumpUntil([&] { return notified(CBN_DROPDOWN); }, kUserActionMs));
  open.join();
  PumpUntil([] { return false; }, 300);
  std::string shot = std::string(SCREENSHOT_DIR) + "/layer-list-open.png";
  mkdir(SCREENSHOT_DIR, 0755);
  if (system(("import -window root '" + shot + "'").c_str()) != 0) ADD_FAILURE() << "import";
  // The ninth row's middle, below a box about 20 high.
  std::thread pick = Xdotool("mousemove --sync --window " + std::to_string(top) + " 100 " +
                             std::to_string(20 + 20 + 8 * 16 + 8) + " click 1");
  const bool closed = PumpUntil([&] { return notified(CBN_CLOSEUP); }, kUserActionMs);
  pick.join();
  ASSERT_TRUE(closed);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 8);
  EXPECT_TRUE(notified(CBN_SELCHANGE));
  DeleteObject(font);
}

// A file dragged from another program (the tests' drag source, as from a file manager) goes, as
// on Windows, to the window under the pointer if it takes files, else to its nearest ancestor that
// does: over an edit box, a plain child, a grandchild of a child that takes files, and the client
// area itself. GTK looks for a drop's target from the widget under the pointer up through its
// parents, so the layer's drop target is the top-level window.
TEST_F(WinGuiGtk, DraggedFileGoesToTheNearestWindowThatTakesFiles) {
  HWND edit = CreateWindowExA(0, "EDIT", "12:00", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 150, 24, window,
                              (HMENU)130, nullptr, nullptr);
  HWND plain = CreateWindowExA(0, "GtkTest", "", WS_CHILD | WS_VISIBLE, 10, 60, 150, 80, window, (HMENU)131, nullptr,
                               nullptr);
  HWND taker = CreateWindowExA(WS_EX_ACCEPTFILES, "GtkTest", "", WS_CHILD | WS_VISIBLE, 200, 60, 150, 120, window,
                               (HMENU)132, nullptr, nullptr);
  HWND inner = CreateWindowExA(0, "GtkTest", "", WS_CHILD | WS_VISIBLE, 20, 20, 80, 60, taker, (HMENU)133, nullptr,
                               nullptr);
  ASSERT_TRUE(edit && plain && taker && inner);
  PumpUntil([] { return false; }, 300);
  const std::string path = "/tmp/sonorel dropped file.snrl";
  FileDragSource source(display, path);
  ASSERT_TRUE(source.ready) << source.error;
  const struct {
    const char* over;
    HWND under;    // the window under the pointer
    POINT at;      // in its client area
    HWND target;   // the window that gets WM_DROPFILES
  } drops[] = {
      {"the edit box", edit, {75, 12}, window},
      {"a plain child", plain, {75, 40}, window},
      {"a grandchild", inner, {40, 30}, taker},
      {"the client area", window, {300, 250}, window},
  };
  for (const auto& drop : drops) {
    SCOPED_TRACE(drop.over);
    POINT screen = drop.at;
    ClientToScreen(drop.under, &screen);
    seen.clear();
    bool taken = false;
    ASSERT_TRUE(DragPumping(&source, screen, &taken));
    EXPECT_TRUE(taken) << source.error << "\n" << source.Log();
    ASSERT_TRUE(PumpUntil([] { return Saw(WM_DROPFILES); }, 5000));
    EXPECT_TRUE(Saw(WM_DROPFILES, [&](const Seen& s) { return s.window == drop.target && s.dropped == path; }));
    EXPECT_FALSE(Saw(WM_DROPFILES, [&](const Seen& s) { return s.window != drop.target; }));
  }
}

// Where no window takes files a drag is refused while it moves, as Windows shows the no-drop cursor
// there: over a top-level window that takes none, over its child, and over a disabled child and a
// disabled top-level window that take files. The source hears the refusal and its drag fails, so it does not count the file as
// moved; no window gets WM_DROPFILES. A drop on the window that takes files comes last: it still
// goes through, and any drop sent before it would have arrived by then.
TEST_F(WinGuiGtk, DragOverWindowsThatTakeNoFilesIsRefused) {
  HWND other = CreateWindowExA(0, "GtkTest", "Takes no files", WS_OVERLAPPEDWINDOW, 600, 80, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  HWND child = other ? CreateWindowExA(0, "GtkTest", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 80, other, (HMENU)140,
                                       nullptr, nullptr)
                     : nullptr;
  HWND off = other ? CreateWindowExA(WS_EX_ACCEPTFILES, "GtkTest", "", WS_CHILD | WS_VISIBLE, 150, 10, 120, 80, other,
                                     (HMENU)141, nullptr, nullptr)
                   : nullptr;
  HWND disabled = CreateWindowExA(WS_EX_ACCEPTFILES, "GtkTest", "Disabled", WS_OVERLAPPEDWINDOW, 600, 400, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(other && child && off && disabled);
  ShowWindow(other, SW_SHOWNORMAL);
  ShowWindow(disabled, SW_SHOWNORMAL);
  EnableWindow(off, FALSE);
  EnableWindow(disabled, FALSE);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(other) && Viewable(disabled); }, 5000));
  const std::string path = "/tmp/sonorel refused file.snrl";
  FileDragSource source(display, path);
  ASSERT_TRUE(source.ready) << source.error;
  const struct {
    const char* over;
    HWND under;  // the window under the pointer
    POINT at;    // in its client area
    bool taken;
  } drags[] = {
      {"a window that takes no files", other, {200, 150}, false},
      {"its child", child, {60, 40}, false},
      {"its disabled child that takes files", off, {60, 40}, false},
      {"a disabled window that takes files", disabled, {150, 100}, false},
      {"the window that takes files", window, {300, 250}, true},
  };
  seen.clear();
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.over);
    POINT screen = drag.at;
    ClientToScreen(drag.under, &screen);
    bool taken = false;
    ASSERT_TRUE(DragPumping(&source, screen, &taken));
    EXPECT_EQ(taken, drag.taken) << source.error << "\n" << source.Log();
    EXPECT_EQ(source.refused, !drag.taken) << source.error << "\n" << source.Log();
  }
  ASSERT_TRUE(PumpUntil([] { return Saw(WM_DROPFILES); }, 5000));
  EXPECT_FALSE(Saw(WM_DROPFILES, [&](const Seen& s) { return s.window != window; }));
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_DROPFILES; }), 1);
}
