// Small helpers shared by the lane layout and the timeline lane's files.
#pragma once

#include <math.h>
#include <stdint.h>

#include "App.h"
#include "Drawing.h"

// Host geometry rounds half away from zero.
inline int32_t RoundLanePixel(double value) {
  return (int32_t)(value >= 0.0 ? floor(value + 0.5) : ceil(value - 0.5));
}

// Invalidates (without erasing) and updates the main window at once, so the paint runs before the
// call returns on the GUI thread.
inline void RepaintNow(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!MainWindowHandle) return;
  RECT area = {left, top, right, bottom};
  InvalidateRect(MainWindowHandle, &area, FALSE);
  UpdateWindow(MainWindowHandle);
}
inline void RepaintNow(Rect& r) { r.MakeValid(), RepaintNow(r.effLeft, r.effTop, r.effRight, r.effBottom); }

// Sets a rectangle in both quadruples and marks it valid.
inline void PlaceRect(Rect& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  r.left = r.effLeft = left;
  r.top = r.effTop = top;
  r.right = r.effRight = right;
  r.bottom = r.effBottom = bottom;
  r.valid = true;
}

// The font of a duration text in the duration box or display, `width` pixels wide: `bigFont` when
// the text fits it whole, else the largest bold Arial that does (the box sized for "mm:ss" takes
// up to "1000:00"). The smaller fonts are made once and kept.
HFONT DurationFont(HFONT bigFont, const char* text, int32_t width);
