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

namespace {

// The program's window on the screen (no window manager: the menu bar plus the client area).
ScreenRect ShownWindow() {
  std::string geometry;
  const ScreenRect window = ProgramWindowRect(&geometry);
  EXPECT_GT(window.width, 600) << geometry;
  return window;
}

int HistoryStates(const GuiProgram& program) {
  return atoi(RunText("ls " + Quote(program.folder + "/x64/History") + " | grep -c snrl").c_str());
}

}  // namespace

// Ctrl+A in the open duration box selects its text, so what is typed next replaces it; the About
// page does not open.
TEST(TimelineGui, CtrlAInAnOpenBoxSelectsItsText) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
  GuiProgram program(LanesProgram());
  program.Start();
  ASSERT_TRUE(program.WaitFor("first paint")) << program.Log();
  const ScreenRect window = ShownWindow();
  const int b = window.y + window.height - 22;  // lane 0's bottom on the screen

  Click(window.x + 308, b - 22);  // the duration display opens its box
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box takes the focus
  Shell("xdotool key ctrl+a");
  TypeAndEnter("5:00");
  EXPECT_TRUE(program.WaitFor("timeline duration 300")) << program.Log();
  EXPECT_EQ(program.Log().find("command 17"), std::string::npos) << "About opened";
}

// A point of the volume lane held while the transport reaches the project's end: the release
// still ends the drag on the lane (a history state holds the moved point), and a later drag on
// empty lane space moves nothing.
TEST(TimelineGui, AHeldDragAcrossTheTransportsEndEndsOnItsLane) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
  GuiProgramOptions options = LanesProgram();
  options.history_folder = true;
  GuiProgram program(options);
  program.Start();
  ASSERT_TRUE(program.WaitFor("first paint")) << program.Log();
  const ScreenRect window = ShownWindow();
  const int b = window.y + window.height - 22;
  const int volume_top = b - 105 - 100;  // the volume lane lies on lane 0, 100 pixels high here

  Click(window.x + 308, b - 22);  // a project of 3 seconds
  TypeAndEnter("3");
  ASSERT_TRUE(program.WaitFor("timeline duration 3")) << program.Log();
  // The volume lane's point at 5 % of the time and full volume, as a new project has it.
  ASSERT_TRUE(program.WaitForState("x=0.0500000007")) << program.NewestState();

  Click(window.x + 75, b - 23);  // Play
  ASSERT_TRUE(program.WaitFor("command 10")) << program.Log();
  const int point_x = window.x + 31 + 5, point_y = volume_top + 1 + 5;
  Shell("xdotool mousemove " + std::to_string(point_x) + " " + std::to_string(point_y) + " mousedown 1");
  Shell("xdotool mousemove " + std::to_string(point_x + 200) + " " + std::to_string(point_y + 30));
  ASSERT_TRUE(program.WaitFor("transport ended", 15000)) << program.Log();
  Shell("xdotool mouseup 1");
  EXPECT_TRUE(program.WaitForState("x=0.0500000007", false)) << "the release ended the drag\n" << program.NewestState();
  const int states = HistoryStates(program);

  // Press and drag on empty lane space, then Play and Pause so that the drag is surely handled.
  const int empty_x = window.x + window.width / 2, empty_y = b - 105 - 4;
  Shell("xdotool mousemove " + std::to_string(empty_x) + " " + std::to_string(empty_y) + " mousedown 1");
  Shell("xdotool mousemove " + std::to_string(empty_x + 60) + " " + std::to_string(empty_y - 40) + " mouseup 1");
  Shell("xdotool key space space");
  ASSERT_TRUE(program.WaitFor("shortcut command 11")) << program.Log();
  EXPECT_EQ(HistoryStates(program), states) << "nothing moved\n" << program.NewestState();
}
