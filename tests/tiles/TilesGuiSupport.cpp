// Where the real program's client area lies on the screen, found from the first tile's colour dot.
#include "TilesGuiSupport.h"

#include <stdio.h>

#include <sstream>

bool FindClientTop(const char* shot_name, const ScreenRect& window, int* top, std::string* column) {
  Screenshot(shot_name);
  const std::string shot = ScreenshotPath(shot_name);
  *column = RunText("convert " + Quote(shot) + " -crop 1x150+" + std::to_string(window.x + 193) + "+" +
                    std::to_string(window.y) + " txt:-");
  int first_blue = -1, last_blue = -1;
  std::istringstream pixels(*column);
  for (std::string line; std::getline(pixels, line);) {
    int px, py, r, g, b;
    if (sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &px, &py, &r, &g, &b) != 5) continue;
    if (b > 180 && r < 110 && g > 90 && g < 190) {
      if (first_blue < 0) first_blue = py;
      last_blue = py;
    }
  }
  if (first_blue < 0) return false;
  *top = window.y + (first_blue + last_blue) / 2 - 54;
  return true;
}
