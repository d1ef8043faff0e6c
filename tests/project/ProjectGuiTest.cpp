// The real program under Xvfb: work that must survive a kill -9, and an install folder whose path
// does not fit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "GuiProgram.h"
#include "PrivateDisplay.h"

namespace {

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

// Insert Track > Wendrel from the keyboard: F10 opens File, three steps right is Insert Track.
void InsertWendrel(Window window) {
  ASSERT_EQ(Keys(window, "F10 Right Right Right"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the menu maps before its keys
  ASSERT_EQ(Keys(window, "Down Return"), 0);
}

// The history position and count the settings file holds on disk.
std::string SavedHistory(const std::string& folder) {
  const std::string text = ReadAll(folder + "/x64/settings.ini");
  const size_t at = text.find("\r\nhistory=");
  return at == std::string::npos ? "<none>" : text.substr(at + 2, text.find("\r\nhistory_hold") - at - 2);
}

using ProjectGui = ProgramDisplayTest;

}  // namespace

TEST_F(ProjectGui, KillNineThenRestartOpensTheNewestHistoryState) {
  GuiProgramOptions options;
  options.folder_prefix = "sonorel-crash";
  options.require_data = true;
  options.history_folder = true;
  GuiProgram program(options);

  program.Start({});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  Window window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u);
  for (int tracks = 1; tracks <= 2; ++tracks) {
    ASSERT_NO_FATAL_FAILURE(InsertWendrel(window));
    for (int waited = 0; waited < 10000 && Count(program.NewestState(), "eff=Wendrel") < tracks; waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Count(program.NewestState(), "eff=Wendrel"), tracks) << program.Log();
  }
  // The settings on disk already point at state 2 while the program still runs.
  for (int waited = 0; waited < 5000 && SavedHistory(program.folder) != "history=2\r\nhistory_all=2"; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(SavedHistory(program.folder), "history=2\r\nhistory_all=2");

  // kill -9: no Quit, no settings written at the end.
  ASSERT_EQ(kill(program.pid, SIGKILL), 0);
  ASSERT_TRUE(program.WaitExit(10000));
  ASSERT_TRUE(WIFSIGNALED(program.status));

  program.Start({});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(program.WaitFor("timer tick 25", 10000)) << program.Log();
  Screenshot("project-restart-after-kill.png");

  // The next change goes on from state 2: state 3 holds both tracks and the new one.
  ASSERT_NO_FATAL_FAILURE(InsertWendrel(window));
  const std::string third = program.folder + "/x64/History/3.snrl";
  for (int waited = 0; waited < 10000 && Count(ReadAll(third), "eff=Wendrel") < 3; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Count(ReadAll(third), "eff=Wendrel"), 3) << program.Log();
  EXPECT_EQ(Count(ReadAll(program.folder + "/x64/History/1.snrl"), "eff=Wendrel"), 1) << "state 1 kept";
  program.Stop();
}

// The History folder is missing: the first state that cannot be written is told in a warning
// box, the next ones are not, and the program goes on.
TEST_F(ProjectGui, MissingHistoryFolderIsToldOnceAndTheProgramGoesOn) {
  GuiProgramOptions options;
  options.folder_prefix = "sonorel-nohistory";
  options.require_data = true;  // and no x64/History folder
  GuiProgram program(options);
  program.Start({});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  const Window window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u);
  const std::string failed = "file writer: open of " + program.folder + "/x64/History/1.snrl failed";

  ASSERT_NO_FATAL_FAILURE(InsertWendrel(window));
  ASSERT_TRUE(program.WaitFor(failed)) << program.Log();
  const Window box = FindTopLevel(display, "Warning", false, 20000, program.pid);
  ASSERT_NE(box, 0u) << program.Log();
  Screenshot("project-history-folder-missing.png");
  ASSERT_EQ(Keys(box, "Return"), 0);
  ASSERT_TRUE(WaitUntil([&] { return FindTopLevel(display, "Warning", false, 0, program.pid) == 0; }, 20000));

  // The next change fails the same way, and is not told again.
  ASSERT_NO_FATAL_FAILURE(InsertWendrel(window));
  ASSERT_TRUE(WaitUntil([&] { return Count(program.Log(), failed) >= 2; }, 20000)) << program.Log();
  const int ticks = Count(program.Log(), "trace: timer tick");
  ASSERT_TRUE(WaitUntil([&] { return Count(program.Log(), "trace: timer tick") > ticks; }, 20000));
  EXPECT_EQ(FindTopLevel(display, "Warning", false, 500, program.pid), 0u);
  EXPECT_EQ(WaitForWindow(display, "Sonorel x64: [unsaved project]", 1000), window) << "the program goes on";
  program.Stop();
}

TEST_F(ProjectGui, InstallFolderWhosePathDoesNotFitIsRefused) {
  char pattern[] = "/tmp/sonorel-longinstall-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string scratch = pattern;
  const std::string work = scratch + "/work";
  const std::string install = scratch + "/" + std::string(120, 'a') + "/" + std::string(120, 'b');
  const std::string exe = install + "/Sonorel_x64";
  ASSERT_GT(exe.size(), 260u);
  RunChecked("mkdir -p " + Quote(install) + " " + Quote(work) + " && cp " + Quote(std::string(SONOREL_BIN_DIR) +
             "/Sonorel_x64") + " " + Quote(std::string(SONOREL_BIN_DIR) + "/settings-default.ini") + " " +
             Quote(install + "/"));
  // Started from an empty folder: nothing of the program may land there.
  const std::string log = scratch + "/run.log";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(exe.c_str(), exe.c_str(), (char*)nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = -1;
  bool ended = false;
  for (int waited = 0; waited < 20000 && !ended; waited += 50) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    // The message box: looked at, then closed.
    if (Window box = FindTopLevel(display, "Warning", false, 0, pid)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Screenshot("project-install-folder-too-long.png");
      SendClose(display, box);
      for (int closing = 0; closing < 3000 && waitpid(pid, &status, WNOHANG) != pid; closing += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ended = WIFEXITED(status) || WIFSIGNALED(status);
      if (!ended) Keys(box, "Return");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  const std::string output = ReadAll(log);
  EXPECT_TRUE(ended) << "the program must refuse to start\n" << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
  EXPECT_NE(output.find("longer than 260 characters"), std::string::npos) << output;
  EXPECT_NE(output.find(std::string(120, 'b')), std::string::npos) << "the folder is named\n" << output;
  EXPECT_EQ(RunText("ls -A " + Quote(work)), "") << "nothing written to the current folder";
  RunChecked("rm -rf " + Quote(scratch));
}
