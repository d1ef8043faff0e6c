// The real program started on the "Full Chain" template, and where its window and client area lie.
#include "TilesGuiSupport.h"

#include <stdio.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "PrivateDisplay.h"

namespace {

// The client area's top from a screenshot: the first tile's colour dot at (193, 54) gives the only
// strongly blue pixels in that column of the window's upper part. False when none are there;
// `column` gets the pixels looked at.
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

}  // namespace

void StartOnFullChain(GuiProgram& program, const char* shot_name, ScreenRect* window, int* top) {
  program.Start({program.folder + "/Templates/Full Chain.snrl"});
  ASSERT_TRUE(program.WaitFor("first paint")) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The program's own X window, the menu bar over the client area; a window manager's frame lies
  // around it.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window shown = WaitForClient(display, "Sonorel", 10000);
  *window = shown ? ClientRectOf(display, shown) : ScreenRect();
  XCloseDisplay(display);
  ASSERT_GT(window->width, 600) << "the program's window";
  std::string column;
  ASSERT_TRUE(FindClientTop(shot_name, *window, top, &column)) << column;
}
