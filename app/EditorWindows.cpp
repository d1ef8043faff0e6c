// The plug-in editor windows: one small owned window per track slot, found by its class name.
#include "EditorWindows.h"

#include <stdio.h>
#include <string.h>

#include "App.h"
#include "Controls.h"
#include "MainWindow.h"  // TraceStep
#include "WindowPlacement.h"

static void SlotClassName(int32_t slot, char* name, size_t size) { snprintf(name, size, "%d", slot); }

// The slot a window belongs to, read back from its class name; -1 when it names none.
static int32_t SlotOfWindow(HWND window) {
  char name[51] = {0};
  GetClassNameA(window, name, sizeof(name));
  int slot = -1;
  if (sscanf(name, "%d", &slot) != 1 || slot < 0 || slot >= kMaxTracks) return -1;
  return slot;
}

static AEffect* InstanceOf(int32_t slot) {
  if (!App || slot < 0 || slot >= kMaxTracks) return nullptr;
  return App->Slots[slot].effect;
}

// Every call from the editor window may run the plug-in's X code: its X errors are trapped.
static VstIntPtr Send(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr) {
  WinGuiTrapXErrors();
  const VstIntPtr answer = effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
  WinGuiUntrapXErrors();
  return answer;
}

// A program change resets the plug-in's sound: never while the audio thread is inside it.
static void SendProgram(AEffect* effect, int32_t program) {
  ChainHold hold(App);
  Send(effect, effSetProgram, 0, program, nullptr);
}

// The editor's size from effEditGetRect; false when the plug-in hands out no rectangle.
static bool EditorRect(AEffect* effect, int* w, int* h) {
  ERect* rect = nullptr;
  Send(effect, effEditGetRect, 0, 0, &rect);
  if (!rect) return false;
  *w = rect->right - rect->left;
  *h = rect->bottom - rect->top;
  return true;
}

static int DropDownHeight(int programs, int h) {
  return (programs + 1) * kEditorListHeight < h + kEditorListHeight ? (programs + 1) * kEditorListHeight
                                                                    : h + kEditorListHeight;
}

static int ProgramCount(AEffect* effect) { return effect->numPrograms > 0 ? effect->numPrograms : 0; }

// The program list and the editor host laid out for an editor of w x h.
static void LayOutEditorChildren(HWND window, int programs, int w, int h) {
  HWND list = GetDlgItem(window, 0);
  if (list) SetWindowPos(list, HWND_TOP, 2, 2, w - 6, DropDownHeight(programs, h), SWP_NOZORDER);
  HWND host = GetDlgItem(window, -1);
  if (host) SetWindowPos(host, HWND_TOP, 0, kEditorListHeight, w, h, SWP_NOZORDER);
}

HWND FindPluginEditorWindow(int32_t slot) {
  char name[16];
  SlotClassName(slot, name, sizeof(name));
  HWND window = FindWindowA(name, nullptr);
  if (!window && MainWindowHandle) window = FindWindowExA(MainWindowHandle, nullptr, name, nullptr);
  return window;
}

// WM_CREATE: title, program list, editor host, editor and idle timer.
static void CreateEditorContents(HWND window, int32_t slot, AEffect* effect) {
  TrackSlot& track = App->Slots[slot];
  char name[128];
  memset(name, 0, sizeof(name));
  Send(effect, effGetEffectName, 0, 0, name);
  name[sizeof(name) - 1] = 0;
  SetWindowTextA(window, name);
  TraceStep("editor window of slot %d: %s", slot, name);

  // A plug-in that hands out no rectangle gets an editor area of nothing rather than a crash.
  int w = 0, h = 0;
  EditorRect(effect, &w, &h);

  const int programs = ProgramCount(effect);
  HWND list = CreateWindowExA(WS_EX_STATICEDGE, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                              2, 2, w - 6, DropDownHeight(programs, h), window, (HMENU)0, InstanceHandle, nullptr);
  bool askedOtherWay = false;
  for (int i = 0; i < programs; ++i) {
    memset(name, 0, sizeof(name));
    if (Send(effect, effGetProgramNameIndexed, i, 0, name) == 0) {
      // Plug-ins without indexed names are walked through their programs.
      SendProgram(effect, i);
      Send(effect, effGetProgramName, 0, 0, name);
      askedOtherWay = true;
    }
    name[sizeof(name) - 1] = 0;
    if (list) SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)name);
  }
  if (askedOtherWay) SendProgram(effect, track.program);
  if (list) {
    SendMessageA(list, CB_SETCURSEL, (WPARAM)track.program, 0);
    SendMessageA(list, WM_SETFONT, (WPARAM)App->Font, TRUE);
  }

  HWND host = CreateWindowExA(0, "static", "", WS_CHILD | WS_VISIBLE, 0, kEditorListHeight, w, h, window,
                              (HMENU)(intptr_t)-1, InstanceHandle, nullptr);
  if (host) {
    // The plug-in makes its editor inside this X window on its own connection.
    Send(effect, effEditOpen, 0, 0, (void*)(uintptr_t)WinGuiX11Window(host));
    Send(effect, effEditIdle, 0, 0, nullptr);
    // Some editors learn their size only once open (answering 0 x 0 before): ask again.
    int openW = 0, openH = 0;
    if (EditorRect(effect, &openW, &openH) && openW > 0 && openH > 0 && (openW != w || openH != h)) {
      w = openW;
      h = openH;
      LayOutEditorChildren(window, programs, w, h);
    }
    POINT place = {-1, -1};
    Control* tile = track.tile;
    if (tile && tile->editorX >= 0 && tile->editorY >= 0) {
      place.x = tile->editorX;
      place.y = tile->editorY;
    } else {
      GetCursorPos(&place);
      place.x += 16;
      place.y += 16;
    }
    RECT outer = {0, 0, w, h + kEditorListHeight};
    AdjustWindowRect(&outer, WS_SYSMENU, FALSE);
    KeepInsideWorkArea(outer.right - outer.left, outer.bottom - outer.top, &place);
    SetWindowPos(window, HWND_TOP, place.x, place.y, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_SHOWWINDOW);
  }
  SetTimer(window, kEditorIdleTimer, kEditorIdleMs, nullptr);
}

LRESULT PluginEditorWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const int32_t slot = SlotOfWindow(window);
  if (slot < 0) return DefWindowProcA(window, message, wparam, lparam);
  AEffect* effect = InstanceOf(slot);
  switch (message) {
    case WM_CREATE:
      if (effect) CreateEditorContents(window, slot, effect);
      return 0;
    case WM_CLOSE: {
      KillTimer(window, kEditorIdleTimer);
      Control* tile = App ? App->Slots[slot].tile : nullptr;
      if (tile) tile->editorShown = false;
      if (MainWindowHandle && App) {
        // The tile shows its editor button off at once.
        RECT above = {0, 0, WindowWidth, WindowHeight - App->StatusBarHeight - App->TimelineHeight};
        InvalidateRect(MainWindowHandle, &above, FALSE);
        UpdateWindow(MainWindowHandle);
      }
      ShowWindow(window, SW_HIDE);
      if (App) App->PostStatus("close track graphic", true);
      return 0;
    }
    case WM_COMMAND: {
      if (LOWORD(wparam) != 0 || !effect) return 0;
      HWND list = GetDlgItem(window, 0);
      const LRESULT chosen = list ? SendMessageA(list, CB_GETCURSEL, 0, 0) : CB_ERR;
      TrackSlot& track = App->Slots[slot];
      if (chosen != CB_ERR && chosen >= 0 && chosen != track.program) {
        SendProgram(effect, (int32_t)chosen);
        track.program = (int32_t)chosen;
        App->PostStatus("the preset has been changed", true);
      }
      return 0;
    }
    case WM_TIMER:
      if (effect) Send(effect, effEditIdle, 0, 0, nullptr);
      return 0;
    case kEditorResizeMessage: {
      // A plug-in's audioMasterSizeWindow, posted so the plug-in has returned before its parent moves.
      const int w = (int)wparam, h = (int)lparam;
      if (!effect || w <= 0 || h <= 0) return 0;
      LayOutEditorChildren(window, ProgramCount(effect), w, h);
      RECT outer = {0, 0, w, h + kEditorListHeight};
      AdjustWindowRect(&outer, WS_SYSMENU, FALSE);
      SetWindowPos(window, HWND_TOP, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    }
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

HWND OpenPluginEditorWindow(int32_t slot) {
  char name[16];
  SlotClassName(slot, name, sizeof(name));
  WNDCLASSA windowClass;
  memset(&windowClass, 0, sizeof(windowClass));
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = PluginEditorWindowProc;
  windowClass.hInstance = InstanceHandle;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = name;
  if (!RegisterClassA(&windowClass)) return nullptr;
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  HWND window = CreateWindowExA(0, name, "Plugin", WS_SYSMENU, cursor.x + 16, cursor.y + 16, 100, 100,
                                MainWindowHandle, nullptr, InstanceHandle, nullptr);
  if (!window) return nullptr;
  ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

void ShowPluginEditorWindow(int32_t slot) {
  HWND window = FindPluginEditorWindow(slot);
  if (window) {
    ShowWindow(window, SW_SHOWNORMAL);
    SetTimer(window, kEditorIdleTimer, kEditorIdleMs, nullptr);
    return;
  }
  AEffect* effect = InstanceOf(slot);
  if (effect && (effect->flags & effFlagsHasEditor)) OpenPluginEditorWindow(slot);
}

void HidePluginEditorWindow(int32_t slot) {
  HWND window = FindPluginEditorWindow(slot);
  if (window) ShowWindow(window, SW_HIDE);
}

void DestroyPluginEditorWindow(int32_t slot) {
  HWND window = FindPluginEditorWindow(slot);
  if (!window) return;
  char name[16];
  SlotClassName(slot, name, sizeof(name));
  DestroyWindow(window);
  UnregisterClassA(name, InstanceHandle);
}

VstIntPtr RequestPluginEditorSize(AEffect* effect, int width, int height) {
  if (!App || !effect || width <= 0 || height <= 0 || width > kMaxEditorSide || height > kMaxEditorSide) return 0;
  for (int32_t slot = 0; slot < kMaxTracks; ++slot) {
    if (App->Slots[slot].effect != effect) continue;
    HWND window = FindPluginEditorWindow(slot);
    return window && PostMessageA(window, kEditorResizeMessage, (WPARAM)width, (LPARAM)height) ? 1 : 0;
  }
  return 0;
}
