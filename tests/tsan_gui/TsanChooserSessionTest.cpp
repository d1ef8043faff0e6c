// The real program, built with ThreadSanitizer, on a private display with a window manager:
// Insert Track > "More Tracks..." through the real GTK file chooser picks a third-party plug-in,
// the project plays to its end, and the program quits. The chooser brings GIO's, GLib's and
// dconf's threads into the process; the session passes only when TSan reports no race. Not run
// by CI: scripts/tsan-chooser-session runs it with a JACK server of its own.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "GuiProgram.h"
#include "RaceReports.h"
#include "PrivateDisplay.h"

namespace {

// Under TSan the program runs several times slower; these bounds only matter when it fails.
const int kSlowStartMs = 90000;
const int kSlowStepMs = 30000;

const char kPlugin[] = "/usr/lib/vst/lsp-plugins/oscillator-mono.so";
const char kChooserTitle[] = "Open a Sonorel Track!";

// The shipped defaults with "More" on (so Insert Track ends in "More Tracks...") and a new
// project of two seconds, which Play runs to its end.
void WriteSettings(const GuiProgram& program) {
  std::istringstream lines(ReadAll(program.folder + "/settings-default.ini"));
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 5, "more=") == 0) line = "more=1";
    if (line.compare(0, 13, "def_duration=") == 0) line = "def_duration=2";
    text += line + "\r\n";
  }
  RunChecked("mkdir -p " + Quote(program.folder + "/x64"));
  std::ofstream(program.folder + "/x64/settings.ini", std::ios::binary) << text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
  return count;
}

}  // namespace

TEST(TsanChooserSession, MoreTracksThroughTheFileChooserWithoutARaceReport) {
  if (!getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "needs the JACK server of scripts/tsan-chooser-session";
  ASSERT_EQ(access(kPlugin, R_OK), 0) << kPlugin << " is missing (scripts/setup installs it)";
  // The program gets the project's suppressions however ctest was started.
  setenv("TSAN_OPTIONS", "suppressions=" TSAN_SUPPRESSIONS ":print_suppressions=0:second_deadlock_stack=1:exitcode=66",
         1);
  PrivateDisplay desktop(1920, 1080, true);
  ASSERT_TRUE(desktop.ready) << desktop.error;
  Display* display = desktop.display;
  XSetErrorHandler(IgnoreXError);
  GuiProgram program(HistoryProgramOptions("sonorel-tsan-chooser", true));
  WriteSettings(program);
  // Kept for a person to read; the scratch folder goes with the test.
  auto keepLog = [&] {
    mkdir(EVIDENCE_DIR, 0755);
    RunChecked("cp " + Quote(program.log) + " " + Quote(std::string(EVIDENCE_DIR) + "/tsan_chooser_session.log"));
    return "full log: " EVIDENCE_DIR "/tsan_chooser_session.log\n" + RaceReports(program.Log());
  };

  program.Start();
  ASSERT_TRUE(program.WaitFor("trace: first paint", kSlowStartMs)) << keepLog();
  const Window window = WaitForClient(display, "Sonorel", kSlowStepMs);
  ASSERT_NE(window, 0u) << keepLog();
  // A tick of the timer after the window is managed: the program has taken the window manager's
  // placing by then, so the keys below reach the menu bar.
  const size_t ticks = Count(program.Log(), "trace: timer tick");
  ASSERT_TRUE(WaitUntil([&] { return Count(program.Log(), "trace: timer tick") > ticks; }, kSlowStepMs)) << keepLog();

  // Insert Track is the fourth popup; Up from no selection takes its last item, "More Tracks..."
  // (command 21, after the three shipped effects).
  const size_t editors = Count(program.Log(), "trace: editor window of slot");
  ASSERT_EQ(Keys(window, "F10 Right Right Right"), 0);
  ASSERT_EQ(Keys(window, "Up Return"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 21", kSlowStepMs)) << keepLog();
  const Window chooser = WaitForClient(display, kChooserTitle, kSlowStepMs);
  ASSERT_NE(chooser, 0u) << keepLog();
  Screenshot("tsan-chooser-open.png");
  // The location field takes the whole path; GTK drops a Return that comes before it has taken
  // the typed name in, so Return is pressed until the chooser is gone.
  ASSERT_EQ(Keys(chooser, "ctrl+l"), 0);
  RunChecked(std::string("xdotool type --delay 20 ") + Quote(kPlugin));
  bool closed = false;
  for (int attempt = 0; attempt < 20 && !closed; ++attempt) {
    if (WaitForClient(display, kChooserTitle, 0) == chooser) Keys(chooser, "Return");
    closed = WaitUntil([&] { return WaitForClient(display, kChooserTitle, 0) == 0; }, 1000);
  }
  ASSERT_TRUE(closed) << keepLog();
  // The plug-in's track comes with its editor open.
  ASSERT_TRUE(WaitUntil([&] { return Count(program.Log(), "trace: editor window of slot") > editors; }, kSlowStepMs))
      << keepLog();
  Screenshot("tsan-chooser-inserted.png");

  // Play through the two seconds to the end.
  ASSERT_EQ(Keys(window, "space"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 10", kSlowStepMs)) << keepLog();
  ASSERT_TRUE(program.WaitFor("trace: transport ended", kSlowStepMs)) << keepLog();

  // Quit; the question about the unsaved changes is answered "No".
  SendClose(display, window);
  const Window question = WaitForClient(display, "Warning", kSlowStepMs);
  ASSERT_NE(question, 0u) << keepLog();
  ASSERT_EQ(Keys(question, "Tab Return"), 0);
  ASSERT_TRUE(program.WaitExit(kSlowStartMs)) << keepLog();
  EXPECT_EQ(program.Log().find("ThreadSanitizer"), std::string::npos) << keepLog();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << keepLog();
  keepLog();
}
