// The real program under Xvfb whose last history state names a module that crashes in its entry
// point: the first start ends with SIGSEGV, the next one comes up with an empty project, names the
// module, and leaves the history, the settings and the projects as they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "GuiProgram.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file of the user's: the history states, the settings and the project beside the program.
std::map<std::string, std::string> UserFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& sub : {std::string("/x64/History"), std::string("/x64"), std::string()}) {
    DIR* dir = opendir((folder + sub).c_str());
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const bool wanted = name.size() > 5 && (name.compare(name.size() - 5, 5, ".snrl") == 0 || name == "settings.ini");
      if (wanted) files[sub + "/" + name] = ReadAll(folder + sub + "/" + name);
    }
    closedir(dir);
  }
  return files;
}

// The value of one key=value line of a settings or project text.
std::string Value(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "(missing)";
  const size_t start = at + key.size() + 2;
  return text.substr(start, text.find_first_of("\r\n", start) - start);
}

}  // namespace

TEST(StartAfterCrashGui, AModuleThatCrashesTheStartIsNamedAtTheNextStartAndNothingIsLost) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);
  GuiProgram program(HistoryProgramOptions("sonorel-crashstart"));
  const std::string folder = program.folder;
  const std::string module = folder + "/Tracks/FixtureCrashing_x64.so";
  ASSERT_EQ(system(("cp '" FIXTURE_DIR "FixtureCrashing_x64.so' '" + module + "'").c_str()), 0);

  // Three history states; the last one, which the start opens, holds the crashing module after a
  // sound one. A saved project beside them.
  for (int n = 1; n <= 3; ++n) {
    std::string state = "snrl=1\r\nhistory=" + std::to_string(n) + "\r\nsrate=48000\r\ntempo=120\r\nduration=600\r\n";
    state += "track_id=0\r\npos=0\r\neff=Wendrel\r\n";
    if (n == 3) state += "track_id=1\r\npos=1\r\neff=FixtureCrashing\r\n";
    WriteBytes(folder + "/x64/History/" + std::to_string(n) + ".snrl", state);
  }
  WriteBytes(folder + "/Piece.snrl", "snrl=1\r\nsrate=48000\r\ntempo=90\r\nduration=300\r\ntrack_id=0\r\npos=0\r\neff=Wendrel\r\n");
  std::string settings = ReadAll(folder + "/settings-default.ini");
  for (const char* key : {"history", "history_all"}) {
    const size_t at = settings.find(std::string("\n") + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    settings.replace(at + 1, settings.find_first_of("\r\n", at + 1) - at - 1, std::string(key) + "=3");
  }
  WriteBytes(folder + "/x64/settings.ini", settings);
  const std::map<std::string, std::string> before = UserFiles(folder);
  ASSERT_EQ(before.size(), 5u);

  // The first start dies in the module's entry point.
  program.Start();
  ASSERT_TRUE(program.WaitExit(30000)) << program.Log();
  ASSERT_TRUE(WIFSIGNALED(program.status) && WTERMSIG(program.status) == SIGSEGV)
      << "status " << program.status << "\n" << program.Log();

  // The next start comes up without a project and says which module it was loading.
  program.Start();
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  ASSERT_TRUE(program.WaitFor("module load mark found: " + module, 10000)) << program.Log();
  Window warning = FindTopLevel(display, "Warning", false, 20000, program.pid);
  ASSERT_NE(warning, 0u) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box draws its text
  Screenshot("crash-start-module-named.png");
  ASSERT_EQ(Keys(warning, "Return"), 0);
  Window window = FindTopLevel(display, "Sonorel x64", false, 20000, program.pid);  // no project named
  ASSERT_NE(window, 0u) << program.Log();
  EXPECT_NE(access((folder + "/x64/loading.mark").c_str(), F_OK), 0) << "the mark is taken once";

  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();

  // Nothing of the user's was lost or changed: the states and the project byte for byte, the
  // history position and count in the settings (Quit rewrites the window placement there).
  const std::map<std::string, std::string> after = UserFiles(folder);
  for (const auto& file : before) {
    SCOPED_TRACE(file.first);
    ASSERT_EQ(after.count(file.first), 1u);
    if (file.first == "/x64/settings.ini") {
      EXPECT_EQ(Value(after.at(file.first), "history"), "3");
      EXPECT_EQ(Value(after.at(file.first), "history_all"), "3");
    } else {
      EXPECT_EQ(after.at(file.first), file.second);
    }
  }
  EXPECT_EQ(after.size(), before.size());
  XCloseDisplay(display);
}
