// The main window: creation, the window procedure, the paint of tiles and lanes, and WinMain's loop.
#include "MainWindow.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "App.h"
#include "Controls.h"
#include "Helpers.h"

// Creates the main window, answers its messages, paints tiles and lanes through a back buffer and
// runs the message loop. WinMain stores the command line's file, then calls Create, whose
// UpdateWindow sends the first WM_PAINT; that paint builds the first lanes and opens the start-up
// file before the loop begins. Sizes, timer ticks, mouse input and commands reach MainWindowProc,
// which hands them to App. The window's size and placement live in globals shared with the layout
// code, and painting is done under App's Lock.
MainWindow MainWnd;

namespace {

bool loopStarted = false;  // for the trace: the first paint comes before the loop
int timerTicks = 0;

// Halves move away from zero on both sides: 314.5 gives 315, and -2.5 gives -floor(3.0) = -3.
int32_t RoundHalfAway(double v) { return (int32_t)(v < 0 ? -floor(-v + 0.5) : floor(v + 0.5)); }

// A saved position that lies on no screen (a monitor since removed, a damaged settings file) is
// moved into the nearest screen's work area, whole when it fits; a window on a screen stays.
void KeepOnScreen(int32_t* x, int32_t* y, int32_t width, int32_t height) {
  // At least one pixel each way, because an empty rectangle would meet no screen.
  const RECT place = {*x, *y, *x + std::max(width, 1), *y + std::max(height, 1)};
  if (MonitorFromRect(&place, MONITOR_DEFAULTTONULL)) return;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoA(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  // With a work area from 0 to 1920, a window 800 wide saved at 2500 moves to min(2500, 1120) =
  // 1120. One 2200 wide gives min(2500, -280), which the outer max lifts to 0: a window too large
  // keeps its left and top edges in view.
  const RECT& work = monitor.rcWork;
  *x = std::max(work.left, std::min(*x, work.right - width));
  *y = std::max(work.top, std::min(*y, work.bottom - height));
}

// Rectangles overlap when they share a pixel; touching edges do not count. Within the paint
// rectangle, a control counts only where the paint's region (the areas invalidated) meets it.
bool Overlaps(Rect& control, const Rect& paint) {
  // Must come before the comparison, which reads only the effective edges. The strict signs make
  // right and bottom exclusive: a control ending at 100 does not meet a paint starting at 100.
  control.MakeValid();
  return control.effLeft < paint.right && paint.left < control.effRight && control.effTop < paint.bottom &&
         paint.top < control.effBottom &&
         PaintTouches(control.effLeft, control.effTop, control.effRight, control.effBottom);
}

// The invalid region's rectangles, read before BeginPaint validates them; none when the region
// has more than a paint area holds (the paint then takes rcPaint, their bounds).
PaintArea UpdateArea(HWND window) {
  PaintArea area = {0, {}};
  // GetUpdateRgn copies into an existing region, so an empty one is made first; it stays ours and
  // is deleted below.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  const int kind = GetUpdateRgn(window, region, FALSE);
  if (kind == SIMPLEREGION || kind == COMPLEXREGION) {
    struct {
      RGNDATAHEADER header;
      RECT rects[PaintArea::kMaxPaintRects];
    } data;
    // GetRegionData returns 0 when the buffer is too small, so nCount can't exceed the room in
    // rects and the count stays 0 for a more broken-up region.
    if (GetRegionData(region, sizeof(data), (RGNDATA*)&data) != 0) {
      area.count = (int32_t)data.header.nCount;
      for (int32_t i = 0; i < area.count; i++) area.rects[i] = data.rects[i];
    }
  }
  DeleteObject(region);
  return area;
}

}  // namespace

void TraceStep(const char* format, ...) {
  // The environment is read once, at the first call; later changes to the variable have no effect.
  // Only the first character of its value counts.
  static const bool enabled = getenv("SONOREL_TRACE") && getenv("SONOREL_TRACE")[0] == '1';
  if (!enabled) return;
  va_list args;
  va_start(args, format);
  fprintf(stderr, "trace: ");
  vfprintf(stderr, format, args);
  fprintf(stderr, "\n");
  // Flushed at each step, so the last trace line is out even if the process dies right after it.
  fflush(stderr);
  va_end(args);
}

// The font is released at normal process exit, whichever way exit is reached.
void InitMainWindow() { atexit(DestroyMainWindow); }

void DestroyMainWindow() {
  TraceStep("exit DestroyMainWindow");
  if (MainWnd.font) DeleteObject(MainWnd.font);
  // Cleared so that a second call finds nothing to delete.
  MainWnd.font = nullptr;
}

int MainWindow::Create(HINSTANCE instance) {
  built = false;
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1000));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(0x37, 0x37, 0x37));
  wc.lpszClassName = "WndClass";
  HWND window = nullptr;
  // A failed registration leaves the window null, so both failures end in the same message and in
  // -1, on which WinMain returns.
  if (RegisterClassExA(&wc)) {
    // WM_CREATE runs inside this call, before the handle is returned. The last argument arrives
    // there as lpCreateParams and is kept as the window's user data.
    window = CreateWindowExA(WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES, "WndClass", ApplicationTitle, WS_OVERLAPPEDWINDOW,
                             CW_USEDEFAULT, CW_USEDEFAULT, WindowWidth, WindowHeight, nullptr, nullptr, instance, this);
  }
  if (!window) {
    MessageBoxA(nullptr, "Window Creation Failed!", "Error!", MB_ICONEXCLAMATION | MB_OK);
    return -1;
  }
  // State 3 is the maximized showCmd that TakeWindowPlacement stores; any other state, minimized
  // included, opens as a normal window.
  ShowWindow(window, WindowState == 3 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // Sends WM_PAINT straight to the window procedure, so code reached from that paint must not
  // count on the font made below.
  UpdateWindow(window);  // the first paint: lanes, start-up file, audio stream
  InstanceHandle = instance;
  font = CreateFontA(15, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
  SendMessageA(window, WM_SETFONT, (WPARAM)font, TRUE);
  // Lets these messages in from processes of lower integrity, which Windows otherwise holds back
  // from an elevated window.
  ChangeWindowMessageFilterEx(window, WM_DROPFILES, MSGFLT_ALLOW, nullptr);
  ChangeWindowMessageFilterEx(window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  ChangeWindowMessageFilterEx(window, WM_COPYGLOBALDATA, MSGFLT_ALLOW, nullptr);
  return 0;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      // CreateWindowExA has not returned yet, so the handle is stored here for the code that this
      // message calls.
      MainWindowHandle = window;
      CREATESTRUCTA* cs = (CREATESTRUCTA*)lparam;
      SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)cs->lpCreateParams);
      RECT client;
      GetClientRect(window, &client);
      // Holds the frame's width only if the window was created 629 wide: a client width of 609
      // gives 20, and the least outer width becomes 649.
      FrameWidth = 629 - client.right;
      MinWindowHeight = MenuHeight + 360;
      MinWindowWidth = 629 + FrameWidth;
      // A width of 0 means no saved placement; the window is then centred on the desktop at its
      // least size. PaintMainWindow makes the same test before it measures MenuHeight.
      if (WindowW != 0) {
        KeepOnScreen(&WindowX, &WindowY, WindowW, WindowH);
        MoveWindow(window, WindowX, WindowY, WindowW, WindowH, TRUE);
      } else {
        RECT desktop;
        GetClientRect(GetDesktopWindow(), &desktop);
        int32_t left = RoundHalfAway(desktop.right / 2.0) - RoundHalfAway(MinWindowWidth / 2.0);
        int32_t top = RoundHalfAway(desktop.bottom / 2.0) - RoundHalfAway(MinWindowHeight / 2.0);
        MoveWindow(window, left, top, MinWindowWidth, MinWindowHeight, TRUE);
      }
      // One tick each 41 ms, about 24 a second; automation and audio notices are applied at this
      // pace.
      SetTimer(window, 0, 41, nullptr);
      DragAcceptFiles(window, TRUE);
      App->BuildMainMenu();
      return 0;
    }
    case WM_SIZE:
    case WM_SIZING: {
      RECT client;
      GetClientRect(window, &client);
      WindowWidth = client.right;
      WindowHeight = client.bottom;
      TraceStep("window size %dx%d", WindowWidth, WindowHeight);
      // Does nothing until the first paint has created the lanes. Later it may grow the window
      // through LayoutLanes, whose SetWindowPos can bring a new WM_SIZE in here before this call
      // returns.
      App->RelayoutTiles();
      return 0;
    }
    case WM_PAINT: {
      // Only the region's rectangles are cleared, drawn and copied (the paint DC is cut to them).
      const PaintArea outer = CurrentPaintArea;  // the first paint runs a paint inside a paint
      PaintArea area = UpdateArea(window);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      // An empty list means the region was too broken up or could not be read; its bounds then
      // serve as the one rectangle.
      if (area.count == 0) area = PaintArea{1, {ps.rcPaint}};
      // The back buffer keeps the client's size: a small paint neither reallocates nor clears it.
      RECT client;
      GetClientRect(window, &client);
      BackBuffer->resize(client.right > ps.rcPaint.right ? client.right : ps.rcPaint.right,
                         client.bottom > ps.rcPaint.bottom ? client.bottom : ps.rcPaint.bottom);
      // Set before painting, since PaintMainWindow clears just these rectangles.
      CurrentPaintArea = area;
      App->PaintMainWindow(MakeRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom));
      BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
             ps.rcPaint.bottom - ps.rcPaint.top, BackBuffer->getDC(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
      // A nested paint has put its own area here; giving back the outer one lets the interrupted
      // paint go on clearing and drawing its own rectangles.
      CurrentPaintArea = outer;
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      // Closing goes through the quit command. Returning 0 keeps DefWindowProc from destroying the
      // window on its own.
      App->ClickMenu(kCommandQuit);
      return 0;
    case WM_DESTROY:
      KillTimer(window, 0);
      // Makes GetMessageA return 0, which ends WinMain's loop with exit code 0.
      PostQuitMessage(0);
      return 0;
    case WM_GETMINMAXINFO: {
      MINMAXINFO* info = (MINMAXINFO*)lparam;
      // Windows asks for these limits even before WM_CREATE, so the first answers carry the
      // variables' starting values. LayoutLanes raises and lowers the height later.
      info->ptMinTrackSize.x = MinWindowWidth;
      info->ptMinTrackSize.y = MinWindowHeight;
      return 0;
    }
    case WM_DISPLAYCHANGE:
      // The message can arrive before the first paint has made lane 0.
      if (App->LaneCount > 0 && App->Lanes[0].used && App->Lanes[0].control)
        static_cast<BaseCtl*>(App->Lanes[0].control)->ResetMeterHistory();
      return 0;
    case WM_COMMAND: {
      int32_t id = LOWORD(wparam);
      // Ids below 118 go to the menu; 118 to 216 are taken as a tile's chooser, and only when its
      // list closes while a tile is the open item.
      if (id < 118) {
        App->ClickMenu(id);
      } else if (id <= 216 && HIWORD(wparam) == CBN_CLOSEUP && App->OpenItem >= 0 && App->OpenItem < MaxTracks) {
        ChooserOpen = false;
        // Gives -1 when no row is selected, and that value is passed on to the tile.
        int32_t row = (int32_t)SendMessageA((HWND)lparam, CB_GETCURSEL, 0, 0);
        Control* tile = App->Slots[App->OpenItem].tile;
        if (tile) tile->OnChooserSelect(id, row);
      }
      return 0;
    }
    case WM_TIMER:
      // 24 ticks of 41 ms make 984 ms, so ticks 1, 25, 49 and so on trace about once a second.
      if (++timerTicks % 24 == 1) TraceStep("timer tick %d", timerTicks);
      App->ApplyAutomation(false);
      App->ApplyAudioNotices();  // what the audio thread announced (transport stopped) is shown here
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // With the capture, moves and the release still arrive when the pointer leaves the window,
      // so a drag that DispatchMouse has begun gets its end.
      SetCapture(window);
      // Events are 0 for a left press, 4 for a right press, 1 for a release and 2 for a move. A
      // right press while the left button is held also counts as 0.
      App->DispatchMouse(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), (wparam & MK_LBUTTON) ? 0 : 4);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      ReleaseCapture();
      App->DispatchMouse(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), 1);
      return 0;
    case WM_MOUSEMOVE:
      // Moves count only with a button down, and not while a chooser's list is open, so they can't
      // drag what lies beneath it.
      if ((wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && !ChooserOpen)
        App->DispatchMouse(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), 2);
      return 0;
    case WM_DROPFILES: {
      HDROP drop = (HDROP)wparam;
      char path[kPathSize];
      if (DragQueryFileA(drop, 0, path, sizeof(path)) > 0) {
        // Only the first of several dropped files is opened.
        App->OpenDroppedFile(path);
      } else if (DragQueryFileA(drop, 0, nullptr, 0) >= sizeof(path)) {
        // Too long for a path buffer: said so, and nothing else is opened in its place.
        std::string whole(DragQueryFileA(drop, 0, nullptr, 0) + 1, '\0');
        // The length query leaves out the terminating zero, hence the extra character in the
        // buffer.
        DragQueryFileA(drop, 0, &whole[0], (UINT)whole.size());
        App->ShowWarningF("The dropped file's path is longer than 260 characters:\n%s", whole.c_str());
      }
      // Reached on every path, since the drop's memory is ours to release.
      DragFinish(drop);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

void APP::PaintMainWindow(const Rect& paint) {
  EnterCriticalSection(&Lock);
  if (Loading) {
    // Nothing is drawn during a load; WM_PAINT then copies the back buffer out as it stands.
    LeaveCriticalSection(&Lock);
    return;
  }
  if (!BuiltInLanesCreated) {
    // Set before anything else, because UpdateWindow below paints again from inside this block and
    // must not build the lanes twice. The Lock can be entered again by the same thread.
    BuiltInLanesCreated = true;
    RECT client;
    GetClientRect(MainWindowHandle, &client);
    // Without a saved placement the outer height was set to MinWindowHeight, so the difference is
    // what frame and menu take. With a saved size it would mean nothing, and MenuHeight is kept.
    if (WindowW == 0) MenuHeight = MinWindowHeight - client.bottom;
    WindowWidth = client.right;
    WindowHeight = client.bottom;
    Lanes[LaneCount].used = true;
    // Lanes 0 and 1 must be made first and in this order: the layout and the host callback find
    // the timeline and the status bar by these indexes. Item numbers of lanes start at MaxTracks,
    // as in HotItem and OpenItem.
    Lanes[LaneCount].control =
        new BaseCtl(MaxTracks + 0, MakeRect(0, WindowHeight - StatusBarHeight - TimelineHeight, WindowWidth,
                                            WindowHeight - StatusBarHeight));
    LaneCount++;
    Lanes[LaneCount].used = true;
    Lanes[LaneCount].control =
        new BarCtl(MaxTracks + 1, MakeRect(0, WindowHeight - StatusBarHeight, WindowWidth, WindowHeight));
    LaneCount++;
    // Comes after the two fixed lanes, since LayoutLanes stacks only lanes from index 2 up.
    AddEnvelopeLane(-1, -1);
    OpenAtStartup();
    TraceStep("first paint: lanes %d, stream %s, before the loop %s", LaneCount, StreamOpen ? "open" : "closed",
              loopStarted ? "no" : "yes");
    RECT whole = {0, 0, WindowWidth, WindowHeight};
    // BeginPaint has already validated the window, so without this UpdateWindow would have nothing
    // to paint.
    InvalidateRect(MainWindowHandle, &whole, FALSE);
    UpdateWindow(MainWindowHandle);
    // Sizes that came before this paint were skipped by RelayoutTiles, so the layout is brought up
    // to date here.
    RelayoutTiles();
  }
  // Only what the paint shows is cleared; the rest of the back buffer is never copied out.
  if (CurrentPaintArea.count > 0) {
    for (int32_t i = 0; i < CurrentPaintArea.count; i++) {
      const RECT& r = CurrentPaintArea.rects[i];
      LICE_FillRect(BackBuffer, r.left, r.top, r.right - r.left, r.bottom - r.top, 0xFF1E1E20, 1.0f,
                    LICE_BLIT_MODE_COPY);
    }
  } else {
    LICE_Clear(BackBuffer, 0xFF1E1E20);
  }
  if (DraggedTile < 0) {
    for (int32_t slot = 0; slot < SlotCount; slot++) {
      if (Slots[slot].used && Slots[slot].tile && Overlaps(Slots[slot].tile->rect, paint)) Slots[slot].tile->Draw();
    }
    for (int32_t lane = 0; lane < LaneCount; lane++) {
      if (Lanes[lane].used && Lanes[lane].control && Overlaps(Lanes[lane].control->rect, paint))
        static_cast<BaseCtl*>(Lanes[lane].control)->Draw();
    }
  } else {
    // During a drag the moved tile is drawn after the others, to lie on top, and without an
    // overlap test. Of the lanes, only lane 0 draws, and just its meters.
    for (int32_t slot = 0; slot < SlotCount; slot++) {
      if (slot != DraggedTile && Slots[slot].used && Slots[slot].tile && Overlaps(Slots[slot].tile->rect, paint))
        Slots[slot].tile->Draw();
    }
    if (DraggedTile < SlotCount && Slots[DraggedTile].used && Slots[DraggedTile].tile) Slots[DraggedTile].tile->Draw();
    if (LaneCount > 0 && Lanes[0].used && Lanes[0].control) static_cast<BaseCtl*>(Lanes[0].control)->DrawMeters();
  }
  LeaveCriticalSection(&Lock);
}

// ---------------------------------------------------------------------------------------------
// WinMain
// ---------------------------------------------------------------------------------------------

int32_t ShortcutCommand(int virtualKey, bool ctrl, bool playing) {
  // Tested before Ctrl, so Space works with or without it.
  if (virtualKey == VK_SPACE) return playing ? kCommandPause : kCommandPlay;
  if (!ctrl) return -1;
  static const struct {
    int key;
    int32_t command;
  } kCtrlKeys[] = {{'A', kCommandAbout},       {'D', kCommandDocumentation}, {'E', kCommandExport},
                   {'F', kCommandFirstState},  {'L', kCommandLastState},     {'N', kCommandNewProject},
                   {'O', kCommandOpenProject}, {'S', kCommandSaveProject},   {'T', kCommandSettings},
                   {'Y', kCommandRedo},        {'Z', kCommandUndo}};
  // Virtual key codes of letters equal their capital ASCII codes, so Ctrl+S matches 'S'; S alone
  // has already returned -1.
  for (const auto& k : kCtrlKeys)
    if (k.key == virtualKey) return k.command;
  return -1;
}

static bool IsEditBox(HWND window) {
  char name[16];
  // The case is ignored because Windows reports the class as "Edit". A name cut to fit the buffer
  // still has 15 characters, so it can't match by accident.
  return window && GetClassNameA(window, name, sizeof(name)) > 0 && strcasecmp(name, "EDIT") == 0;
}

bool RunShortcut(const MSG* msg) {
  if (msg->message != WM_KEYDOWN) return false;
  int key = (int)msg->wParam;
  if (key == VK_RETURN) {
    // Enter commits a lane's open edit box; with none open it does nothing here.
    if (App->OpenItem < MaxTracks) return false;
    int32_t lane = App->OpenItem - MaxTracks;
    if (lane < 0 || lane >= App->LaneCount || !App->Lanes[lane].control) return false;
    char text[55];
    // The message's window is the focused box itself; its text is cut at 54 characters, and its
    // control id tells CommitEdit which box it was.
    GetWindowTextA(msg->hwnd, text, sizeof(text));
    TraceStep("shortcut enter lane %d", lane);
    static_cast<BaseCtl*>(App->Lanes[lane].control)->CommitEdit(GetDlgCtrlID(msg->hwnd), text);
    return true;
  }
  // A focused text box keeps its editing keys (Ctrl+A selects its text); only Space, which the
  // boxes' texts never need, still plays and pauses.
  const bool ctrl = GetKeyState(VK_CONTROL) < 0 && !IsEditBox(msg->hwnd);
  int32_t command = ShortcutCommand(key, ctrl, App->Playing);
  if (command < 0) return false;
  TraceStep("shortcut command %d", command);
  App->ClickMenu(command);
  return true;
}

void TakeWindowPlacement() {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof(placement);
  if (!MainWindowHandle || !GetWindowPlacement(MainWindowHandle, &placement)) return;
  // The normal rectangle is taken even while the window is maximized, so the next start can
  // restore both the state and the size beneath it.
  const RECT& normal = placement.rcNormalPosition;
  WindowState = (int32_t)placement.showCmd;
  WindowX = normal.left;
  WindowY = normal.top;
  WindowW = normal.right - normal.left;
  WindowH = normal.bottom - normal.top;
  KeepOnScreen(&WindowX, &WindowY, WindowW, WindowH);
}

// The whole command line is taken as one path, so unquoted spaces stay in it. A closing quote is
// dropped only after an opening one, and a lone quote gives an empty path. Absolute paths return
// unchanged, as does a relative one when the current folder can't be read.
std::string CommandLinePath(const char* commandLine) {
  if (!commandLine || !*commandLine) return "";
  const char* start = commandLine;
  size_t length = strlen(commandLine);
  if (start[0] == '"') {
    start++;
    length--;
    if (length > 0 && start[length - 1] == '"') length--;
  }
  const std::string path(start, length);
  // Export defaults, Save, the choosers and the history use the path later, wherever they are.
  char folder[4096];
  if (path.empty() || path[0] == '/' || !getcwd(folder, sizeof(folder))) return path;
  return PathFromFolder(folder, path);
}

bool StoreCommandLineFile(const char* commandLine, char* file, size_t fileSize) {
  // Emptied first, so a refused path leaves an empty string. The buffer must hold at least one
  // character.
  file[0] = 0;
  const std::string path = CommandLinePath(commandLine);
  // One place is kept for the terminating zero: a buffer of 260 takes up to 259 characters. An
  // empty command line fits and returns true.
  if (path.size() + 1 > fileSize) return false;  // refused, never cut into another path
  memcpy(file, path.c_str(), path.size() + 1);
  return true;
}

int WinMain(HINSTANCE instance, HINSTANCE, char* commandLine, int) {
  printf("lpCmdLine: %s\n", commandLine);
  fflush(stdout);
  // Must come before Create, whose first paint already runs OpenAtStartup.
  if (!StoreCommandLineFile(commandLine, App->CommandLineFile, sizeof(App->CommandLineFile))) {
    fprintf(stderr, "Sonorel: the file on the command line is longer than %d characters; it is not opened.\n",
            MAX_PATH);
    App->ShowWarningF("The file on the command line is longer than 260 characters:\n%s",
                      CommandLinePath(commandLine).c_str());
  }
  if (MainWnd.Create(instance) < 0) return -1;
  loopStarted = true;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    // Runs before dispatch, so shortcuts work whichever child window has the focus.
    RunShortcut(&msg);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return (int)msg.wParam;
}
