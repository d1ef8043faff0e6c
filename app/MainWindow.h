// The main window: its record, its procedure, the keyboard shortcuts and the program's start.
#pragma once

#include <stdint.h>

#include <string>

#include "WinGui.h"

struct MainWindow {
  HFONT font;   // Arial 15, the window's default font
  bool built;   // the menu bar exists
  HMENU menu;   // the menu bar

  // Registers the class, creates the window and paints it once; 0, or -1 on failure.
  int Create(HINSTANCE instance);

  // --- Menu building (app/Commands.cpp) ---
  // Appends one popup: pairs (int id, const char* text) while the id is >= 0 (an empty text is a
  // separator), then a terminating id: -1 only appends, below -1 also attaches the bar to the window.
  void AddMenu(const char* title, ...);
  // Appends one popup of the first `count` strings of `list`: an empty string is a separator and
  // takes no id; the others get ids counting up from `firstId`.
  void AddListMenu(const char* title, const char* const* list, int firstId, int count);
  // --- end menu building ---

  // --- Child dialogs (app/APIwin.cpp) ---
  // Runs one child dialog modally (page 5 Export, 14 Settings, 17 About) with a client area of
  // width x height pixels; returns when it has ended.
  void OpenChildDialog(int page, const char* title, int width, int height);
  // A drop-down list of `count` rows, item height x (count + 1) pixels high. A negative
  // `selected` picks the first row that reads as the integer `match` (none when no row does).
  HWND CreateComboBox(HWND parent, int id, int x, int y, int width, int itemHeight, const char* const* texts,
                      int count, int selected, int match);
  // --- end child dialogs ---
};

// --- Commands and menus (app/Commands.cpp) ---
enum { kTemplateTitleCount = 31 };
// The Open Template menu rows: titles in groups ("&&" stands for one ampersand), an empty row
// between groups, row 29 empty and row 30 "More Templates...".
extern const char* const kTemplateTitleTable[kTemplateTitleCount];
// The maker's documentation page with the os, os_code and ver fields.
std::string DocumentationAddress();
// --- end commands and menus ---

extern MainWindow MainWnd;

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);

// Global life of the record: registers DestroyMainWindow, which deletes the window's font.
void InitMainWindow();
void DestroyMainWindow();

// The command a key-down runs from the shortcut table: Space Play or Pause by `playing`, Ctrl
// plus a letter; -1 for any other key.
int32_t ShortcutCommand(int virtualKey, bool ctrl, bool playing);
// Runs the shortcut of one WM_KEYDOWN taken by the loop (Enter commits an open lane edit box).
// True when it matched.
bool RunShortcut(const MSG* msg);

// The main window's show state and restored rectangle into WindowState, WindowX, WindowY,
// WindowW and WindowH (a rectangle on no screen comes back inside one); nothing without a window.
void TakeWindowPlacement();

// The file named on the command line with its outer quotes dropped; a relative path is taken from
// the folder the program was started in, as the shell that typed it meant.
std::string CommandLinePath(const char* commandLine);
// CommandLinePath stored into `file` (kPathSize bytes). False, with `file` empty, when it does not
// fit: refused, never cut into another path.
bool StoreCommandLineFile(const char* commandLine, char* file, size_t fileSize);

// Set SONOREL_TRACE=1 to have start-up, paint, timer, shortcut and exit steps written to stderr
// (the GUI tests read them).
void TraceStep(const char* format, ...);
