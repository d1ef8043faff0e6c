// The real modules' editors inside an X11 parent window made here with plain Xlib: open through
// the dispatcher, idle, a click through the X server, a screenshot, and a clean close.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "CaskoroDsp.h"
#include "Lice.h"
#include "LumettoDsp.h"
#include "TestHost.h"
#include "WendrelDsp.h"

// Last: it brings Xlib, whose macros (None, Bool, Status) would clash with the names above.
#include "GuiProgram.h"
#include "EditorParentWindow.h"

namespace {

// A shell command made printf-style; its exit status.
__attribute__((format(printf, 1, 2))) int RunFormatted(const char* format, ...) {
  char command[512];
  va_list args;
  va_start(args, format);
  vsnprintf(command, sizeof(command), format, args);
  va_end(args);
  return system(command);
}

struct EditorCase {
  const char* module;
  int width, height;
  int clickX, clickY;  // a control whose parameter a left click (or drag) changes
  int param;
  int dragUp;           // pixels dragged upwards before the release; 0 = a plain click
  float after;          // the normalized value after it; below 0: only "larger than before"
};

// ctest names each case after its printed parameter: the name, not bytes that change every run.
void PrintTo(const EditorCase& row, std::ostream* out) { *out << row.module; }

class EditorsGui : public ::testing::TestWithParam<EditorCase>, protected EditorParentWindow {
 protected:
  void SetUp() override {
    if (!Open()) GTEST_SKIP() << "no X display";
    XSetErrorHandler(IgnoreXError);
  }
  void TearDown() override { Close(); }
  void Idle(TestHost& host, int times) {
    for (int i = 0; i < times; ++i) {
      host.Dispatch(effEditIdle);
      usleep(20000);
    }
  }
};

TEST_P(EditorsGui, OpensIdlesTakesAClickAndCloses) {
  const EditorCase& c = GetParam();
  TestHost host;
  ASSERT_TRUE(host.Load(std::string(SONOREL_TRACKS_DIR) + c.module + "_x64.so")) << host.error();
  host.Start(48000, 1024);
  AEffect* effect = host.effect();
  ASSERT_TRUE(effect->flags & effFlagsHasEditor);
  ERect* rect = nullptr;
  ASSERT_EQ(1, host.Dispatch(effEditGetRect, 0, 0, &rect));
  ASSERT_NE(nullptr, rect);
  EXPECT_EQ(c.width, rect->right - rect->left);
  EXPECT_EQ(c.height, rect->bottom - rect->top);

  // A window id that does not exist is refused, and the X error does not end the process.
  EXPECT_EQ(0, host.Dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)0x7FFFFF0));

  ASSERT_EQ(1, host.Dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)parent));
  EXPECT_EQ(1, Children());
  Idle(host, 5);

  float before = effect->getParameter(effect, c.param);
  ASSERT_EQ(0, RunFormatted("xdotool mousemove --window %lu %d %d sleep 0.1 mousedown 1 sleep 0.1 "
                            "mousemove --window %lu %d %d sleep 0.1 mouseup 1",
                            (unsigned long)parent, c.clickX, c.clickY, (unsigned long)parent, c.clickX,
                            c.clickY - c.dragUp));
  Idle(host, 10);
  float after = effect->getParameter(effect, c.param);
  if (c.after >= 0.0f) {
    EXPECT_NEAR(c.after, after, 1e-6);
  } else {
    EXPECT_GT(after, before + 0.03f);
  }
  EXPECT_GE(host.CountRequests(audioMasterAutomate), 1);

  std::string shot = ScreenshotPath(std::string("gui-") + c.module + ".png");
  ASSERT_EQ(0, RunFormatted("import -window %lu %s", (unsigned long)parent, shot.c_str()));
  LICE_IBitmap* image = LICE_LoadPNG(shot.c_str());
  ASSERT_NE(nullptr, image);
  // Inside the editor the background image shows; outside it the parent's own colour.
  EXPECT_NE(LICE_GETR(LICE_GetPixel(image, 5, c.height - 5)) + 0, 0x20);
  EXPECT_EQ(0x20u, LICE_GETR(LICE_GetPixel(image, c.width + 20, c.height + 20)));
  delete image;

  EXPECT_EQ(1, host.Dispatch(effEditClose));
  EXPECT_EQ(0, Children());
  Idle(host, 2);  // idle after close does nothing
  // Opened again, it shows again.
  ASSERT_EQ(1, host.Dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)parent));
  Idle(host, 2);
  EXPECT_EQ(1, host.Dispatch(effEditClose));
  host.Unload();
}

// A double click on a list item: the first press picks the item and closes the list; the second
// lands on the knob under it and must not count as a double click there (which would put the
// knob back to its default).
TEST_F(EditorsGui, DoubleClickOnAListItemKeepsTheChoice) {
  TestHost host;
  ASSERT_TRUE(host.Load(std::string(SONOREL_TRACKS_DIR) + "Wendrel_x64.so")) << host.error();
  host.Start(48000, 1024);
  AEffect* effect = host.effect();
  const int kRate = 6;
  effect->setParameter(effect, kRate, 0.0f);
  ASSERT_EQ(1, host.Dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)parent));
  Idle(host, 3);
  // The rate knob's list lies over the knob itself; its fourth row is at y 168.
  ASSERT_EQ(0,
            RunFormatted("xdotool mousemove --window %lu 287 180 sleep 0.1 click 3 sleep 0.2", (unsigned long)parent));
  Idle(host, 3);
  ASSERT_EQ(0, RunFormatted("xdotool mousemove --window %lu 287 168 sleep 0.1", (unsigned long)parent));
  Idle(host, 3);
  ASSERT_EQ(0, system("xdotool click --repeat 2 --delay 80 1"));
  Idle(host, 5);
  EXPECT_NEAR(3.0 / 27.0, effect->getParameter(effect, kRate), 1e-6);
  EXPECT_EQ(1, host.Dispatch(effEditClose));
  host.Unload();
}

// A drag on Caskoro's Dry slider and, soon after, a press further down the same slider: two plain
// presses, not a double click (which would put Dry back to its default of 100 %).
TEST_F(EditorsGui, PressesFarApartAreNoDoubleClick) {
  TestHost host;
  ASSERT_TRUE(host.Load(std::string(SONOREL_TRACKS_DIR) + "Caskoro_x64.so")) << host.error();
  host.Start(48000, 1024);
  AEffect* effect = host.effect();
  const int kDry = 4;
  ASSERT_EQ(1, host.Dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)parent));
  Idle(host, 3);
  // The handle's centre on the track (y 91..187) maps to 1 - (y - 106 - 0.5) / 65.
  ASSERT_EQ(0, RunFormatted("xdotool mousemove --window %lu 407 100 mousedown 1 mousemove --window %lu 407 110 "
                            "mouseup 1 mousemove --window %lu 407 158 mousedown 1 mouseup 1",
                            (unsigned long)parent, (unsigned long)parent, (unsigned long)parent));
  Idle(host, 5);
  EXPECT_NEAR(1.0 - (158 - 106 - 0.5) / 65.0, effect->getParameter(effect, kDry), 0.02);
  // Both presses of a real double click land within a few pixels: Dry goes back to 100 %.
  ASSERT_EQ(0, RunFormatted("xdotool mousemove --window %lu 407 130 click --repeat 2 --delay 60 1", (unsigned long)parent));
  Idle(host, 5);
  EXPECT_NEAR(1.0, effect->getParameter(effect, kDry), 1e-6);
  EXPECT_EQ(1, host.Dispatch(effEditClose));
  host.Unload();
}

// A right click on a number knob opens the text entry; typed digits and Return set the value.
TEST_F(EditorsGui, TypedValueReachesThePlugIn) {
  TestHost host;
  ASSERT_TRUE(host.Load(std::string(SONOREL_TRACKS_DIR) + "Wendrel_x64.so")) << host.error();
  host.Start(48000, 1024);
  AEffect* effect = host.effect();
  const int kMix = 3;
  ASSERT_EQ(1, host.Dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)parent));
  Idle(host, 3);
  ASSERT_EQ(0, RunFormatted("xdotool mousemove --window %lu 164 174 sleep 0.1 click 3", (unsigned long)parent));
  Idle(host, 3);
  ASSERT_EQ(0, system("xdotool type --delay 30 42"));
  Idle(host, 3);
  ASSERT_EQ(0, system("xdotool key Return"));
  Idle(host, 3);
  EXPECT_NEAR(0.42, effect->getParameter(effect, kMix), 1e-6);
  EXPECT_EQ(1, host.Dispatch(effEditClose));
  host.Unload();
}

INSTANTIATE_TEST_SUITE_P(Effects, EditorsGui,
                         ::testing::Values(
                             // Wendrel: the "LP" button of the filter type (default HP).
                             EditorCase{"Wendrel", 395, 248, 112, 118, kWendrelFilterType, 0, 0.0f},
                             // Caskoro: the top of the wet slider's track (default 50 %).
                             EditorCase{"Caskoro", 500, 234, 451, 91, kCaskoroWetMix, 0, 1.0f},
                             // Lumetto: the pan width knob dragged up by 30 pixels.
                             EditorCase{"Lumetto", 336, 288, 132, 219, kLumettoPanWidth, 30, -1.0f}),
                         [](const ::testing::TestParamInfo<EditorCase>& caseInfo) { return caseInfo.param.module; });

}  // namespace
