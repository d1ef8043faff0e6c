// The parameter chooser of an instance with thousands of parameters on the GTK window layer under
// Xvfb: the box is made as tall as its whole list, and no window's surface may follow it off screen.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "ParamBank.h"
#include "ShellSupport.h"
#include "TilesFixture.h"
#include "WinGuiPump.h"

// Last: its macros clash with names above.
#include <X11/Xlib.h>

namespace {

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
};

// True once the window's X window is mapped and shown on the screen.
bool Viewable(Display* display, HWND window) {
  XWindowAttributes attributes;
  const unsigned long x = WinGuiX11Window(window);
  return x && XGetWindowAttributes(display, x, &attributes) && attributes.map_state == IsViewable;
}

// xdotool on a thread of its own, beside the GUI thread that pumps meanwhile.
std::thread Xdotool(const std::string& arguments) {
  return std::thread([arguments] {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    if (system(command.c_str()) != 0) fprintf(stderr, "failed: %s\n", command.c_str());
  });
}

}  // namespace

TEST_F(ChooserSurfaceGui, ThousandsOfParametersGiveNoSurfaceBeyondTheScreen) {
  const int slot = AddTrack("FixtureParamBank");
  ASSERT_GE(slot, 0);
  ASSERT_EQ(App->Slots[slot].effect.load()->numParams, kParamBankCount);
  PlaceTile(slot, 2, 2);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const bool shown = PumpUntil([&] { return Viewable(display, MainWindowHandle); }, 10000);
  XCloseDisplay(display);
  ASSERT_TRUE(shown);
  EXPECT_EQ(SurfacesBeyondScreen(), "");
  bool mainSurface = false;
  for (const WinGuiSurfaceRecord& s : WinGuiTestSurfaces()) mainSurface = mainSurface || s.window == MainWindowHandle;
  ASSERT_TRUE(mainSurface) << "the main window draws itself, so it keeps a surface";

  Control* tile = Tile(slot);
  Click(tile, tile->envelopeButton.effLeft + 5, tile->envelopeButton.effTop + 5);
  const HWND combo = tile->chooser;
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), kParamBankCount);
  EXPECT_EQ(SurfacesBeyondScreen(), "") << "the chooser is made " << 24 * (kParamBankCount + 1) << " pixels high";

  // The list drops as GTK shows it: a click on the box, in the main window's client area.
  RECT box;
  GetWindowRect(combo, &box);
  POINT at = {box.left + 30, box.top + 8};
  ScreenToClient(MainWindowHandle, &at);
  std::thread click = Xdotool("mousemove --window " + std::to_string(WinGuiX11Window(MainWindowHandle)) + " " +
                              std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
  const bool dropped = PumpUntil([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 10000);
  click.join();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(SurfacesBeyondScreen(), "");
  PumpFor(300);  // GTK draws the list on its next frames: only for the picture
  Screenshot("chooser_param_bank_open.png");

  std::thread escape = Xdotool("key Escape");
  const bool closed = PumpUntil([&] { return !IsWindow(combo) || SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; },
                                10000);
  escape.join();
  EXPECT_TRUE(closed);
}
