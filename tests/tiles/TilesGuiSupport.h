// Where the real program's client area lies on the screen, found from the first tile's colour dot.
#pragma once

#include <string>

#include "GuiProgram.h"

// The client area's top on the screen, from a screenshot taken now into SCREENSHOT_DIR/shot_name:
// the first tile's colour dot at (193, 54) gives the only strongly blue pixels in that column of the
// window's upper part. False when none are there; `column` gets the pixels looked at.
bool FindClientTop(const char* shot_name, const ScreenRect& window, int* top, std::string* column);
