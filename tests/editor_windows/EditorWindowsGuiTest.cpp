// A third-party plug-in's own X11 editor inside the host's editor window, under Xvfb.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "App.h"
#include "Controls.h"
#include "EditorWindows.h"
#include "GtkAppSession.h"
#include "ShellSupport.h"
#include "WinGuiPump.h"

// Last: its macros clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The real plug-in's dispatcher, wrapped to count idles and keep the parent it was given.
AEffectDispatcherProc real_dispatcher = nullptr;
int idle_count = 0;
unsigned long open_parent = 0;
VstIntPtr CountingDispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (opcode == effEditIdle) ++idle_count;
  if (opcode == effEditOpen) open_parent = (unsigned long)(uintptr_t)ptr;
  return real_dispatcher(e, opcode, index, value, ptr, opt);
}

class EditorWindowsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    ASSERT_NO_FATAL_FAILURE(session_.Start("sonorel-editor-gui", false));
    display_ = session_.display;
  }
  void TearDown() override { session_.Stop(); }
  // Loads a module by path the way Insert Track does; the slot, or -1.
  int32_t InsertTrack(const char* path) {
    if (!Loader->LoadTrackModule(path, true)) return -1;
    const int32_t slot = App->AddTrackSlot();
    if (slot < 0) return -1;
    if (!Loader->CreateTrackInstance(slot, path)) return -1;
    return slot;
  }
  GtkAppSession session_;
  Display* display_ = nullptr;  // the session's
};

TEST_F(EditorWindowsGui, ThirdPartyEditorLivesInTheHostWindowAndIdles) {
  const char* module = "/usr/lib/vst/3BandEQ-vst.so";
  if (access(module, R_OK) != 0) GTEST_SKIP() << module << " is not installed (dpf-plugins-vst)";
  const int32_t slot = InsertTrack(module);
  ASSERT_GE(slot, 0);
  AEffect* effect = App->Slots[slot].effect;
  ASSERT_TRUE(effect->flags & effFlagsHasEditor);
  real_dispatcher = effect->dispatcher;
  effect->dispatcher = CountingDispatcher;
  ERect* rect = nullptr;
  effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0);
  ASSERT_NE(rect, nullptr);
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;

  App->Slots[slot].tile->editorX = 40;
  App->Slots[slot].tile->editorY = 50;
  ShowPluginEditorWindow(slot);
  HWND window = FindPluginEditorWindow(slot);
  ASSERT_NE(window, nullptr);
  HWND host = GetDlgItem(window, -1);
  ASSERT_NE(host, nullptr);
  const unsigned long host_x = WinGuiX11Window(host);
  EXPECT_NE(host_x, 0u);
  EXPECT_EQ(open_parent, host_x);
  char title[128];
  GetWindowTextA(window, title, sizeof(title));
  EXPECT_STRNE(title, "Plugin");  // the plug-in's own name

  // The plug-in made its editor window inside the host's child window, at the editor's size.
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (children) XFree(children);
        children = nullptr;
        return XQueryTree(display_, host_x, &root, &parent, &children, &count) && count > 0;
      },
      5000));
  XWindowAttributes editor;
  ASSERT_TRUE(XGetWindowAttributes(display_, children[count - 1], &editor));
  XFree(children);
  EXPECT_EQ(editor.width, w);
  EXPECT_EQ(editor.height, h);

  // The idles come on the 20 ms timer: they keep coming, and never faster than it (a loaded
  // machine only makes them fewer).
  idle_count = 0;
  const auto counting = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([] { return idle_count >= 10; }, 30000)) << "the editor gets no idles";
  PumpFor(500);
  const long counted_ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - counting).count());
  EXPECT_LE(idle_count, counted_ms / 20 + 2);

  // The screenshot shows the program list over the plug-in's own drawing.
  const std::string shot = ScreenshotPath("editor-window-3bandeq.png");
  char command[512];
  snprintf(command, sizeof(command), "import -window %lu '%s' 2>&1", WinGuiX11Window(window), shot.c_str());
  EXPECT_EQ(RunText(command), "");
  snprintf(command, sizeof(command), "convert '%s' -crop %dx%d+0+30 +repage -format %%k info: 2>&1", shot.c_str(), w,
           h);
  const int colours = atoi(RunText(command).c_str());
  EXPECT_GT(colours, 50) << "the editor area looks empty";

  // Closing hides the window and stops the idles; showing brings both back.
  SendMessageA(window, WM_CLOSE, 0, 0);
  PumpFor(100);
  EXPECT_FALSE(IsWindowVisible(window));
  idle_count = 0;
  PumpFor(300);
  EXPECT_EQ(idle_count, 0);
  ShowPluginEditorWindow(slot);
  EXPECT_EQ(FindPluginEditorWindow(slot), window);
  EXPECT_TRUE(PumpUntil([] { return idle_count > 5; }, 30000)) << "showing did not bring the idles back";
  EXPECT_TRUE(IsWindowVisible(window));
}

// A careless editor: on its own X connection it makes requests on a window that does not exist,
// and once open it puts in an X error handler that ends the process, as a GTK 2 editor does.
// Xlib's default handler would end the program at the first error.
struct CarelessEditor {
  AEffect effect;
  Display* display = nullptr;
  int bad_requests = 0;
  void MapAWindowThatIsNotThere() {
    XMapWindow(display, (::Window)0x3fffffe);  // no such window: BadWindow
    XSync(display, False);
    ++bad_requests;
  }
  static int EndProcess(Display*, XErrorEvent*) { _exit(3); }
  static VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    CarelessEditor* self = (CarelessEditor*)e->object;
    switch (opcode) {
      case effGetEffectName: strcpy((char*)ptr, "Careless"); return 1;
      case effEditOpen:
        self->display = XOpenDisplay(nullptr);
        self->MapAWindowThatIsNotThere();
        XSetErrorHandler(EndProcess);
        return 1;
      case effEditIdle:
        if (self->display) self->MapAWindowThatIsNotThere();
        return 0;
      case effEditClose:
        if (self->display) {
          self->MapAWindowThatIsNotThere();
          XCloseDisplay(self->display);
          self->display = nullptr;
        }
        return 0;
    }
    return 0;
  }
};

TEST_F(EditorWindowsGui, XErrorsOfAnEditorAreLoggedAndTheProgramGoesOn) {
  CarelessEditor editor;
  memset(&editor.effect, 0, sizeof(editor.effect));
  editor.effect.magic = kEffectMagic;
  editor.effect.dispatcher = CarelessEditor::Dispatch;
  editor.effect.flags = effFlagsHasEditor;
  editor.effect.object = &editor;
  const int32_t slot = App->AddTrackSlot();
  ASSERT_GE(slot, 0);
  App->Slots[slot].effect = &editor.effect;
  ShowPluginEditorWindow(slot);
  ASSERT_NE(FindPluginEditorWindow(slot), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return editor.bad_requests >= 5; }, 5000)) << "the editor is idled on";
  App->CloseTrackInstance(slot, true);  // its last bad request comes in effEditClose
  EXPECT_EQ(editor.display, nullptr);
  DestroyPluginEditorWindow(slot);
  App->RemoveTrack(slot);
}

// Opened with the pointer near the screen's bottom-right corner, the editor window is moved inside
// the screen, and it is a dialog to the window manager (no minimize or maximize button).
TEST_F(EditorWindowsGui, EditorOpenedNearTheCornerStaysOnTheScreenAsADialog) {
  const char* module = "/usr/lib/vst/3BandEQ-vst.so";
  if (access(module, R_OK) != 0) GTEST_SKIP() << module << " is not installed (dpf-plugins-vst)";
  const int screen_w = DisplayWidth(display_, DefaultScreen(display_));
  const int screen_h = DisplayHeight(display_, DefaultScreen(display_));
  char command[512];
  snprintf(command, sizeof(command), "xdotool mousemove %d %d 2>&1", screen_w - 10, screen_h - 10);
  ASSERT_EQ(RunText(command), "");
  const int32_t slot = InsertTrack(module);
  ASSERT_GE(slot, 0);
  ShowPluginEditorWindow(slot);
  HWND window = FindPluginEditorWindow(slot);
  ASSERT_NE(window, nullptr);
  const Window x_window = WinGuiX11Window(window);
  ASSERT_NE(x_window, 0u);
  RECT client;
  GetClientRect(window, &client);
  // Wait for the server to show the window at its final size.
  int x = -1, y = -1;
  XWindowAttributes attributes = {};
  ASSERT_TRUE(PumpUntil(
      [&] {
        Window child;
        if (!XGetWindowAttributes(display_, x_window, &attributes) || attributes.map_state != IsViewable) return false;
        XTranslateCoordinates(display_, x_window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return attributes.width == client.right && attributes.height == client.bottom;
      },
      5000));
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + attributes.width, screen_w) << "hangs off the right edge";
  EXPECT_LE(y + attributes.height, screen_h) << "hangs off the bottom edge";
  EXPECT_GT(x + attributes.width, screen_w - 40) << "moved only as far as needed";
  EXPECT_GT(y + attributes.height, screen_h - 40) << "moved only as far as needed";

  Atom type_property = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog_type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display_, x_window, type_property, 0, 8, False, XA_ATOM, &actual, &format, &items,
                               &after, &data),
            Success);
  bool is_dialog = false;
  for (unsigned long i = 0; data && i < items; ++i) is_dialog = is_dialog || ((Atom*)data)[i] == dialog_type;
  if (data) XFree(data);
  EXPECT_TRUE(is_dialog) << "window type not a dialog";

  PumpFor(300);
  const std::string shot = ScreenshotPath("editor-window-corner.png");
  snprintf(command, sizeof(command), "import -window root -crop %dx%d+%d+%d '%s' 2>&1", 700, 450, screen_w - 700,
           screen_h - 450, shot.c_str());
  EXPECT_EQ(RunText(command), "");
}

}  // namespace
