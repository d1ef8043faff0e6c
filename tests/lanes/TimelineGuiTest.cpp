// The real program under Xvfb: lane 0's buttons, edit boxes and seek driven with xdotool.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "GuiProgram.h"

namespace {

void Shell(const std::string& command) {
  if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

// One run of the program from a private copy of the whole install folder, with the trace on.
GuiProgramOptions LanesProgram() {
  GuiProgramOptions options;
  options.folder_prefix = "sonorel-lanes-gui";
  options.copy_whole_install = true;
  return options;
}

void Click(int x, int y) {
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void TypeAndEnter(const char* text) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box takes the focus
  Shell(std::string("xdotool type '") + text + "' && xdotool key Return");
}

}  // namespace

TEST(TimelineGui, ButtonsEditBoxesAndSeekInTheRealWindow) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
  GuiProgram program(LanesProgram());
  program.Start();
  ASSERT_TRUE(program.WaitFor("first paint")) << program.Log();
  // The outer window: no window manager, so its rectangle is the menu bar plus the client area.
  const std::string geometry =
      RunText("xdotool search --sync --onlyvisible --name '^Sonorel' getwindowgeometry --shell | head -5");
  int x = -1, y = -1, width = 0, height = 0;
  std::istringstream lines(geometry);
  for (std::string line; std::getline(lines, line);) {
    sscanf(line.c_str(), "X=%d", &x);
    sscanf(line.c_str(), "Y=%d", &y);
    sscanf(line.c_str(), "WIDTH=%d", &width);
    sscanf(line.c_str(), "HEIGHT=%d", &height);
  }
  ASSERT_GT(width, 600) << geometry;
  const int b = y + height - 22;  // lane 0's bottom on the screen

  Click(x + 75, b - 23);  // Play
  EXPECT_TRUE(program.WaitFor("command 10")) << program.Log();
  Click(x + 151, b - 24);  // Loop
  EXPECT_TRUE(program.WaitFor("timeline loop 1"));
  Click(x + 446, b - 33);  // add-and-remove tool
  EXPECT_TRUE(program.WaitFor("timeline tool 1"));

  Click(x + 308, b - 22);  // the duration display opens its box
  TypeAndEnter("2:30");
  EXPECT_TRUE(program.WaitFor("timeline duration 150")) << program.Log();
  Click(x + width - 70, b - 12);  // the volume text
  TypeAndEnter("25");
  EXPECT_TRUE(program.WaitFor("timeline volume 0.250")) << program.Log();

  Click(x + 314, b - 105 + 40);  // the timeline band
  ASSERT_TRUE(program.WaitFor("timeline seek"));
  const std::string log = program.Log();
  const double seconds = atof(log.c_str() + log.find("timeline seek") + 14);
  EXPECT_NEAR(seconds, 309.0 * 150 / (width - 10), 0.01);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  mkdir(SCREENSHOT_DIR, 0755);
  char crop[64];
  snprintf(crop, sizeof(crop), "%dx%d+%d+%d", width, height, x, y);
  Shell(std::string("import -window root -crop ") + crop + " '" SCREENSHOT_DIR "/lanes_gui.png'");
}
