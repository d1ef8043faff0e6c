// The real program under an X display: a run from a scratch copy of the install folder with its
// output in a log file, and the X and xdotool helpers the GUI tests drive it with.
#pragma once

// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <stdlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "ShellSupport.h"

struct GuiProgramOptions {
  const char* folder_prefix = "sonorel-gui";  // of the scratch folder in /tmp
  bool copy_whole_install = false;           // every file of the install folder, not only the program and its data
  bool require_data = false;                 // settings-default.ini, Tracks and Templates must be there
  bool history_folder = false;               // make the empty x64/History folder
  bool private_xdg = true;                   // the file association goes into the scratch folder, not the desktop
};

// A program that keeps its history in the scratch folder named by the prefix: with the install's
// data checked to be there, or with a copy of the whole install folder.
inline GuiProgramOptions HistoryProgramOptions(const char* folder_prefix, bool whole_install = false) {
  GuiProgramOptions options;
  options.folder_prefix = folder_prefix;
  options.copy_whole_install = whole_install;
  options.require_data = !whole_install;
  options.history_folder = true;
  return options;
}

// One program folder; the program can be started in it again after it ended. The destructor
// kills a run still going and removes the folder.
struct GuiProgram {
  pid_t pid = -1;
  int status = -1;  // waitpid status once it ended
  std::string folder;
  std::string log;
  GuiProgramOptions options;

  explicit GuiProgram(const GuiProgramOptions& options = GuiProgramOptions());
  ~GuiProgram();
  GuiProgram(const GuiProgram&) = delete;
  GuiProgram& operator=(const GuiProgram&) = delete;

  // Runs Sonorel_x64 with SONOREL_TRACE=1 and the arguments; without DISPLAY when asked.
  void Start(const std::vector<std::string>& args = {}, bool with_display = true);
  void Stop();  // kills a run still going
  std::string Log() const;
  // True once the log holds the text; stops looking early when the program has ended. The bounds
  // are generous: they only matter when a test fails, and a loaded two-core machine is slow.
  bool WaitFor(const std::string& text, int timeout_ms = 20000);
  bool WaitExit(int timeout_ms);
  // The newest numbered history state x64/History/<n>.snrl; "" when there is none.
  std::string NewestState() const;
  // True once the newest state holds (or, with present false, lacks) the text.
  bool WaitForState(const std::string& text, bool present = true, int timeout_ms = 20000);
};

// A window's place and size on the screen.
struct ScreenRect {
  int x = -1, y = -1, width = 0, height = 0;
};
// The program's outer window (title starting "Sonorel") as xdotool sees it; `geometry` gets
// xdotool's own text for failure messages.
ScreenRect ProgramWindowRect(std::string* geometry);
// A left click at a screen point through xdotool, then settle_ms for the program to act on it.
void ClickAt(int x, int y, int settle_ms);

// The process that made a window (GTK sets _NET_WM_PID); 0 when unknown.
long WindowPid(Display* display, Window window);
// A viewable top-level window titled `title` (or starting with it when `prefix`), made by process
// `pid` when pid > 0; looked for every 50 ms until timeout_ms; 0 when none appears.
Window FindTopLevel(Display* display, const std::string& title, bool prefix, int timeout_ms, long pid);
// A viewable top-level window whose title starts with the prefix.
Window WaitForWindow(Display* display, const std::string& prefix, int timeout_ms = 20000);
// The close box: the window manager's delete request.
void SendClose(Display* display, Window window);
// Keys typed into the window through xdotool, 80 ms apart; xdotool's exit status.
int Keys(Window window, const std::string& keys);
// Saves through the open "Save a Sonorel Project File!" dialog: types `path` as the name, keeps
// `screenshot` of the filled dialog, then presses Return until the main window is titled
// `title_after` (GTK keeps Save disabled for a moment after the last edit of the name and drops a
// Return pressed before then). The titled main window, or 0.
Window SaveThroughDialog(Display* display, Window dialog, const std::string& path, const std::string& screenshot,
                         const std::string& title_after);
// Windows come and go while the tree is walked; a vanished one is no failure.
int IgnoreXError(Display*, XErrorEvent*);

// A test of the real program that looks at its windows through an X connection of its own;
// skipped without a display.
class ProgramDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  Display* display = nullptr;
};
