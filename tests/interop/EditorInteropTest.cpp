// Third-party plug-ins' own X11 editors in the host's editor window under Xvfb: each is shown
// whole, and the window takes the size of the plug-in's view, also when the view learns its size
// only once it is open.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "App.h"
#include "Controls.h"
#include "EditorWindows.h"
#include "GtkAppSession.h"
#include "ShellSupport.h"
#include "WinGuiPump.h"

// Last: its macros clash with names above.
#include <X11/Xlib.h>

namespace {

struct EditorCase {
  const char* name;  // of the test case and its screenshot
  const char* path;
};

// ctest names each case after its printed parameter: the name, not bytes that change every run.
void PrintTo(const EditorCase& row, std::ostream* out) { *out << row.name; }

const EditorCase kEditors[] = {
    {"LspOscillatorMono", "/usr/lib/vst/lsp-plugins/oscillator-mono.so"},  // 0 x 0 until opened
    {"Dpf3BandEQ", "/usr/lib/vst/3BandEQ-vst.so"},
    {"DpfPingPongPan", "/usr/lib/vst/PingPongPan-vst.so"},
    {"DragonflyPlateReverb", "/usr/lib/lxvst/DragonflyPlateReverb-vst.so"},
    {"ZamComp", "/usr/lib/vst/ZamComp-vst.so"},
};

struct XSize {
  int width = -1, height = -1;
};

class EditorInterop : public ::testing::TestWithParam<EditorCase> {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    ASSERT_NO_FATAL_FAILURE(session_.Start("sonorel-editor-interop", true));
    display_ = session_.display;
  }
  void TearDown() override { session_.Stop(); }
  XSize SizeOf(unsigned long window) {
    XWindowAttributes a;
    XSize size;
    if (window && XGetWindowAttributes(display_, window, &a)) {
      size.width = a.width;
      size.height = a.height;
    }
    return size;
  }
  // The plug-in's own window: the last child it made in the editor host; 0 while there is none.
  unsigned long ViewIn(unsigned long host) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    unsigned long view = 0;
    if (XQueryTree(display_, host, &root, &parent, &children, &count) && count > 0) view = children[count - 1];
    if (children) XFree(children);
    return view;
  }
  GtkAppSession session_;
  Display* display_ = nullptr;  // the session's
};

TEST_P(EditorInterop, EditorIsShownWholeInAWindowOfItsSize) {
  const EditorCase& c = GetParam();
  ASSERT_EQ(access(c.path, R_OK), 0) << c.path << " is missing (scripts/setup installs it)";
  ASSERT_TRUE(Loader->LoadTrackModule(c.path, true));
  const int32_t slot = App->AddTrackSlot();
  ASSERT_GE(slot, 0);
  AEffect* effect = Loader->CreateTrackInstance(slot, c.path);
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->flags & effFlagsHasEditor);

  App->Slots[slot].tile->editorX = 40;
  App->Slots[slot].tile->editorY = 50;
  ShowPluginEditorWindow(slot);
  HWND window = FindPluginEditorWindow(slot);
  ASSERT_NE(window, nullptr);
  HWND host = GetDlgItem(window, -1);
  HWND list = GetDlgItem(window, 0);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(list, nullptr);
  const unsigned long host_x = WinGuiX11Window(host);
  const unsigned long window_x = WinGuiX11Window(window);
  ASSERT_NE(host_x, 0u);
  ASSERT_NE(window_x, 0u);

  // Settled: the plug-in's view, the editor host and the window's client area (below the list
  // strip) have one size, on the X server.
  XSize view, host_size, client;
  const bool settled = PumpUntil(
      [&] {
        XSync(display_, False);
        view = SizeOf(ViewIn(host_x));
        host_size = SizeOf(host_x);
        client = SizeOf(window_x);
        return view.width > 1 && view.height > 1 && host_size.width == view.width && host_size.height == view.height &&
               client.width == view.width && client.height == view.height + kEditorListHeight;
      },
      8000);
  EXPECT_TRUE(settled) << "view " << view.width << "x" << view.height << ", host " << host_size.width << "x"
                       << host_size.height << ", window client " << client.width << "x" << client.height;
  ERect* rect = nullptr;
  effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, view.width);
  EXPECT_EQ(rect->bottom - rect->top, view.height);
  RECT list_rect;
  ASSERT_TRUE(GetWindowRect(list, &list_rect));
  EXPECT_EQ(list_rect.right - list_rect.left, view.width - 6) << "the program list spans the editor";

  // The screenshot shows the program list over the plug-in's own drawing, not an empty area.
  PumpFor(500);
  const std::string shot = ScreenshotPath(std::string("interop-editor-") + c.name + ".png");
  char command[512];
  snprintf(command, sizeof(command), "import -window %lu '%s' 2>&1", window_x, shot.c_str());
  EXPECT_EQ(RunText(command), "");
  snprintf(command, sizeof(command), "convert '%s' -crop %dx%d+0+%d +repage -format %%k info: 2>&1", shot.c_str(),
           view.width, view.height, kEditorListHeight);
  const int colours = atoi(RunText(command).c_str());
  EXPECT_GT(colours, 16) << "the editor area looks empty: " << shot;
  // Still whole after some idles.
  EXPECT_EQ(SizeOf(window_x).height, view.height + kEditorListHeight);
}

INSTANTIATE_TEST_SUITE_P(DebianPlugins, EditorInterop, ::testing::ValuesIn(kEditors),
                         [](const ::testing::TestParamInfo<EditorCase>& caseInfo) {
                           return std::string(caseInfo.param.name);
                         });

}  // namespace
