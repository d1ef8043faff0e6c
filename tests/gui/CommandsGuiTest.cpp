// The real program under Xvfb driven from the keyboard: Insert Track from the menu bar, Play and
// Pause with Space, Ctrl+S through the save dialog, quit, and the project restored at the next start.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "GuiProgram.h"

namespace {

// The program run from a private copy of the install folder (with its empty history folder);
// it can be started again in the same folder.
GuiProgramOptions CommandsProgram() {
  GuiProgramOptions options = HistoryProgramOptions("sonorel-cmdgui");
  options.private_xdg = false;
  return options;
}

// The track blocks of a project file: everything from the first "track_id=" on.
std::string TrackPart(const std::string& project) {
  const size_t at = project.find("track_id=");
  return at == std::string::npos ? "" : project.substr(at);
}

}  // namespace

TEST(CommandsGui, InsertPlaySaveQuitAndReopen) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);  // the save dialog vanishes while the windows are walked
  GuiProgram program(CommandsProgram());
  const std::string song = program.folder + "/Piece.snrl";

  program.Start({});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  Window window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u);

  // The menu bar from the keyboard: F10 opens File, three steps right is Insert Track.
  ASSERT_EQ(Keys(window, "F10 Right Right Right"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Screenshot("commands-insert-track-menu.png");
  ASSERT_EQ(Keys(window, "Down Return"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 18", 5000)) << program.Log();
  ASSERT_NE(WaitForWindow(display, "Sonorel x64: [unsaved project]"), 0u) << "the new track is a change";

  ASSERT_EQ(Keys(window, "space"), 0);
  EXPECT_TRUE(program.WaitFor("trace: command 10", 5000)) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(Keys(window, "space"), 0);
  EXPECT_TRUE(program.WaitFor("trace: command 11", 5000)) << program.Log();

  // Ctrl+S on a project without a file asks where to save it.
  ASSERT_EQ(Keys(window, "ctrl+s"), 0);
  Window dialog = WaitForWindow(display, "Save a Sonorel Project File!");
  ASSERT_NE(dialog, 0u) << program.Log();
  const Window titled = SaveThroughDialog(display, dialog, song, "commands-save-dialog.png", "Sonorel x64: Piece");
  ASSERT_NE(titled, 0u) << program.Log();
  Screenshot("commands-saved.png");
  const std::string saved = ReadAll(song);
  EXPECT_NE(saved.find("\r\neff=Wendrel\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\r\npmf8="), std::string::npos) << saved;
  EXPECT_NE(ReadAll(program.folder + "/x64/History/1.snrl").find("eff=Wendrel"), std::string::npos)
      << "the inserted track wrote history state 1";

  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();

  // Next start with the file on the command line: the track is back. Saving again (the file
  // removed first) writes what the program holds now.
  program.Start({song});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  window = WaitForWindow(display, "Sonorel x64: Piece");
  ASSERT_NE(window, 0u) << program.Log();
  Screenshot("commands-reopened.png");
  ASSERT_EQ(unlink(song.c_str()), 0);
  ASSERT_EQ(Keys(window, "ctrl+s"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 3", 5000)) << program.Log();
  for (int waited = 0; waited < 5000 && access(song.c_str(), F_OK) != 0; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(TrackPart(ReadAll(song)), TrackPart(saved)) << "the track, its version and its values are restored";

  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();
  XCloseDisplay(display);
}
