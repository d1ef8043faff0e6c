// The real program under Xvfb: Ctrl+E, Ctrl+T and Ctrl+A open the Export, Settings and About
// pages beside the pointer; each is photographed and closed with its close box.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "GuiProgram.h"

#include <X11/Xutil.h>

namespace {

// The program run from a private copy of the install folder, its association kept in there too.
pid_t program_pid = 0;  // windows of other programs on the same display are not ours

// A viewable top-level window of the program with exactly this title (prefix when `prefix`);
// 0 when none appears in time.
Window FindTopLevel(Display* display, const std::string& title, bool prefix, int timeout_ms) {
  return FindTopLevel(display, title, prefix, timeout_ms, program_pid);
}

// A pixel of a window's client area as the X server shows it (0xRRGGBB on the 24-bit display).
unsigned long ClientPixel(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFFul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

}  // namespace

TEST(DialogsGui, EachPageOpensBesideThePointerAndClosesWithItsCloseBox) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);
  GuiProgram program(HistoryProgramOptions("sonorel-dialogsgui"));
  program.Start();
  program_pid = program.pid;
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  Window window = FindTopLevel(display, "Sonorel x64", true, 10000);
  ASSERT_NE(window, 0u);

  struct Page {
    const char* keys;
    const char* title;
    int command;
    int width, height;
    const char* shot;
  };
  const Page pages[] = {
      {"ctrl+e", "Export", 5, 400, 300, "dialogs-export.png"},
      {"ctrl+t", "Settings", 14, 400, 306, "dialogs-settings.png"},
      {"ctrl+a", "About", 17, 400, 270, "dialogs-about.png"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.title);
    ASSERT_EQ(system("xdotool mousemove 300 200"), 0);
    // A key sent while the window manager-less server still settles the focus may be lost: once more.
    const std::string traced = "trace: command " + std::to_string(page.command);
    ASSERT_EQ(Keys(window, page.keys), 0);
    if (!program.WaitFor(traced, 2000)) {
      ASSERT_EQ(Keys(window, page.keys), 0);
    }
    ASSERT_TRUE(program.WaitFor(traced, 5000)) << program.Log();
    Window dialog = FindTopLevel(display, page.title, false, 10000);
    ASSERT_NE(dialog, 0u) << program.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, dialog, &attributes));
    EXPECT_EQ(attributes.width, page.width);
    EXPECT_EQ(attributes.height, page.height);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, dialog, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // The frame's corner sits 16 pixels right of and below the pointer; the client area is inside it.
    EXPECT_GE(x, 316);
    EXPECT_GE(y, 216);
    EXPECT_LT(x, 316 + 40);
    EXPECT_LT(y, 216 + 60);
    if (page.command == 5) {
      // The format list through the mouse and keys: MP3 is applied when the list closes, which
      // posts a change and so writes a history state holding the new format.
      const std::string click = "xdotool mousemove " + std::to_string(x + 207 + 88) + " " + std::to_string(y + 33 + 11) +
                                " click 1";
      ASSERT_EQ(system(click.c_str()), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ASSERT_EQ(system("xdotool key --delay 120 Down Down Return"), 0);
      bool written = false;
      for (int waited = 0; waited < 5000 && !written; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        written = ReadAll(program.folder + "/x64/History/1.snrl").find("export_format=2\r\n") != std::string::npos;
      }
      EXPECT_TRUE(written) << program.Log();
      EXPECT_NE(FindTopLevel(display, "Sonorel x64: [unsaved project]", false, 3000), 0u);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    Screenshot(page.shot);
    if (page.command == 14) {
      // The association sentence ends inside the page's frame: nothing is drawn between the check
      // box's right end (385) and the frame.
      const unsigned long ground = ClientPixel(display, dialog, 390, 205);
      int ink = 0;
      for (int row = 211; row < 231; ++row)
        for (int column = 386; column < 393; ++column) ink += ClientPixel(display, dialog, column, row) != ground;
      EXPECT_EQ(ink, 0) << "the association text runs into the frame";
    }
    if (page.command == 17) {
      // The version label lies inside the logo's card (from x 21) and takes the card's colours:
      // its dark ground with light text, not a light box nor dark text on the dark card, and no
      // dark box sticking out left of the card.
      const unsigned long label = ClientPixel(display, dialog, 60, 178);
      const unsigned long card = ClientPixel(display, dialog, 200, 178);
      EXPECT_EQ(label, card) << std::hex << label << " beside the card's " << card;
      EXPECT_EQ(ClientPixel(display, dialog, 17, 178), ClientPixel(display, dialog, 17, 60)) << "left of the card";
      int light = 0;
      for (int row = 115; row < 135; ++row)
        for (int column = 47; column < 157; ++column)
          light += (ClientPixel(display, dialog, column, row) & 0xFF) > 0x80;
      EXPECT_GT(light, 20) << "no light text on the label";
      EXPECT_LT(light, 600) << "a light box";
    }
    SendClose(display, dialog);
    for (int waited = 0; waited < 5000 && FindTopLevel(display, page.title, false, 0); waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(FindTopLevel(display, page.title, false, 0), 0u) << "closed by its close box";
  }

  // The format change made the project modified: Quit asks to save it, and "No" lets it go.
  SendClose(display, window);
  Window question = FindTopLevel(display, "Warning", false, 5000);
  ASSERT_NE(question, 0u) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot("dialogs-quit-question.png");
  ASSERT_EQ(Keys(question, "Tab Return"), 0);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();
  XCloseDisplay(display);
}
