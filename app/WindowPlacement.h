// Where the host's small top-level windows (plug-in editors, child dialogs) open: inside the screen.
#pragma once

#include "WinGui.h"

// Moves `place`, the top-left corner of a top-level window of width x height, the least distance
// that puts the whole window, its window manager frame included, inside `area`. A window larger
// than the area keeps its top-left corner inside it. `frame` holds the frame's reach beyond the
// window on each side.
void PlaceInsideArea(const RECT& area, const RECT& frame, int width, int height, POINT* place);

// The same against the desktop's work area, with the main window's frame standing in for the new
// window's (both get theirs from the same window manager).
void KeepInsideWorkArea(int width, int height, POINT* place);
