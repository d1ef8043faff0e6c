// The real program on a private Xvfb display with a window manager (openbox): the maximised state
// and the restored rectangle kept in the settings, a saved position on no screen (also without a
// window manager), the size hints after lanes are closed, a file dialog cancelled with Escape, the
// pages opened in the screen's corner, files dragged onto the window over its controls, and the
// About page's link clicked where it is drawn.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileDrag.h"
#include "GuiProgram.h"
#include "PrivateDisplay.h"

#include <X11/Xatom.h>

namespace {

GuiProgramOptions ProgramOptions() { return HistoryProgramOptions("sonorel-wm-gui", true); }

std::string SettingOf(const GuiProgram& program, const std::string& key) {
  std::istringstream lines(ReadAll(program.folder + "/x64/settings.ini"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return "<missing>";
}

// True when the newest history state holds lane `lane` in use (its block goes on with its parameter);
// false also before any state was written.
bool LaneInNewestState(const GuiProgram& program, int lane) {
  std::istringstream lines(program.NewestState());
  bool in_block = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (in_block) return line.compare(0, 6, "param=") == 0;
    in_block = line == "env_id=" + std::to_string(lane);
  }
  return false;
}

int IntSetting(const GuiProgram& program, const std::string& key) { return atoi(SettingOf(program, key).c_str()); }

// The shipped defaults with some keys replaced, as the settings file the program finds at start.
void WriteSettings(const GuiProgram& program, const std::vector<std::pair<std::string, std::string>>& changes) {
  std::istringstream lines(ReadAll(program.folder + "/settings-default.ini"));
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (auto& change : changes)
      if (line.compare(0, change.first.size() + 1, change.first + "=") == 0) line = change.first + "=" + change.second;
    text += (text.empty() ? "" : "\r\n") + line;
  }
  RunChecked("mkdir -p " + Quote(program.folder + "/x64"));
  std::ofstream(program.folder + "/x64/settings.ini", std::ios::binary) << text;
}

class WindowManagerGui : public ::testing::Test {
 protected:
  // A private 1920 x 1080 display (or of the given size), with openbox on it unless told otherwise.
  void OpenDesktop(bool window_manager = true, int width = 1920, int height = 1080) {
    display = nullptr;
    desktop.reset();
    desktop.reset(new PrivateDisplay(width, height, window_manager));
    ASSERT_TRUE(desktop->ready) << desktop->error;
    display = desktop->display;
  }
  void TearDown() override { desktop.reset(); }

  // Starts the program and waits for its managed window, then for a tick of its timer after that:
  // by then the program has taken the events of the window manager's placing it, so what the test
  // does next comes after them.
  Window Start(GuiProgram& program, const std::vector<std::string>& args = {}) {
    program.Start(args);
    EXPECT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
    const Window window = WaitForClient(display, "Sonorel", 20000);
    EXPECT_NE(window, 0u) << program.Log();
    const size_t ticks = TimerTicks(program);
    EXPECT_TRUE(WaitUntil([&] { return TimerTicks(program) > ticks; }, 20000)) << program.Log();
    return window;
  }

  static size_t TimerTicks(const GuiProgram& program) { return Occurrences(program.Log(), "trace: timer tick"); }

  // Closes the window from its close box and waits for a clean exit.
  void Quit(GuiProgram& program, Window window) {
    SendClose(display, window);
    ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
    ASSERT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();
  }

  std::unique_ptr<PrivateDisplay> desktop;
  Display* display = nullptr;
};

// The window's rectangle on the screen with the frame the window manager draws around it; false
// until the window manager has told the frame's extents (_NET_FRAME_EXTENTS).
bool FrameRectOf(Display* display, Window window, ScreenRect* frame) {
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool told = XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                                       XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
                    data && format == 32 && items == 4;
  if (told) {
    const long* extents = reinterpret_cast<const long*>(data);  // left, right, top, bottom
    *frame = ClientRectOf(display, window);
    frame->x -= static_cast<int>(extents[0]);
    frame->y -= static_cast<int>(extents[2]);
    frame->width += static_cast<int>(extents[0] + extents[1]);
    frame->height += static_cast<int>(extents[2] + extents[3]);
  }
  if (data) XFree(data);
  return told;
}

}  // namespace

// Maximised at Quit: the settings say 3 and keep the restored rectangle; the next start is
// maximised, and restoring brings back that rectangle.
TEST_F(WindowManagerGui, MaximisedWindowIsWrittenAndComesBackMaximised) {
  ASSERT_NO_FATAL_FAILURE(OpenDesktop());
  GuiProgram program(ProgramOptions());
  Window window = Start(program);
  ASSERT_NE(window, 0u);
  const ScreenRect normal = ClientRectOf(display, window);
  ASSERT_LT(normal.width, desktop->width);

  RequestMaximised(display, window, true);
  ASSERT_TRUE(WaitUntil([&] { return ClientRectOf(display, window).width == desktop->width; }))
      << "the window manager did not maximise the window";
  Quit(program, window);
  EXPECT_EQ(SettingOf(program, "winstate"), "3");
  EXPECT_EQ(IntSetting(program, "winw"), normal.width) << "the restored width, not the maximised one";
  EXPECT_EQ(IntSetting(program, "winh"), normal.height);
  // The frame position the window manager reports lies a frame's width from the client area.
  EXPECT_NEAR(IntSetting(program, "winx"), normal.x, 40);
  EXPECT_NEAR(IntSetting(program, "winy"), normal.y, 40);

  window = Start(program);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitUntil([&] { return ClientRectOf(display, window).width == desktop->width && IsMaximised(display, window); }))
      << "the next start is maximised";
  Screenshot("wm-maximised-start.png");
  RequestMaximised(display, window, false);
  EXPECT_TRUE(WaitUntil([&] { return ClientRectOf(display, window).width == normal.width; }));
  const ScreenRect restored = ClientRectOf(display, window);
  EXPECT_EQ(restored.height, normal.height);
  EXPECT_NEAR(restored.x, normal.x, 40);
  EXPECT_NEAR(restored.y, normal.y, 40);
  Quit(program, window);
  EXPECT_EQ(SettingOf(program, "winstate"), "1");
}

// A saved position far off every screen: the window starts on the screen, and the settings
// written at Quit hold a position on the screen. The program does it, not only the window manager.
TEST_F(WindowManagerGui, SavedPositionOffEveryScreenComesBackOnScreen) {
  for (bool window_manager : {false, true}) {
    SCOPED_TRACE(window_manager ? "with openbox" : "without a window manager");
    ASSERT_NO_FATAL_FAILURE(OpenDesktop(window_manager));
    GuiProgram program(ProgramOptions());
    WriteSettings(program, {{"winstate", "1"}, {"winx", "30000"}, {"winy", "30000"}, {"winw", "700"}, {"winh", "500"}});
    Window window = Start(program);
    ASSERT_NE(window, 0u);
    const ScreenRect placed = ClientRectOf(display, window);
    EXPECT_GE(placed.x, 0);
    EXPECT_GE(placed.y, 0);
    EXPECT_LE(placed.x + placed.width, desktop->width);
    EXPECT_LE(placed.y + placed.height, desktop->height);
    Quit(program, window);
    EXPECT_LE(IntSetting(program, "winx") + IntSetting(program, "winw"), desktop->width);
    EXPECT_LE(IntSetting(program, "winy") + IntSetting(program, "winh"), desktop->height);
    EXPECT_GE(IntSetting(program, "winx"), 0);
    EXPECT_GE(IntSetting(program, "winy"), 0);
  }
}

// The saved place is the frame's corner, the one MoveWindow takes back: under a window manager the
// frame stands where the settings say, and each run writes the same place again; a place taken from
// the client area would creep down and right by the frame at every run.
TEST_F(WindowManagerGui, SavedPlaceStaysThePlaceAcrossRuns) {
  ASSERT_NO_FATAL_FAILURE(OpenDesktop());
  GuiProgram program(ProgramOptions());
  WriteSettings(program, {{"winstate", "1"}, {"winx", "200"}, {"winy", "150"}, {"winw", "700"}, {"winh", "500"}});
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    Window window = Start(program);
    ASSERT_NE(window, 0u);
    ScreenRect frame;
    EXPECT_TRUE(WaitUntil([&] { return FrameRectOf(display, window, &frame) && frame.x == 200 && frame.y == 150; }))
        << "the frame's corner at " << frame.x << ", " << frame.y;
    EXPECT_GT(ClientRectOf(display, window).y, frame.y) << "a title bar above the window";
    Quit(program, window);
    EXPECT_EQ(IntSetting(program, "winx"), 200);
    EXPECT_EQ(IntSetting(program, "winy"), 150);
    EXPECT_EQ(IntSetting(program, "winw"), 700);
    EXPECT_EQ(IntSetting(program, "winh"), 500);
  }
}

// A project whose envelope lanes made the window grow: closing them lowers the minimum size the
// window manager is given, and the user can make the window smaller again.
TEST_F(WindowManagerGui, ClosedLanesLetTheWindowShrinkAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenDesktop());
  GuiProgram program(ProgramOptions());
  // The Full Chain template (three tracks in one row of tiles) with eight lanes on its first track.
  const int kParameterLanes = 8;
  std::string project = ReadAll(program.folder + "/Templates/Full Chain.snrl");
  ASSERT_FALSE(project.empty());
  for (int param = 0; param < kParameterLanes; param++) {
    const int lane = 3 + param;
    project += "\r\nenv_id=" + std::to_string(lane) + "\r\nparam=" + std::to_string(param) +
               "\r\ntrack=0\r\non=1\r\nsnap=1\r\npoint_id=0\r\non=1\r\nx=0\r\ny=0.5\r\npoint_id=1\r\non=1\r\nx=1\r\n"
               "y=0.5\r\norderpts=1";
  }
  const std::string path = program.folder + "/lanes.snrl";
  std::ofstream(path, std::ios::binary) << project;

  Window window = Start(program, {path});
  ASSERT_NE(window, 0u);
  // Nine lanes of 36 pixels under one row of tiles: the client area is 90 + 9 * 36 + 127 high.
  const int lanes = kParameterLanes + 1;
  const int grown_client = 90 + 36 * lanes + 127;
  ASSERT_TRUE(WaitUntil([&] {
    int w, h;
    MinimumSizeHint(display, window, &w, &h);
    return h >= grown_client;
  })) << "the window manager is told the grown minimum";
  const ScreenRect grown = ClientRectOf(display, window);
  int hint_width = 0, grown_hint = 0;
  MinimumSizeHint(display, window, &hint_width, &grown_hint);
  EXPECT_EQ(grown_hint, grown.height);

  // Close the topmost lane, a parameter lane, kParameterLanes times. The window keeps its height,
  // so the lanes share the same room: height min(100, 36 * 9 / count), stacked up from above lane 0.
  const int room = 36 * lanes;
  for (int count = lanes; count > 1; count--) {
    const int height = std::min(100, room / count);
    const int top = grown.height - 127 - count * height;  // window pixels: lane 0 sits on the bottom band
    const int lane = 3 + (lanes - count);  // the first track's lowest parameter lies on top
    ClickAt(grown.x + 116, grown.y + top + 8, 0);
    ASSERT_TRUE(WaitUntil([&] { return !LaneInNewestState(program, lane); })) << "lane " << lane << " closed\n"
                                                                             << program.Log();
  }
  int shrunk_hint = 0;
  EXPECT_TRUE(WaitUntil([&] {
    MinimumSizeHint(display, window, &hint_width, &shrunk_hint);
    return shrunk_hint < grown_hint;
  })) << "the minimum height given to the window manager stays " << shrunk_hint;
  Screenshot("wm-lanes-closed.png");

  // The user makes the window as low as the new minimum allows.
  const int wanted = shrunk_hint;
  ASSERT_LT(wanted, grown.height - 100);
  RunChecked("xdotool windowsize " + std::to_string(window) + " " + std::to_string(grown.width) + " " +
             std::to_string(wanted));
  EXPECT_TRUE(WaitUntil([&] { return ClientRectOf(display, window).height == wanted; }))
      << "height " << ClientRectOf(display, window).height << ", minimum " << shrunk_hint;
  Screenshot("wm-window-shrunk.png");
  program.Stop();  // the closed lanes left the project modified: Quit would ask to save it
}

// Escape in the Save As dialog cancels it; the dialog is destroyed once, with no GTK complaint.
TEST_F(WindowManagerGui, EscapeInSaveAsDestroysTheDialogOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenDesktop());
  GuiProgram program(ProgramOptions());
  Window window = Start(program);
  ASSERT_NE(window, 0u);
  // Save on a project without a file asks for one.
  ASSERT_EQ(Keys(window, "ctrl+s"), 0);
  const Window dialog = WaitForClient(display, "Save a Sonorel Project File!", 20000);
  ASSERT_NE(dialog, 0u) << program.Log();
  Screenshot("wm-save-as.png");
  RunChecked("xdotool windowactivate --sync " + std::to_string(dialog) + " key Escape");
  ASSERT_TRUE(WaitUntil([&] { return WaitForClient(display, "Save a Sonorel Project File!", 0) == 0; }))
      << "the dialog is gone";
  // A shortcut after the dialog: its trace comes after anything the dialog's end logged.
  ASSERT_EQ(Keys(window, "ctrl+z"), 0);
  ASSERT_TRUE(program.WaitFor("shortcut command 6", 10000)) << program.Log();
  const std::string log = program.Log();
  EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << log;
  Quit(program, window);
}

// Each page opens 16 pixels right of and below the pointer. With the pointer in the bottom right
// corner of a 1440 x 900 screen that would put it partly off the screen: it opens inside the
// screen's work area instead, its frame included, moved no farther than that takes. The program
// does it, not only the window manager.
TEST_F(WindowManagerGui, PagesOpenedInTheScreensCornerStayOnTheScreen) {
  for (bool window_manager : {false, true}) {
    SCOPED_TRACE(window_manager ? "with openbox" : "without a window manager");
    ASSERT_NO_FATAL_FAILURE(OpenDesktop(window_manager, 1440, 900));
    XSetErrorHandler(IgnoreXError);  // the pages come and go while the window lists are read
    GuiProgram program(ProgramOptions());
    Window window = Start(program);
    ASSERT_NE(window, 0u);
    const struct {
      const char* keys;
      const char* title;
      int command;
      int height;
      const char* shot;
    } pages[] = {
        {"ctrl+t", "Settings", 14, 306, "settings-in-corner.png"},
        {"ctrl+e", "Export", 5, 300, "export-in-corner.png"},
        {"ctrl+a", "About", 17, 270, "about-in-corner.png"},
    };
    for (const auto& page : pages) {
      SCOPED_TRACE(page.title);
      RunChecked("xdotool mousemove " + std::to_string(desktop->width - 1) + " " + std::to_string(desktop->height - 1));
      // A key sent while the focus still settles may be lost: once more.
      const std::string traced = "trace: command " + std::to_string(page.command);
      ASSERT_EQ(Keys(window, page.keys), 0);
      if (!program.WaitFor(traced, 2000)) {
        ASSERT_EQ(Keys(window, page.keys), 0);
      }
      ASSERT_TRUE(program.WaitFor(traced, 10000)) << program.Log();
      const Window dialog = WaitForClient(display, page.title, 10000);
      ASSERT_NE(dialog, 0u) << program.Log();
      // A window manager frames the page once it manages it; the page was placed before it showed.
      ScreenRect frame;
      const auto placed = [&] {
        if (!window_manager) {
          frame = ClientRectOf(display, dialog);
          return frame.height == page.height;
        }
        return FrameRectOf(display, dialog, &frame) && frame.height > page.height;
      };
      ASSERT_TRUE(WaitUntil(placed)) << program.Log();
      EXPECT_GE(frame.x, 0);
      EXPECT_GE(frame.y, 0);
      EXPECT_LE(frame.x + frame.width, desktop->width) << "off the screen's right edge";
      EXPECT_LE(frame.y + frame.height, desktop->height) << "off the screen's bottom";
      EXPECT_GE(frame.x + frame.width, desktop->width - 8) << "moved farther than needed";
      EXPECT_GE(frame.y + frame.height, desktop->height - 8) << "moved farther than needed";
      Screenshot(std::string(window_manager ? "wm-" : "nowm-") + page.shot);
      SendClose(display, dialog);
      EXPECT_TRUE(WaitUntil([&] { return WaitForClient(display, page.title, 0) == 0; })) << "closed by its close box";
    }
    Quit(program, window);
  }
}

// Files dragged from a file manager (the tests' drag source) onto the main window, over its
// controls: a project dropped on a track's tile opens, a module dropped on the volume lane becomes
// a track, and a path too long for the program, dropped on the duration box, is refused with its
// message. GTK finds a drop's target from the widget under the pointer up through its parents.
TEST_F(WindowManagerGui, FilesDraggedOntoTheWindowOverItsControlsAreTaken) {
  ASSERT_NO_FATAL_FAILURE(OpenDesktop());
  XSetErrorHandler(IgnoreXError);  // the warning box comes and goes while the window lists are read
  GuiProgram program(ProgramOptions());
  // Both projects hold one track of Lumetto; the dropped module is another.
  const std::string project = program.folder + "/dropped piece.snrl";
  RunChecked("cp " + Quote(program.folder + "/Templates/Pan Right.snrl") + " " + Quote(project));
  Window window = Start(program, {program.folder + "/Templates/Pan Left.snrl"});
  ASSERT_NE(window, 0u);
  const ScreenRect client = ClientRectOf(display, window);  // the menu bar over the client area
  Screenshot("wm-drop-start.png");

  {
    SCOPED_TRACE("a project over the track's tile");
    FileDragSource source(display, project);
    ASSERT_TRUE(source.ready) << source.error;
    // The tile spans client pixels (2, 2)-(209, 88) under a menu bar of some 25 pixels.
    EXPECT_TRUE(source.DragTo(client.x + 100, client.y + 60)) << source.error << "\n" << source.Log();
    ASSERT_NE(WaitForClient(display, "Sonorel x64: dropped piece", 20000), 0u) << program.Log();
  }
  {
    SCOPED_TRACE("a module over the volume lane");
    FileDragSource source(display, program.folder + "/Tracks/Caskoro_x64.so");
    ASSERT_TRUE(source.ready) << source.error;
    // The volume lane ends above the ruler, the band under it, the footer and the status bar.
    EXPECT_TRUE(source.DragTo(client.x + 400, client.y + client.height - 170)) << source.error << "\n" << source.Log();
    EXPECT_TRUE(program.WaitForState("eff=Caskoro")) << program.NewestState() << program.Log();
    Screenshot("wm-drop-module.png");
  }
  {
    SCOPED_TRACE("a path too long, over the duration box");
    const std::string long_path = program.folder + "/" + std::string(280, 'a') + ".snrl";
    FileDragSource source(display, long_path);
    ASSERT_TRUE(source.ready) << source.error;
    EXPECT_TRUE(source.DragTo(client.x + 308, client.y + client.height - 44)) << source.error << "\n" << source.Log();
    const Window warning = WaitForClient(display, "Warning", 20000);
    ASSERT_NE(warning, 0u) << program.Log();
    Screenshot("wm-drop-long-path.png");
    SendClose(display, warning);
    EXPECT_TRUE(WaitUntil([&] { return WaitForClient(display, "Warning", 0) == 0; }));
  }
  program.Stop();  // the added track left the project modified: Quit would ask to save it
}

// The About page's link opens the site where it is drawn: a click just inside each corner of its
// label opens it (the site goes to xdg-open, here a stand-in that notes the address), a click just
// outside does not. The window manager's frame lies between the page's place and its client area.
TEST_F(WindowManagerGui, AboutLinkOpensTheSiteWhereItIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(OpenDesktop());
  XSetErrorHandler(IgnoreXError);
  GuiProgram program(ProgramOptions());
  const std::string opened = program.folder + "/opened.txt";
  const std::string tools = program.folder + "/tools";
  RunChecked("mkdir -p " + Quote(tools));
  std::ofstream(tools + "/xdg-open") << "#!/bin/sh\necho \"$1\" >> " << Quote(opened) << "\n";
  RunChecked("chmod +x " + Quote(tools + "/xdg-open"));
  const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (tools + ":" + path).c_str(), 1);
  Window window = Start(program);
  setenv("PATH", path.c_str(), 1);
  ASSERT_NE(window, 0u);
  RunChecked("xdotool mousemove 300 200");
  ASSERT_EQ(Keys(window, "ctrl+a"), 0);
  if (!program.WaitFor("trace: command 17", 2000)) {
    ASSERT_EQ(Keys(window, "ctrl+a"), 0);  // a key sent while the focus still settles may be lost
  }
  const Window page = WaitForClient(display, "About", 10000);
  ASSERT_NE(page, 0u) << program.Log();
  ScreenRect frame;
  ASSERT_TRUE(WaitUntil([&] { return FrameRectOf(display, page, &frame) && frame.height > 270; })) << "framed";
  const ScreenRect client = ClientRectOf(display, page);
  ASSERT_GT(client.y, frame.y) << "a title bar above the client area";
  Screenshot("wm-about-page.png");

  const auto lines = [&] { return Occurrences(ReadAll(opened), "https://"); };
  // The link's label: client pixels (236, 245), 150 x 18; its edges belong to it.
  const struct {
    int x, y;    // just inside the corner
    int dx, dy;  // the way out of the label
  } corners[] = {{237, 246, -1, -1}, {384, 246, 1, -1}, {237, 261, -1, 1}, {384, 261, 1, 1}};
  size_t hits = 0;
  for (const auto& corner : corners) {
    SCOPED_TRACE("corner " + std::to_string(corner.x) + ", " + std::to_string(corner.y));
    ClickAt(client.x + corner.x + 3 * corner.dx, client.y + corner.y + 3 * corner.dy, 0);
    ClickAt(client.x + corner.x, client.y + corner.y, 0);
    hits++;
    // Each click's answer comes in order; a click outside that opened the site shows as one too many.
    ASSERT_TRUE(WaitUntil([&] { return lines() >= hits; })) << "the site is not opened\n" << program.Log();
  }
  std::string four;
  for (int i = 0; i < 4; i++) four += "https://www.kestrova.com/\n";
  EXPECT_EQ(ReadAll(opened), four);
  EXPECT_FALSE(WaitUntil([&] { return lines() > hits; }, 1000)) << "a click outside the link opened the site";
  SendClose(display, page);
  EXPECT_TRUE(WaitUntil([&] { return WaitForClient(display, "About", 0) == 0; })) << "closed by its close box";
  Quit(program, window);
}
