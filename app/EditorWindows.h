// The plug-in editor windows: one small owned window per track slot, found by its class name.
#pragma once

#include <stdint.h>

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

enum {
  kEditorListHeight = 30,  // strip for the program list above the editor
  kEditorIdleTimer = 1,
  kEditorIdleMs = 20
};
