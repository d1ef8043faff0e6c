// The programs Sonorel starts (the desktop database tools, the browser opener of the Help menu and
// of the effects' editors) begin with SIGXFSZ at its default, although Sonorel itself ignores it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Export.h"
#include "FileAssociation.h"
#include "Helpers.h"
#include "IGraphics.h"
#include "WinShell.h"

// Checks which signals a started program inherits as ignored. The fixture puts small shell scripts
// ahead of the real tools in PATH; each one writes its own ignored-signal mask to a report file.
// StartedIgnoring waits for that file and tests the SIGXFSZ bit. The test first spawns one script
// directly, to show that the ignored state is inherited and seen, then runs each starter and
// expects the bit clear.
extern char** environ;

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool WaitForFile(const std::string& path) {
  // Started programs run on their own, so the report is polled for: 2000 waits of 5 ms, at least
  // 10 seconds before giving up.
  for (int i = 0; i < 2000 && !Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return Exists(path);
}

class ChildSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sonorel-children-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    bin_ = root_ + "/bin";
    reports_ = root_ + "/reports";
    ASSERT_EQ(mkdir(bin_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(reports_.c_str(), 0755), 0);
    // Each stand-in writes the signal mask it started with ignored, named after itself.
    for (const char* name : {"xdg-open", "update-mime-database", "update-desktop-database", "url-opener"}) {
      const std::string script = bin_ + "/" + name;
      FILE* file = fopen(script.c_str(), "w");
      ASSERT_NE(file, nullptr);
      // Written as .part and then renamed, so that a report which exists is complete. $$ is the
      // script's own shell, whose mask is the inherited one.
      fprintf(file,
              "#!/bin/sh\n"
              "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > '%s/%s.part'\n"
              "mv '%s/%s.part' '%s/%s'\n",
              reports_.c_str(), name, reports_.c_str(), name, reports_.c_str(), name);
      fclose(file);
      ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }
    const char* path = getenv("PATH");
    path_ = path ? path : "";
    // The old PATH stays behind the scripts' directory, since the scripts need sed and mv
    // themselves.
    setenv("PATH", (bin_ + ":" + path_).c_str(), 1);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      // The \x01 marks a variable that was unset, so that TearDown can tell it from an empty one.
      saved_.push_back(value ? value : "\x01");
    }
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    // Read before the signal is ignored, so that TearDown puts back the setting the test began
    // with.
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &before_), 0);
    IgnoreFileSizeSignal();  // as the program does first thing
  }
  void TearDown() override {
    sigaction(SIGXFSZ, &before_, nullptr);
    setenv("PATH", path_.c_str(), 1);
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i] == "\x01") unsetenv(names[i]);
      else setenv(names[i], saved_[i].c_str(), 1);
    }
    const std::string command = "rm -rf '" + root_ + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  // Whether the stand-in `name` reported SIGXFSZ among the signals it started with ignored.
  bool StartedIgnoring(const std::string& name) {
    const std::string report = reports_ + "/" + name;
    // A missing report has to fail here: the false returned below would satisfy the test's
    // EXPECT_FALSE.
    EXPECT_TRUE(WaitForFile(report)) << name << " was not started";
    std::string mask;
    if (!ReadFileBytes(report, &mask)) return false;
    const unsigned long long ignored = strtoull(mask.c_str(), nullptr, 16);
    // Signal s is bit s - 1 of the hex mask. With SIGXFSZ 25, as on x86 Linux, 0000000001000000
    // has the bit set.
    return (ignored >> (SIGXFSZ - 1)) & 1;
  }

  std::string root_, bin_, reports_, path_;
  std::vector<std::string> saved_;
  struct sigaction before_;
};

TEST_F(ChildSignals, EveryStartedProgramHasTheFileSizeSignalAtItsDefault) {
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &now), 0);
  ASSERT_EQ(now.sa_handler, SIG_IGN);
  // The stand-in sees what it inherits: started plainly, it starts ignoring the signal as we do.
  {
    char program[] = "url-opener";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, program, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(StartedIgnoring("url-opener"));
    // The same script runs again for the editor's address; its old report would be read in place
    // of the new one.
    unlink((reports_ + "/url-opener").c_str());
  }

  WinShellSetExecuteHook(nullptr);
  IGraphics graphics(nullptr, 100, 100);
  graphics.SetURLOpener((bin_ + "/url-opener").c_str());
  struct Starter {
    const char* what;
    std::vector<std::string> programs;
    std::function<void()> start;
  };
  const Starter starters[] = {
      {"file association", {"update-mime-database", "update-desktop-database"},
       [] { EXPECT_TRUE(RegisterFileAssociation("/opt/Sonorel/", "Sonorel_x64")); }},
      {"Help menu's web page", {"xdg-open"},
       [] { EXPECT_EQ((uintptr_t)ShellExecuteA(nullptr, "open", "https://example.org/", nullptr, nullptr, 1), 42u); }},
      {"editor's web address", {"url-opener"},
       [&] { EXPECT_TRUE(graphics.OpenURL("https://example.org/", nullptr, nullptr, nullptr)); }},
  };
  for (const Starter& starter : starters) {
    SCOPED_TRACE(starter.what);
    starter.start();
    for (const std::string& program : starter.programs) EXPECT_FALSE(StartedIgnoring(program)) << program;
  }
  // The program itself still ignores it.
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace
