// A private X display, with a window manager beside it for GUI tests that need what only a window
// manager does: maximising, honouring size hints, keeping windows on the screen.
#pragma once

// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "GuiProgram.h"

// Starts Xvfb on a display number of its own and, when asked, openbox on it; DISPLAY names that
// display while the object lives (programs and xdotool started meanwhile use it), and the old value
// comes back at the end. The servers are stopped by their process ids.
struct PrivateDisplay {
  PrivateDisplay(int screen_width, int screen_height, bool window_manager);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready = false;    // Xvfb runs (and the window manager has announced itself)
  std::string error;     // why not, for the test's message
  std::string name;      // ":N"
  int width, height;     // of the screen
  Display* display = nullptr;  // the test's own connection

 private:
  pid_t xvfb_pid = -1;
  pid_t manager_pid = -1;
  std::string log_folder;
  std::string old_display;
  bool had_display = false;
};

// Runs args (the program looked up on PATH) with its output in `log`; the child's id, or -1.
// `keep_fd` stays open in the child (-1: none).
pid_t SpawnLogged(const std::vector<std::string>& args, const std::string& log, int keep_fd);
// Ends the child (SIGTERM, SIGKILL after 3 s) and reaps it; *pid becomes -1.
void StopChild(pid_t* pid);

// A viewable top-level window whose title starts with the prefix: one the window manager manages
// (its client list), or without one a child of the root; looked for every 50 ms until timeout_ms;
// 0 when none appears.
Window WaitForClient(Display* display, const std::string& prefix, int timeout_ms = 10000);

// The window's rectangle on the screen without the frame the window manager draws around it.
ScreenRect ClientRectOf(Display* display, Window window);

// Asks the window manager to maximise (true) or restore (false) the window, as a task bar does.
void RequestMaximised(Display* display, Window window, bool maximised);
// True when the window manager shows the window maximised both ways (_NET_WM_STATE).
bool IsMaximised(Display* display, Window window);
// The smallest size the window asks the window manager for (WM_NORMAL_HINTS); 0 x 0 when none.
void MinimumSizeHint(Display* display, Window window, int* width, int* height);

// Polls `done` every 50 ms until it holds or timeout_ms passed; its last answer.
template <typename Done>
bool WaitUntil(Done done, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}
