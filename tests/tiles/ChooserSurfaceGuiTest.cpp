// The parameter chooser of an instance with thousands of parameters on the GTK window layer under
// Xvfb: the box is made as tall as its whole list, and no window's surface may follow it off screen;
// at the host's bound of parameters the dropped list still stays within the screen.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "ParamBank.h"
#include "ShellSupport.h"
#include "TilesFixture.h"
#include "WinGuiPump.h"

// Last: its macros clash with names above.
#include <X11/Xlib.h>

namespace {

// True once the window's X window is mapped and shown on the screen.
bool Viewable(Display* display, HWND window) {
  XWindowAttributes attributes;
  const unsigned long x = WinGuiX11Window(window);
  return x && XGetWindowAttributes(display, x, &attributes) && attributes.map_state == IsViewable;
}

// The tallest shown pop-up window on the screen (override-redirect, as a dropped list is), in
// screen coordinates; height 0 when none is shown.
XRectangle TallestPopup(Display* display) {
  XRectangle tallest = {0, 0, 0, 0};
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return tallest;
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || !a.override_redirect || a.map_state != IsViewable) continue;
    if (a.height <= tallest.height) continue;
    tallest = {(short)a.x, (short)a.y, (unsigned short)a.width, (unsigned short)a.height};
  }
  if (children) XFree(children);
  return tallest;
}

// xdotool on a thread of its own, beside the GUI thread that pumps meanwhile.
std::thread Xdotool(const std::string& arguments) {
  return std::thread([arguments] {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    if (system(command.c_str()) != 0) fprintf(stderr, "failed: %s\n", command.c_str());
  });
}

// What the process writes to stderr meanwhile (the layer's X error lines, GDK's warnings), kept in
// a file and echoed when taken.
class StderrCapture {
 public:
  StderrCapture() {
    char name[] = "/tmp/chooser-stderr-XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0) return;
    unlink(name);
    fflush(stderr);
    saved_ = dup(2);
    dup2(file_, 2);
  }
  ~StderrCapture() { Take(); }
  std::string Take() {
    if (saved_ < 0) return text_;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    lseek(file_, 0, SEEK_SET);
    char chunk[4096];
    ssize_t got;
    while ((got = read(file_, chunk, sizeof(chunk))) > 0) text_.append(chunk, (size_t)got);
    close(file_);
    fputs(text_.c_str(), stderr);
    return text_;
  }

 private:
  int file_ = -1, saved_ = -1;
  std::string text_;
};

// The lines of X errors and GDK warnings in what the process printed; empty when there are none.
std::string XAndGdkComplaints(const std::string& printed) {
  std::string lines;
  size_t start = 0;
  while (start < printed.size()) {
    size_t end = printed.find('\n', start);
    if (end == std::string::npos) end = printed.size();
    const std::string line = printed.substr(start, end - start);
    if (line.find("X error") != std::string::npos || line.find("Gdk-") != std::string::npos) lines += line + "\n";
    start = end + 1;
  }
  return lines;
}

class ChooserSurfaceGui : public TilesTest {
 protected:
  ChooserSurfaceGui() { onDisplay = true; }
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display of scripts/test";
    TilesTest::SetUp();
  }
  void TearDown() override {
    if (App) TilesTest::TearDown();
  }

  // The module as a track whose tile is shown on the screen.
  int ShownTrack(const char* module, int params) {
    const int slot = AddTrack(module);
    EXPECT_GE(slot, 0);
    if (slot < 0) return -1;
    EXPECT_EQ(App->Slots[slot].effect.load()->numParams, params);
    PlaceTile(slot, 2, 2);
    Display* display = XOpenDisplay(nullptr);
    EXPECT_NE(display, nullptr);
    if (!display) return -1;
    const bool shown = PumpUntil([&] { return Viewable(display, MainWindowHandle); }, 10000);
    XCloseDisplay(display);
    EXPECT_TRUE(shown);
    return shown ? slot : -1;
  }

  // Opens the tile's chooser and drops its list as GTK shows it: a click on the box, in the main
  // window's client area. Returns the box once its list is down, else null.
  HWND DropChooser(int slot) {
    Control* tile = Tile(slot);
    Click(tile, tile->envelopeButton.effLeft + 5, tile->envelopeButton.effTop + 5);
    const HWND combo = tile->chooser;
    EXPECT_NE(combo, nullptr);
    if (!combo) return nullptr;
    RECT box;
    GetWindowRect(combo, &box);
    POINT at = {box.left + 30, box.top + 8};
    ScreenToClient(MainWindowHandle, &at);
    std::thread click = Xdotool("mousemove --window " + std::to_string(WinGuiX11Window(MainWindowHandle)) + " " +
                                std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    const bool dropped = PumpUntil([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 10000);
    click.join();
    EXPECT_TRUE(dropped);
    return dropped ? combo : nullptr;
  }
};

}  // namespace

TEST_F(ChooserSurfaceGui, ThousandsOfParametersGiveNoSurfaceBeyondTheScreen) {
  const int slot = ShownTrack("FixtureParamBank", kParamBankCount);
  ASSERT_GE(slot, 0);
  StderrCapture output;
  EXPECT_EQ(SurfacesBeyondScreen(), "");
  bool mainSurface = false;
  for (const WinGuiSurfaceRecord& s : WinGuiTestSurfaces()) mainSurface = mainSurface || s.window == MainWindowHandle;
  ASSERT_TRUE(mainSurface) << "the main window draws itself, so it keeps a surface";

  const HWND combo = DropChooser(slot);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), kParamBankCount);
  EXPECT_EQ(SurfacesBeyondScreen(), "") << "the chooser is made " << 24 * (kParamBankCount + 1) << " pixels high";
  PumpFor(300);  // GTK draws the list on its next frames: only for the picture
  Screenshot("chooser_param_bank_open.png");

  std::thread escape = Xdotool("key Escape");
  const bool closed = PumpUntil([&] { return !IsWindow(combo) || SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; },
                                10000);
  escape.join();
  EXPECT_TRUE(closed);
  EXPECT_EQ(XAndGdkComplaints(output.Take()), "");
}

// At the host's bound the list is 65,536 rows: dropped, it must fit the screen (an X window is at
// most 32,767 pixels high), and the last row is reached by keys and chosen as on any list.
TEST_F(ChooserSurfaceGui, ListOfTheBoundDropsWithinTheScreenAndPicksItsLastRow) {
  const int slot = ShownTrack("FixtureParamBankBound", kParamBankBoundCount);
  ASSERT_GE(slot, 0);
  StderrCapture output;
  const HWND combo = DropChooser(slot);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), kParamBankBoundCount);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XRectangle list = {0, 0, 0, 0};
  const bool mapped = PumpUntil([&] { return (list = TallestPopup(display)).height > 0; }, 10000);
  const int screenHeight = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
  ASSERT_TRUE(mapped) << "no list window shown";
  EXPECT_GE(list.y, 0);
  EXPECT_LE(list.y + list.height, screenHeight) << "the list is " << list.height << " pixels high";
  EXPECT_GT(list.height, 20 * 16) << "a screen's worth of rows is shown";
  PumpFor(300);  // GTK draws the list on its next frames: only for the picture
  Screenshot("chooser_param_bank_bound_open.png");

  std::thread pick = Xdotool("key End Return");
  const bool picked = PumpUntil([&] { return LaneOf(slot, kParamBankBoundCount - 1) >= 0; }, 20000);
  pick.join();
  EXPECT_TRUE(picked) << "no lane for the last parameter";
  EXPECT_FALSE(IsWindow(combo)) << "the chooser closes with the choice";
  EXPECT_EQ(XAndGdkComplaints(output.Take()), "");
}

