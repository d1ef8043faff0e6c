// The real program under Xvfb: a tile's parameter chooser opened and a low row picked with xdotool,
// checked in the history state the new envelope lane is written to; on the display of scripts/test
// and on a private one with a window manager (openbox), whose frame moves the client area.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "GuiProgram.h"
#include "PrivateDisplay.h"
#include "TilesGuiSupport.h"

namespace {

void Click(int x, int y) { ClickAt(x, y, 300); }


// The tile takes the pointer's place at the close-up for the row it picked: the list must drop
// below the box with 16-pixel rows, or a low row lands outside the tile's chooser area and aborts.
// Screenshots are named from `shots`. Call it inside ASSERT_NO_FATAL_FAILURE.
void PickALowRowAndTypeADuration(const std::string& shots) {
  GuiProgramOptions options;
  options.folder_prefix = "sonorel-chooser-gui";
  options.copy_whole_install = true;
  options.history_folder = true;
  GuiProgram program(options);
  ScreenRect window;
  int top = 0;
  ASSERT_NO_FATAL_FAILURE(StartOnFullChain(program, (shots + "_start.png").c_str(), &window, &top));
  const int x = window.x;

  // Track 1 (Wendrel, nine named parameters) in the tile at (2, 2)-(209, 88): its envelope button
  // opens the chooser box at (10, 59), 197 wide; a click on the box drops the list.
  ASSERT_EQ(program.NewestState().find("env_id=3"), std::string::npos);
  Click(x + 2 + 161, top + 2 + 36);
  Click(x + 10 + 90, top + 59 + 9);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot(shots + "_open.png");

  // The ninth row: 8 rows of 16 pixels below a box about 20 high. The tile's chooser area ends at
  // 88 + 16 × 9 − 3 = 229; a list with taller rows or one placed around the current row puts this
  // row further down.
  Click(x + 10 + 90, top + 59 + 20 + 8 * 16 + 8);
  ASSERT_TRUE(program.WaitForState("param=8")) << program.NewestState();
  const std::string state = program.NewestState();
  const size_t lane = state.find("env_id=3");
  ASSERT_NE(lane, std::string::npos) << state;
  const size_t param = state.find("param=8", lane);
  ASSERT_NE(param, std::string::npos) << state;
  EXPECT_EQ(state.find("track=", param), state.find("track=0", param)) << "the lane belongs to track 1";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot(shots + "_lane.png");

  // A two-hour duration typed into the duration box: the display shows it whole, beside the new
  // lane of track 1 with its snap sign on the track's blue.
  const int bottom = window.y + window.height - 22;  // lane 0's bottom on the screen
  // Keys typed before the box has the focus are lost on a loaded machine: once more then.
  for (int attempt = 0; attempt < 2 && !program.WaitForState("duration=7200", true, attempt ? 3000 : 0); ++attempt) {
    Click(x + 308, bottom - 22);
    RunChecked("xdotool type --delay 60 '120:00' && xdotool key Return");
  }
  ASSERT_TRUE(program.WaitForState("duration=7200")) << program.NewestState();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  char crop[64];
  snprintf(crop, sizeof(crop), "%dx%d+%d+%d", window.width, window.height, window.x, window.y);
  RunChecked(std::string("import -window root -crop ") + crop + " " + Quote(ScreenshotPath(shots + "_duration_120.png")));
}

}  // namespace

TEST(ChooserGui, ALowRowOfTheListCreatesItsLane) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
  ASSERT_NO_FATAL_FAILURE(PickALowRowAndTypeADuration("chooser_gui"));
}

// The tile compares the pointer with its chooser area in client pixels, and the window manager's
// frame lies between the window's place and its client area.
TEST(ChooserGui, ALowRowOfTheListCreatesItsLaneUnderAWindowManager) {
  PrivateDisplay desktop(1920, 1080, true);
  ASSERT_TRUE(desktop.ready) << desktop.error;
  ASSERT_NO_FATAL_FAILURE(PickALowRowAndTypeADuration("chooser_gui_wm"));
}
