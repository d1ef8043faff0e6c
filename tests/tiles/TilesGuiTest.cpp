// The real program under Xvfb and the JACK dummy server: tile buttons and a typed envelope value driven with
// xdotool, checked in the history states the program writes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "GuiProgram.h"
#include "TilesGuiSupport.h"

namespace {

void Click(int x, int y) { ClickAt(x, y, 200); }

// The value of key "y" of point 0 in the volume envelope (lane 2) of a project text; -1 when missing.
double VolumeStartValue(const std::string& project) {
  size_t at = project.find("env_id=2");
  if (at == std::string::npos) return -1;
  at = project.find("point_id=0", at);
  if (at == std::string::npos) return -1;
  at = project.find("\ny=", at);
  return at == std::string::npos ? -1 : atof(project.c_str() + at + 3);
}

}  // namespace

TEST(TilesGui, TileButtonsAndATypedEnvelopeValueInTheRealWindow) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
  GuiProgramOptions options;
  options.folder_prefix = "sonorel-tiles-gui";
  options.copy_whole_install = true;
  GuiProgram program(options);
  ScreenRect window;
  int top = 0;
  ASSERT_NO_FATAL_FAILURE(StartOnFullChain(program, "tiles_gui_start.png", &window, &top));
  const int x = window.x, y = window.y, width = window.width, height = window.height;
  const int bottom = y + height;  // the client area's bottom

  // Mute on track 1 through the request protocol with the stream running.
  Click(x + 2 + 37, top + 2 + 36);
  EXPECT_TRUE(program.WaitForState("mute=1")) << program.NewestState();

  // The value tool, then the volume envelope's start point (bottom-left of the lane on lane 0): its
  // box takes the keyboard, and Enter commits 50 %.
  Click(x + 445, bottom - 36);
  ASSERT_TRUE(program.WaitFor("timeline tool 3")) << program.Log();
  Click(x + 5, bottom - 127 - 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RunChecked("xdotool type '50' && xdotool key Return");
  ASSERT_TRUE(program.WaitFor("shortcut enter lane 2")) << program.Log();
  ASSERT_TRUE(program.WaitForState("\ny=0.64")) << program.NewestState();
  EXPECT_NEAR(VolumeStartValue(program.NewestState()), 50.0 / 77.7, 1e-4);

  // The close box of track 2 ends that track; the program keeps running.
  ASSERT_NE(program.NewestState().find("eff=Caskoro"), std::string::npos);
  Click(x + 211 + 207 - 13, top + 2 + 14);
  EXPECT_TRUE(program.WaitForState("eff=Caskoro", false)) << program.NewestState();
  EXPECT_NE(program.NewestState().find("eff=Lumetto"), std::string::npos);
  EXPECT_FALSE(program.WaitExit(50)) << "the program ended";

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  char crop[64];
  snprintf(crop, sizeof(crop), "%dx%d+%d+%d", width, height, x, y);
  RunChecked(std::string("import -window root -crop ") + crop + " " + Quote(ScreenshotPath("tiles_gui.png")));
}
