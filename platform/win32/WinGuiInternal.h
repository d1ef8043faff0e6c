// Shared state of the window layer: window and menu records, the backend interface, the GUI-thread queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WinGui.h"

namespace wingui {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
};

// Data of the standard child controls ("EDIT", "BUTTON", "COMBOBOX", "static").
enum ControlKind { kControlNone, kControlEdit, kControlButton, kControlCheckBox, kControlGroupBox,
                   kControlCombo, kControlStatic };

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> window_class;
  WNDPROC proc = nullptr;
  DLGPROC dialog_proc = nullptr;  // dialogs only
  HWND parent = nullptr;          // child windows
  HWND owner = nullptr;           // owned top-level windows
  DWORD style = 0;
  DWORD ex_style = 0;
  std::string title;
  int x = 0, y = 0;                  // screen position (top-level: of its frame) or position in the parent's client area
  // Top-level windows: how far right of and below x, y the window manager's frame puts the window
  // itself (its menu bar, then the client area); 0 without a window manager.
  int frame_left = 0, frame_top = 0;
  int width = 0, height = 0;         // outer size
  int client_width = 0, client_height = 0;
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  LONG_PTR user_data = 0;
  LONG_PTR dialog_user = 0;
  int control_id = 0;
  HMENU menu = nullptr;  // menu bar of a top-level window
  HFONT font = nullptr;
  bool accept_files = false;
  // Own invalid region: disjoint rectangles (those that meet are united; more than
  // kMaxInvalidRects become their bounding rectangle) and that bounding rectangle (rcPaint).
  bool invalid = false;
  RECT invalid_rect = {0, 0, 0, 0};
  std::vector<RECT> invalid_rects;
  std::vector<RECT> paint_rects;  // the region being painted, from BeginPaint to EndPaint
  bool erase = false;
  // What the window shows: client-sized 0xAARRGGBB pixels.
  std::vector<uint32_t> surface;
  // Controls.
  ControlKind control = kControlNone;
  std::vector<std::string> items;
  int selection = -1;
  int checked = 0;
  bool dropped = false;
  // Dialogs.
  bool is_dialog = false;
  bool dialog_ended = false;
  INT_PTR dialog_result = 0;
  int show_command = SW_HIDE;  // last ShowWindow command, for maximising
  // Top-level windows: shown maximised or minimised, as the window manager reports it, and the
  // restored rectangle (screen pixels), the one the window has while it is neither.
  bool maximized = false;
  bool minimized = false;
  RECT normal = {0, 0, 0, 0};
  void* native = nullptr;  // backend data
};

// A region of more rectangles than this is painted as its bounding rectangle.
const size_t kMaxInvalidRects = 8;

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::string text;
  HMENU popup = nullptr;
  void* native = nullptr;
};

struct Menu {
  HMENU handle = nullptr;
  bool bar = false;
  std::vector<MenuItem> items;
  HWND attached = nullptr;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  uint64_t due;
  TIMERPROC proc;
};

// One message box request; answered on the GUI thread.
struct BoxRequest {
  HWND owner = nullptr;
  std::string text, caption;
  UINT type = 0;
  bool from_worker = false;
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  int answer = 0;
  void* native = nullptr;
};
void FinishBox(BoxRequest* box, int answer);  // called by the backend on the GUI thread

enum FileDialogKind { kFileOpen, kFileSave, kFolder };
struct FileRequest {
  FileDialogKind kind = kFileOpen;
  HWND owner = nullptr;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;  // name, patterns ("*.a;*.b")
  std::string initial;                                       // file or folder
  DWORD flags = 0;
  std::string result;  // chosen path
};

// What a backend provides. All calls on the GUI thread.
struct Platform {
  virtual ~Platform() {}
  virtual uint64_t NowMs() = 0;
  // Blocks until something may have arrived or timeout_ms passed (-1: no limit).
  virtual void Wait(int timeout_ms) = 0;
  virtual void CreateNative(Window* window) = 0;
  virtual void DestroyNative(Window* window) = 0;
  virtual void ShowNative(Window* window) = 0;
  virtual void PlaceNative(Window* window) = 0;
  virtual void TitleNative(Window* window) = 0;
  virtual void MenuBarNative(Window* window) = 0;
  virtual void MenuItemNative(Menu* menu, int index) = 0;
  virtual void PresentNative(Window* window, const RECT& rect) = 0;
  virtual void ControlNative(Window* window) = 0;  // text, items, selection or check changed by the program
  virtual void AcceptFilesNative(Window* window) = 0;
  virtual void EnableNative(Window* window) = 0;
  virtual void FocusNative(Window* window) = 0;
  virtual void FontNative(Window*) {}                   // WM_SETFONT reached a control
  virtual void SelectNative(Window*, int, int) {}       // EM_SETSEL: -1 as end is the text's end
  virtual int MenuBarHeight(Window* window) = 0;
  virtual void Desktop(RECT* screen, RECT* work_area) = 0;
  // Every monitor's rectangle and work area, the primary one first.
  virtual void Monitors(std::vector<RECT>* screens, std::vector<RECT>* work_areas) {
    RECT screen, work;
    Desktop(&screen, &work);
    screens->assign(1, screen);
    work_areas->assign(1, work);
  }
  // The program's minimum tracking size (WM_GETMINMAXINFO) may have changed: tell the window manager.
  virtual void LimitsNative(Window*) {}
  virtual POINT CursorPos() = 0;
  // Shows the box; must end with FinishBox, now or later. The backend may keep the box alive.
  virtual void ShowBox(const std::shared_ptr<BoxRequest>& box) = 0;
  virtual bool RunFileDialog(FileRequest* request) = 0;
  virtual UINT_PTR RunPopupMenu(Menu* menu, int x, int y, HWND owner) = 0;
  virtual unsigned long X11Id(Window* window) = 0;
  // How far the window manager's frame reaches beyond a shown top-level window on each side; all
  // zero without a window manager (and headless).
  virtual RECT FrameMargins(Window*) { return RECT{0, 0, 0, 0}; }
};

// The headless backend ships with the test hooks, not with the layer: a test registers its
// maker before it starts the layer headless; without one that start fails.
using PlatformMaker = Platform* (*)();
void SetHeadlessPlatformMaker(PlatformMaker maker);
Platform* NewGtkPlatform(int* argc, char*** argv, std::string* error);

// Layer state, owned by the GUI thread unless noted.
Window* FindWindowRecord(HWND handle);
Menu* FindMenuRecord(HMENU handle);
Platform* CurrentPlatform();
HMENU NewMenuRecord(bool bar);
void DeleteMenuRecord(HMENU handle);
int EventFd();                     // readable when other threads have queued calls
void NoteFocus(HWND window);       // the user moved the keyboard focus
std::vector<Window*> AllWindows();  // in creation order
bool IsReady();
bool OnGuiThread();

// Runs fn on the GUI thread later, in order with every other call from other threads.
void PostToGui(std::function<void()> fn);
// Runs fn on the GUI thread and waits for it (any thread; direct when already there).
void RunOnGui(const std::function<void()>& fn);
template <typename T>
T CallOnGui(const std::function<T()>& fn) {
  T result{};
  RunOnGui([&] { result = fn(); });
  return result;
}

// Input from the backend (GUI thread): posts a message carrying a key state snapshot.
void PostInput(HWND window, UINT message, WPARAM wparam, LPARAM lparam, unsigned key_state);
enum KeyStateBits { kKeyCtrl = 1, kKeyShift = 2, kKeyAlt = 4, kKeyLeft = 8, kKeyRight = 16 };
// Backend reports a new client size (user resize): sends WM_SIZE synchronously.
void NativeResized(HWND window, int client_width, int client_height);
// Backend reports a top-level window's place: its frame's corner, and where the window lies in the frame.
void NativeMoved(HWND window, int x, int y, int frame_left = 0, int frame_top = 0);
// Backend reports that the window manager maximised, minimised or restored a top-level window.
void NativeStateChanged(HWND window, bool maximized, bool minimized);
// Menu item chosen on a window's bar.
void MenuChosen(HWND window, UINT_PTR id);
// Control notifications from the backend: WM_COMMAND to the parent.
void ControlNotify(HWND control, WORD code);
HDROP NewDrop(const std::vector<std::string>& paths);
// The window that takes files dropped at a point of a top-level window's client area: as on
// Windows, the window under the point if it accepts files, else its nearest ancestor that does.
// None when no window there does, or when it or the top-level window is disabled.
Window* DropTargetAt(HWND window, POINT point);
// Files dropped there: WM_DROPFILES goes to DropTargetAt's window. False when there is none.
bool NativeDropped(HWND window, POINT point, const std::vector<std::string>& paths);

// GDI side: a device context drawing on a window's surface, cut to clip when one is given (the
// region of a paint); fill with a brush or system colour.
HDC NewWindowDC(HWND window, const std::vector<RECT>* clip = nullptr);
void FillPixels(uint32_t* pixels, int width, int height, int row_span, const RECT& rect, uint32_t argb);
uint32_t BrushPixel(HBRUSH brush);
// The face, pixel size (em) and boldness of a font made by CreateFontA; false for other handles.
bool FontFace(HFONT font, std::string* family, double* pixels, bool* bold);  // 0xFFRRGGBB of a brush, or of (COLOR_x + 1)
// A label as shown: each "&" that marks a shortcut letter dropped, "&&" shown as "&".
std::string StripMnemonics(const std::string& text);
// Built-in window procedures.
LRESULT ControlProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT DialogProcDefault(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Ends every pending box and drop (layer shutdown).
void ShutdownDialogs();
void ShutdownGdi();

// A modal loop waiting in GetMessage looks at its end condition again (posts a WM_NULL).
void WakeModalLoop();

// One pass of the modal loop: takes and dispatches one message, waiting for one. False on WM_QUIT
// (which stays queued for the outer loop).
bool PumpOneModal();

}  // namespace wingui
