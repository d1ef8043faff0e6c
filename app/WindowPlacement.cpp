// Where the host's small top-level windows (plug-in editors, child dialogs) open: inside the screen.
#include "WindowPlacement.h"

#include "App.h"

void PlaceInsideArea(const RECT& area, const RECT& frame, int width, int height, POINT* place) {
  const int outerWidth = frame.left + width + frame.right;
  const int outerHeight = frame.top + height + frame.bottom;
  // The right and bottom edges first, so a window too large for the area ends at its left and top.
  if (place->x + outerWidth > area.right) place->x = area.right - outerWidth;
  if (place->y + outerHeight > area.bottom) place->y = area.bottom - outerHeight;
  if (place->x < area.left) place->x = area.left;
  if (place->y < area.top) place->y = area.top;
}

void KeepInsideWorkArea(int width, int height, POINT* place) {
  RECT area;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return;
  RECT frame = {0, 0, 0, 0};
  if (MainWindowHandle) WinGuiFrameMargins(MainWindowHandle, &frame);
  PlaceInsideArea(area, frame, width, height, place);
}
