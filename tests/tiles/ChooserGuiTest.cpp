// The real program under Xvfb: a tile's parameter chooser opened and a low row picked with xdotool,
// checked in the history state the new envelope lane is written to.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "GuiProgram.h"

namespace {

void Shell(const std::string& command) {
  if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

void Click(int x, int y) {
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The newest numbered history state of a program folder; "" when there is none.
std::string NewestState(const std::string& folder) {
  int newest = -1;
  DIR* dir = opendir((folder + "/x64/History").c_str());
  if (!dir) return "";
  while (dirent* entry = readdir(dir)) {
    int number = -1;
    if (sscanf(entry->d_name, "%d.snrl", &number) == 1 && number > newest) newest = number;
  }
  closedir(dir);
  return newest < 0 ? "" : ReadAll(folder + "/x64/History/" + std::to_string(newest) + ".snrl");
}

bool WaitForState(const std::string& folder, const std::string& text) {
  for (int waited = 0; waited < 5000; waited += 50) {
    if (NewestState(folder).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

// The tile takes the pointer's place at the close-up for the row it picked: the list must drop
// below the box with 16-pixel rows, or a low row lands outside the tile's chooser area and aborts.
TEST(ChooserGui, ALowRowOfTheListCreatesItsLane) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
  GuiProgramOptions options;
  options.folder_prefix = "sonorel-chooser-gui";
  options.copy_whole_install = true;
  options.history_folder = true;
  GuiProgram program(options);
  program.Start({program.folder + "/Templates/Full Chain.snrl"});
  ASSERT_TRUE(program.WaitFor("first paint")) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string geometry =
      RunText("xdotool search --sync --onlyvisible --name '^Sonorel' getwindowgeometry --shell | head -5");
  int x = -1, y = -1, width = 0;
  std::istringstream lines(geometry);
  for (std::string line; std::getline(lines, line);) {
    sscanf(line.c_str(), "X=%d", &x);
    sscanf(line.c_str(), "Y=%d", &y);
    sscanf(line.c_str(), "WIDTH=%d", &width);
  }
  ASSERT_GT(width, 600) << geometry;

  // The client area's top, found from the first tile's colour dot at (193, 54): the only strongly
  // blue pixels in that column of the window's upper part.
  const std::string start = ScreenshotPath("chooser_gui_start.png");
  Shell("import -window root " + Quote(start));
  const std::string column = RunText("convert " + Quote(start) + " -crop 1x150+" + std::to_string(x + 193) + "+" +
                                     std::to_string(y) + " txt:-");
  int first_blue = -1, last_blue = -1;
  std::istringstream pixels(column);
  for (std::string line; std::getline(pixels, line);) {
    int px, py, r, g, b;
    if (sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &px, &py, &r, &g, &b) != 5) continue;
    if (b > 180 && r < 110 && g > 90 && g < 190) {
      if (first_blue < 0) first_blue = py;
      last_blue = py;
    }
  }
  ASSERT_GE(first_blue, 0) << column;
  const int top = y + (first_blue + last_blue) / 2 - 54;

  // Track 1 (Wendrel, nine named parameters) in the tile at (2, 2)-(209, 88): its envelope button
  // opens the chooser box at (10, 59), 197 wide; a click on the box drops the list.
  ASSERT_EQ(NewestState(program.folder).find("env_id=3"), std::string::npos);
  Click(x + 2 + 161, top + 2 + 36);
  Click(x + 10 + 90, top + 59 + 9);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot("chooser_gui_open.png");

  // The ninth row: 8 rows of 16 pixels below a box about 20 high. The tile's chooser area ends at
  // 88 + 16 × 9 − 3 = 229; a list with taller rows or one placed around the current row puts this
  // row further down.
  Click(x + 10 + 90, top + 59 + 20 + 8 * 16 + 8);
  ASSERT_TRUE(WaitForState(program.folder, "param=8")) << NewestState(program.folder);
  const std::string state = NewestState(program.folder);
  const size_t lane = state.find("env_id=3");
  ASSERT_NE(lane, std::string::npos) << state;
  const size_t param = state.find("param=8", lane);
  ASSERT_NE(param, std::string::npos) << state;
  EXPECT_EQ(state.find("track=", param), state.find("track=0", param)) << "the lane belongs to track 1";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot("chooser_gui_lane.png");
}
