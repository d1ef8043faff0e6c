// The headless window backend of the tests and its controls: virtual time, scripted answers, simulated input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "WinGui.h"

// Starts the headless backend on the calling thread (the test's GUI thread).
bool WinGuiInitHeadless();

// Headless time only moves when a test advances it (or when GetMessageA would otherwise wait
// for a timer: then it jumps to that timer). With no timer and nothing queued, GetMessageA waits
// for another thread's call; tests that only want what is ready use WinGuiTestPump.
void WinGuiTestAdvanceTime(unsigned milliseconds);
uint64_t WinGuiTestNow();

// Takes and dispatches every message that is ready now; returns how many.
int WinGuiTestPump();
// Pumps until done() holds or timeout_ms of real time passed; waits for other threads' calls.
bool WinGuiTestPumpUntil(const std::function<bool()>& done, int timeout_ms);

// Message boxes shown, in order; answers are taken from the queue, else the first button.
struct WinGuiBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
  bool from_worker;  // asked for by another thread than the GUI thread
};
std::vector<WinGuiBoxRecord> WinGuiTestBoxes();
void WinGuiTestClearBoxes();
void WinGuiTestQueueBoxAnswer(int answer);

// File and folder dialogs: each takes the next queued answer; null (or none queued) cancels.
struct WinGuiFileDialogRecord {
  int kind;  // 0 open, 1 save, 2 folder
  std::string title;
  std::string filters;  // "name|patterns|name|patterns"
  std::string initial;
  DWORD flags;
};
void WinGuiTestQueueFileAnswer(const char* path);
std::vector<WinGuiFileDialogRecord> WinGuiTestFileDialogs();

// Popup menus take the next queued id (0 when none).
void WinGuiTestQueuePopupAnswer(UINT id);

void WinGuiTestSetDesktop(int width, int height, int work_area_height);
void WinGuiTestSetCursor(int x, int y);
int WinGuiTestMenuBarHeight();

// Simulated user input, as the real backend turns it into messages.
void WinGuiTestKey(HWND window, int virtual_key, bool ctrl);
void WinGuiTestMouse(HWND window, UINT message, int x, int y);
void WinGuiTestDropFiles(HWND window, const std::vector<std::string>& paths);
void WinGuiTestChooseMenu(HWND window, UINT id);
void WinGuiTestUserResize(HWND window, int client_width, int client_height);
void WinGuiTestClose(HWND window);  // the close box
void WinGuiTestTypeText(HWND edit, const char* text);
void WinGuiTestChooseItem(HWND combo, int index);  // opens the list, picks, closes it
void WinGuiTestClickButton(HWND button);

// What the window shows at a client pixel (0xAARRGGBB), 0 outside or when it keeps no surface.
uint32_t WinGuiTestPixel(HWND window, int x, int y);

// The software surfaces the layer keeps, on either backend: each window that has one, with its
// size in pixels (native controls keep none).
struct WinGuiSurfaceRecord {
  HWND window;
  int width, height;
};
std::vector<WinGuiSurfaceRecord> WinGuiTestSurfaces();
