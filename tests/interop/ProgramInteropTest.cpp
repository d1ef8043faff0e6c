// The real program under Xvfb given Debian's GTK 2 plug-in (amsynth) on its command line: the
// module is refused with a warning that names it and why, and the program goes on to insert a
// track, save the project and quit normally.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "GuiProgram.h"

namespace {

const char kAmsynth[] = "/usr/lib/vst/amsynth_vst.so";

GuiProgramOptions InteropProgram() {
  GuiProgramOptions options;
  options.folder_prefix = "sonorel-interop";
  options.require_data = true;
  options.history_folder = true;
  options.private_xdg = false;  // as the save tests run the file chooser
  return options;
}

}  // namespace

TEST(ProgramInterop, Gtk2PluginIsRefusedAndTheProgramGoesOnAndSaves) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  ASSERT_EQ(access(kAmsynth, R_OK), 0) << kAmsynth << " is missing (scripts/setup installs it)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  GuiProgram program(InteropProgram());
  const std::string song = program.folder + "/Piece.snrl";

  program.Start({kAmsynth});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  ASSERT_TRUE(program.WaitFor(std::string("module refused: ") + kAmsynth + " needs libgtk-x11-2.0.so.0", 10000))
      << program.Log();
  Window warning = FindTopLevel(display, "Warning", false, 10000, program.pid);
  ASSERT_NE(warning, 0u) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box draws its text
  Screenshot("interop-amsynth-refused.png");
  ASSERT_EQ(Keys(warning, "Return"), 0);
  Window window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u) << program.Log();
  EXPECT_FALSE(program.WaitExit(0)) << program.Log();

  // The program goes on: Insert Track from the menu bar (F10 opens File, three steps right is
  // Insert Track), then Ctrl+S into a new file.
  ASSERT_EQ(Keys(window, "F10 Right Right Right"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(Keys(window, "Down Return"), 0);
  ASSERT_NE(WaitForWindow(display, "Sonorel x64: [unsaved project]"), 0u) << program.Log();
  ASSERT_EQ(Keys(window, "ctrl+s"), 0);
  Window dialog = WaitForWindow(display, "Save a Sonorel Project File!");
  ASSERT_NE(dialog, 0u) << program.Log();
  ASSERT_NE(SaveThroughDialog(display, dialog, song, "interop-amsynth-refused-save-dialog.png", "Sonorel x64: Piece"), 0u)
      << program.Log();
  Screenshot("interop-amsynth-refused-saved.png");
  const std::string saved = ReadAll(song);
  EXPECT_NE(saved.find("\r\neff=Wendrel\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("amsynth"), std::string::npos) << saved;
  EXPECT_EQ(program.Log().find("GdkWindow"), std::string::npos) << program.Log();

  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();
  XCloseDisplay(display);
}
