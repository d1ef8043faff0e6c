// Window state queries the child dialogs need beyond the main layer header.
#pragma once

#include "WinGui.h"

// True when the window takes input (not disabled with EnableWindow); false for a bad handle.
BOOL IsWindowEnabled(HWND window);
