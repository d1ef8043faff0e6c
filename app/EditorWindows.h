// The plug-in editor windows: one small owned window per track slot, found by its class name.
#pragma once

#include <stdint.h>

#include "Vst2.h"
#include "WinGui.h"

// The window of a slot's class ("%d" of the slot): among the top-level windows, then among the
// main window's children; null when there is none.
HWND FindPluginEditorWindow(int32_t slot);
// Registers the slot's class and makes the window; null when the class is still registered or
// the window cannot be made.
HWND OpenPluginEditorWindow(int32_t slot);
void ShowPluginEditorWindow(int32_t slot);
void HidePluginEditorWindow(int32_t slot);
void DestroyPluginEditorWindow(int32_t slot);
LRESULT PluginEditorWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// audioMasterSizeWindow: the editor window of the instance's track is resized on the GUI thread to
// hold an editor of width x height. 1 when a window will be resized, 0 otherwise.
VstIntPtr RequestPluginEditorSize(AEffect* effect, int width, int height);

enum {
  kEditorListHeight = 30,  // strip for the program list above the editor
  kEditorIdleTimer = 1,
  kEditorIdleMs = 20,
  kEditorResizeMessage = WM_USER + 14,  // wparam width, lparam height of the editor
  kMaxEditorSide = 8192                 // a larger size asked for is refused
};
