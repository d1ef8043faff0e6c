// The real program under Xvfb: first paint inside creation, the 41 ms timer, shortcuts, the screenshot, the close box.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GuiProgram.h"

namespace {

// "r,g,b" of one pixel of a PNG, read by ImageMagick.
std::vector<int> PixelOf(const std::string& png, int x, int y) {
  std::string text = RunText("convert " + Quote(png) + " -format '%[fx:int(255*p{" + std::to_string(x) + "," +
                             std::to_string(y) + "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," +
                             std::to_string(y) + "}.g)],%[fx:int(255*p{" + std::to_string(x) + "," +
                             std::to_string(y) + "}.b)]' info:");
  std::vector<int> rgb;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, ',')) rgb.push_back(atoi(part.c_str()));
  return rgb;
}

// True once the program has no viewable top-level window `window` any more (5 s at most).
bool WaitUntilGone(Display* display, Window window, pid_t pid) {
  for (int waited = 0; waited < 5000; waited += 50) {
    if (FindTopLevel(display, "Warning", false, 0, pid) != window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

size_t Position(const std::string& log, const std::string& text) {
  size_t at = log.find(text);
  return at == std::string::npos ? SIZE_MAX : at;
}

// Under heavy load the JACK server may refuse the program's client at start; the program then says
// so in a box before its first paint. Tests that need no sound answer that box and go on.
bool WaitForFirstPaintPastAudioBox(Display* display, GuiProgram& program) {
  XSetErrorHandler(IgnoreXError);  // the windows of the program's start come and go while looked for
  for (int waited = 0; waited < 30000; waited += 100) {
    if (program.WaitFor("trace: first paint", 100)) return true;
    if (Window box = FindTopLevel(display, "Warning", false, 0, program.pid)) {
      if (Keys(box, "Return") != 0 || !WaitUntilGone(display, box, program.pid)) return false;
    }
  }
  return false;
}

using MainWindowGui = ProgramDisplayTest;

}  // namespace

TEST_F(MainWindowGui, StartsPaintsTicksTakesShortcutsAndQuitsFromTheCloseBox) {
  GuiProgram program;
  program.Start({}, true);
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  std::string log = program.Log();
  EXPECT_NE(log.find("first paint: lanes 3, stream open, before the loop yes"), std::string::npos) << log;
  EXPECT_LT(Position(log, "trace: globals built"), Position(log, "lpCmdLine: \n"));

  Window window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u) << "no window titled Sonorel x64";
  ASSERT_TRUE(program.WaitFor("timer tick 25", 10000)) << "the 41 ms timer runs\n" << program.Log();

  // The screenshot: the painted back buffer (0x1E1E20) fills the empty tile area above the lanes.
  mkdir(SCREENSHOT_DIR, 0755);
  std::string shot = std::string(SCREENSHOT_DIR) + "/main-window.png";
  ASSERT_EQ(system(("import -window " + std::to_string(window) + " " + Quote(shot)).c_str()), 0);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  EXPECT_EQ(attributes.width, 629) << "first run: the minimum width";
  for (auto point : {std::pair<int, int>{attributes.width / 2, 40}, {attributes.width - 5, 60}, {5, 100}}) {
    std::vector<int> rgb = PixelOf(shot, point.first, point.second);
    EXPECT_EQ(rgb, (std::vector<int>{0x1E, 0x1E, 0x20})) << "at " << point.first << "," << point.second;
  }

  // Keys reach the loop's shortcut table through the real input path.
  std::string id = std::to_string(window);
  // Commands that open no dialog: Undo (nothing to undo yet), then Space twice: Play, Pause.
  ASSERT_EQ(system(("xdotool windowfocus --sync " + id + " key ctrl+z space").c_str()), 0);
  EXPECT_TRUE(program.WaitFor("shortcut command 6", 5000)) << program.Log();
  EXPECT_TRUE(program.WaitFor("shortcut command 10", 5000)) << program.Log();
  ASSERT_EQ(system(("xdotool windowfocus --sync " + id + " key space").c_str()), 0);
  EXPECT_TRUE(program.WaitFor("shortcut command 11", 5000)) << program.Log();

  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  ASSERT_TRUE(WIFEXITED(program.status)) << program.Log();
  EXPECT_EQ(WEXITSTATUS(program.status), 0);
  log = program.Log();
  size_t loop_end = Position(log, "message loop ended: 0");
  size_t window_gone = Position(log, "exit DestroyMainWindow");
  size_t loader_gone = Position(log, "exit DestroyPluginLoader");
  size_t app_gone = Position(log, "exit DestroyApp");
  EXPECT_LT(loop_end, window_gone) << log;
  EXPECT_LT(window_gone, loader_gone) << log;
  EXPECT_LT(loader_gone, app_gone) << log;
  EXPECT_NE(app_gone, SIZE_MAX) << log;
  struct stat st;
  EXPECT_EQ(stat((program.folder + "/x64/settings.ini").c_str(), &st), 0) << "Quit wrote the settings";
}

// Also a short name typed in a deep folder: taken from that folder, the path no longer fits.
TEST_F(MainWindowGui, OverlongCommandLineIsRefusedNotCut) {
  GuiProgram program;
  std::string deep = program.folder;
  while (deep.size() < 240) deep += "/" + std::string(20, 'd');
  ASSERT_EQ(system(("mkdir -p " + Quote(deep)).c_str()), 0);
  char started_in[4096];
  ASSERT_NE(getcwd(started_in, sizeof(started_in)), nullptr);
  struct Case {
    std::string folder, path;
  };
  const Case cases[] = {{started_in, "/tmp/" + std::string(300, 'p') + ".snrl"}, {deep, std::string(30, 'r') + ".snrl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(chdir(c.folder.c_str()), 0);  // the child starts in it
    unlink(program.log.c_str());            // the last run's words are not this one's
    program.Start({c.path}, true);
    ASSERT_EQ(chdir(started_in), 0);
    ASSERT_TRUE(WaitForFirstPaintPastAudioBox(display, program)) << program.Log();
    EXPECT_NE(program.Log().find("longer than 260 characters; it is not opened"), std::string::npos) << program.Log();
    Window window = WaitForWindow(display, "Sonorel x64");
    ASSERT_NE(window, 0u);
    SendClose(display, window);
    ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();
  }
}

// A file that is neither a project nor a track module is named in a warning box, and start-up goes on
// as without a file; a project or module name is no such file.
TEST_F(MainWindowGui, CommandLineFileOfAnotherKindIsNamedInAWarning) {
  GuiProgramOptions options;
  options.history_folder = true;
  GuiProgram program(options);
  const std::string notes = program.folder + "/notes.txt";
  std::ofstream(notes) << "Things to buy\n";
  program.Start({notes});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  EXPECT_NE(program.Log().find(notes + " is neither a project nor a track module; it is not opened"), std::string::npos)
      << program.Log();
  Window box = FindTopLevel(display, "Warning", false, 20000, program.pid);
  ASSERT_NE(box, 0u) << program.Log();
  Screenshot("command-line-not-openable.png");
  ASSERT_EQ(Keys(box, "Return"), 0);
  EXPECT_TRUE(WaitUntilGone(display, box, program.pid)) << "the box closes";
  Window window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u);
  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();

  for (const std::string& named : {program.folder + "/Missing.SNRL", program.folder + "/Tracks/Wendrel_x64.so"}) {
    SCOPED_TRACE(named);
    const size_t earlierRuns = program.Log().size();  // the log goes on from run to run
    program.Start({named});
    ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
    EXPECT_EQ(program.Log().find("is neither a project nor a track module", earlierRuns), std::string::npos)
        << program.Log();
    program.Stop();
  }
}

// "Sonorel_x64 piece.snrl" typed in the project's own folder: the path is the folder's wherever the
// program uses it. The Export page's Save File writes the project's folder's piece.wav, the project
// saved again remembers that export path, and the settings keep the folder as the export folder.
TEST_F(MainWindowGui, AProjectNamedRelativeToTheStartFolderExportsAndSavesInThatFolder) {
  GuiProgramOptions options;
  options.history_folder = true;
  GuiProgram program(options);
  const std::string pieces = program.folder + "/pieces";
  ASSERT_EQ(mkdir(pieces.c_str(), 0755), 0);
  std::ofstream(pieces + "/piece.snrl") << "snrl=1\r\nduration=1\r\n";
  // The child keeps the folder it was started in: this test's own for the moment of the start.
  char started_in[4096];
  ASSERT_NE(getcwd(started_in, sizeof(started_in)), nullptr);
  ASSERT_EQ(chdir(pieces.c_str()), 0);
  program.Start({"piece.snrl"});
  ASSERT_EQ(chdir(started_in), 0);
  ASSERT_TRUE(WaitForFirstPaintPastAudioBox(display, program)) << program.Log();
  Window window = FindTopLevel(display, "Sonorel x64", true, 10000, program.pid);
  ASSERT_NE(window, 0u) << program.Log();

  // Ctrl+E; a key sent while the display still settles the focus may be lost: once more.
  ASSERT_EQ(Keys(window, "ctrl+e"), 0);
  if (!program.WaitFor("trace: command 5", 2000)) {
    ASSERT_EQ(Keys(window, "ctrl+e"), 0);
  }
  ASSERT_TRUE(program.WaitFor("trace: command 5", 5000)) << program.Log();
  Window page = FindTopLevel(display, "Export", false, 10000, program.pid);
  ASSERT_NE(page, 0u) << program.Log();
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, page, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  // Save File: the button at 17,245, 168 x 23 in the page.
  const std::string wav = pieces + "/piece.wav";
  struct stat st;
  for (int press = 0; press < 3 && stat(wav.c_str(), &st) != 0; ++press) {
    ClickAt(x + 100, y + 256, 0);
    for (int waited = 0; waited < 10000 && stat(wav.c_str(), &st) != 0; waited += 50) {
      if (program.Log().find("Cannot open file for export") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  EXPECT_EQ(stat(wav.c_str(), &st), 0) << "no export in the project's folder\n" << program.Log();
  EXPECT_EQ(program.Log().find("Cannot open file for export"), std::string::npos) << program.Log();
  // The file is renamed into place a moment before the render ends; a close before then is refused
  // with a box ("Cannot close window during export!"), which is answered, and the close is made again.
  for (int attempt = 0; attempt < 10 && FindTopLevel(display, "Export", false, 0, program.pid); ++attempt) {
    SendClose(display, page);
    for (int waited = 0; waited < 1000 && FindTopLevel(display, "Export", false, 0, program.pid); waited += 50) {
      if (Window refusal = FindTopLevel(display, "Warning", false, 0, program.pid)) {
        ASSERT_EQ(Keys(refusal, "Return"), 0);
        ASSERT_TRUE(WaitUntilGone(display, refusal, program.pid));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_EQ(FindTopLevel(display, "Export", false, 0, program.pid), 0u) << "the Export page closes";

  // Save rewrites the project in its folder, with the export's path from the root.
  ASSERT_EQ(Keys(window, "ctrl+s"), 0);
  const std::string saved_path = "export_path=" + wav + "\r\n";
  bool saved = false;
  for (int waited = 0; waited < 10000 && !saved; waited += 50) {
    saved = ReadAll(pieces + "/piece.snrl").find(saved_path) != std::string::npos;
    if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(saved) << ReadAll(pieces + "/piece.snrl") << program.Log();

  SendClose(display, window);
  if (Window question = FindTopLevel(display, "Warning", false, 2000, program.pid)) {
    ASSERT_EQ(Keys(question, "n"), 0);
  }
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  const std::string settings = ReadAll(program.folder + "/x64/settings.ini");
  const size_t entry = settings.find("export_dir=");
  ASSERT_NE(entry, std::string::npos) << settings;
  const size_t value = entry + strlen("export_dir=");
  EXPECT_EQ(settings.substr(value, settings.find('\r', value) - value), pieces + "/") << settings;
}

TEST(MainWindowNoDisplay, SaysSoAndFails) {
  GuiProgram program;
  program.Start({}, false);
  ASSERT_TRUE(program.WaitExit(20000));
  ASSERT_TRUE(WIFEXITED(program.status));
  EXPECT_NE(WEXITSTATUS(program.status), 0);
  EXPECT_NE(program.Log().find("needs an X11 display"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("lpCmdLine"), std::string::npos) << "nothing was started";
}
