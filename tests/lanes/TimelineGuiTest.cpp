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

// The window's pixels on the screen, as PPM bytes; the same state gives the same bytes.
std::string WindowShot(const ScreenRect& r, const std::string& path) {
  char crop[64];
  snprintf(crop, sizeof(crop), "%dx%d+%d+%d", r.width, r.height, r.x, r.y);
  Shell(std::string("import -window root -crop ") + crop + " +repage " + Quote(path));
  return ReadAll(path);
}

// Shots 300 ms apart until two in a row are equal (the meter has settled); the last one.
std::string SettledShot(const ScreenRect& r, const std::string& path) {
  std::string last = WindowShot(r, path);
  for (int tries = 0; tries < 30; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string shot = WindowShot(r, path);
    if (shot == last) return shot;
    last = shot;
  }
  ADD_FAILURE() << "the window kept changing: " << path;
  return last;
}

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

// After playing, the lane built up tick by tick from small repaints looks exactly as a whole
// repaint of it (the window widened and narrowed again) draws it.
TEST(TimelineGui, TickByTickLaneEqualsAWholeRepaint) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
  GuiProgram program(LanesProgram());
  Shell("cp " + Quote(std::string(LANES_FIXTURE_DIR) + "FixtureGen_x64.so") + " " + Quote(program.folder + "/Tracks/"));
  const std::string project = program.folder + "/tone.snrl";
  FILE* file = fopen(project.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fputs("snrl=1\nhistory=-1\ntempo=120\nduration=10\nloop=0\ntrack_id=0\npos=0\neff=FixtureGen\nver=1\n"
        "mute=0\nsolo=0\npreset=0\npmf0=0.5\n", file);
  fclose(file);
  program.Start({project});
  ASSERT_TRUE(program.WaitFor("first paint")) << program.Log();
  std::string geometry;
  const ScreenRect r = ProgramWindowRect(&geometry);
  ASSERT_GT(r.width, 600) << geometry;
  const int b = r.y + r.height - 22;

  Click(r.x + 75, b - 23);  // Play: a 10 s project, so the playhead moves about 60 pixels a second
  ASSERT_TRUE(program.WaitFor("command 10")) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // history worth comparing
  Click(r.x + 314, b - 105 + 40);  // a seek forward while playing fills a gap in the history
  ASSERT_TRUE(program.WaitFor("timeline seek")) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Click(r.x + 107, b - 23);  // Pause
  ASSERT_TRUE(program.WaitFor("command 11")) << program.Log();
  const std::string ticked = SettledShot(r, ScreenshotPath("lanes_gui_ticked.ppm"));

  // Each new size lays the lanes out again and repaints the whole window.
  const std::string id = RunText("xdotool search --onlyvisible --name '^Sonorel' | head -1");
  const std::string window = id.substr(0, id.find_first_not_of("0123456789"));
  auto Resize = [&](int width) {
    const std::string seen = "window size " + std::to_string(width) + "x";
    size_t before = 0;
    for (size_t at = program.Log().find(seen); at != std::string::npos; at = program.Log().find(seen, at + 1)) before++;
    Shell("xdotool windowsize " + window + " " + std::to_string(width) + " " + std::to_string(r.height));
    bool resized = false;
    for (int waited = 0; waited < 5000 && !resized; waited += 50) {
      size_t count = 0;
      const std::string log = program.Log();
      for (size_t at = log.find(seen); at != std::string::npos; at = log.find(seen, at + 1)) count++;
      resized = count > before;
      if (!resized) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(resized) << seen;
  };
  Resize(r.width + 40);
  Resize(r.width);
  const std::string repainted = SettledShot(r, ScreenshotPath("lanes_gui_repainted.ppm"));
  Shell("convert " + Quote(ScreenshotPath("lanes_gui_ticked.ppm")) + " " +
        Quote(ScreenshotPath("lanes_gui_ticked.png")));
  EXPECT_FALSE(ticked.empty());
  EXPECT_TRUE(ticked == repainted) << "compare " << ScreenshotPath("lanes_gui_ticked.ppm") << " and "
                                   << ScreenshotPath("lanes_gui_repainted.ppm");
}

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
