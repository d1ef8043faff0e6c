// The real program, built with ThreadSanitizer, through one session driven as a user would:
// start with the three effects' editors open, play, seek, insert a track, turn an editor's
// control, change the tempo while playing, export, undo and redo, and quit. TSan reports any
// race it sees in the program's log; the scenario passes only when there is none and the program
// ends cleanly.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "GuiProgram.h"
#include "RaceReports.h"

namespace {

// Under TSan the program runs several times slower; these bounds only matter when it fails.
const int kSlowStartMs = 90000;
const int kSlowStepMs = 30000;

void Shell(const std::string& command) {
  if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

// A click at a point of a top-level window's client area (no window manager: no frame).
void ClickInside(Display* display, Window window, int x, int y) {
  int screenX = 0, screenY = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &screenX, &screenY, &child);
  ClickAt(screenX, screenY, 200);
}

// The three effects with their editors open, a pan envelope that automation drives while the
// project loops, and a short length so the export is quick.
std::string ScenarioProject() {
  const char* lines[] = {
      "snrl=1", "srate=48000", "tempo=120", "duration=3", "volume=800", "samplepos=0", "loop=1",
      "export_format=0",
      "track_id=0", "pos=0", "eff=Wendrel", "mute=0", "solo=0", "preset=0", "openx=700", "openy=100", "open=1",
      "track_id=1", "pos=1", "eff=Caskoro", "mute=0", "solo=0", "preset=0", "openx=700", "openy=400", "open=1",
      "track_id=2", "pos=2", "eff=Lumetto", "mute=0", "solo=0", "preset=0", "openx=1200", "openy=100", "open=1",
      "env_id=3", "param=0", "track=2", "on=1", "snap=0",
      "point_id=0", "on=1", "x=0", "y=0",
      "point_id=1", "on=1", "x=1", "y=1",
      "point_id=2", "on=1", "x=0.5", "y=0.8",
      "orderpts=1"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// A finished WAV file: its RIFF size is written last and then matches the file.
bool WavFinished(const std::string& path) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() <= 44 || bytes.compare(0, 4, "RIFF") != 0) return false;
  uint32_t riffSize = 0;
  memcpy(&riffSize, bytes.data() + 4, 4);
  return riffSize == bytes.size() - 8;
}

}  // namespace

TEST(TsanGuiScenario, WholeSessionWithoutARaceReport) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the Xvfb display and JACK server of scripts/test";
  // The program gets the project's suppressions whether ctest runs from scripts/test or not.
  setenv("TSAN_OPTIONS", "suppressions=" TSAN_SUPPRESSIONS ":print_suppressions=0:second_deadlock_stack=1:exitcode=66",
         1);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);
  GuiProgramOptions options;
  options.folder_prefix = "sonorel-tsan-gui";
  options.copy_whole_install = true;
  options.history_folder = true;
  GuiProgram program(options);
  const std::string project = program.folder + "/Scenario.snrl";
  {
    FILE* file = fopen(project.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs(ScenarioProject().c_str(), file);
    fclose(file);
  }
  // Kept for a person to read when the scenario fails; the scratch folder goes with the test.
  auto keepLog = [&] {
    mkdir(EVIDENCE_DIR, 0755);
    Shell("cp " + Quote(program.log) + " " + Quote(std::string(EVIDENCE_DIR) + "/tsan_gui_scenario.log"));
    return "full log: " EVIDENCE_DIR "/tsan_gui_scenario.log\n" + RaceReports(program.Log());
  };

  program.Start({project});
  ASSERT_TRUE(program.WaitFor("trace: first paint", kSlowStartMs)) << keepLog();
  Window window = WaitForWindow(display, "Sonorel x64: Scenario", kSlowStepMs);
  ASSERT_NE(window, 0u) << keepLog();
  for (const char* editor : {"Wendrel", "Caskoro", "Lumetto"}) {
    ASSERT_NE(FindTopLevel(display, editor, false, kSlowStepMs, program.pid), 0u) << editor << "\n" << keepLog();
  }
  std::string geometry;
  const ScreenRect main = ProgramWindowRect(&geometry);
  ASSERT_GT(main.width, 600) << geometry;
  const int laneBottom = main.y + main.height - 22;

  // Play; a seek while it plays.
  ASSERT_EQ(Keys(window, "space"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 10", kSlowStepMs)) << keepLog();
  ClickAt(main.x + 314, laneBottom - 65, 200);
  ASSERT_TRUE(program.WaitFor("trace: timeline seek", kSlowStepMs)) << keepLog();

  // Insert Track from the menu bar opens a fourth editor; a drag across the Wendrel editor turns
  // whatever control lies under it.
  ASSERT_EQ(Keys(window, "F10 Right Right Right"), 0);
  ASSERT_EQ(Keys(window, "Down Return"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 18", kSlowStepMs)) << keepLog();
  ASSERT_TRUE(program.WaitForState("track_id=3", true, kSlowStepMs)) << keepLog();
  const Window wendrel = FindTopLevel(display, "Wendrel", false, kSlowStepMs, program.pid);
  ASSERT_NE(wendrel, 0u);
  XWindowAttributes editorArea = {};
  ASSERT_TRUE(XGetWindowAttributes(display, wendrel, &editorArea));
  int dragX = 0, dragY = 0;
  Window child;
  XTranslateCoordinates(display, wendrel, DefaultRootWindow(display), editorArea.width / 2, editorArea.height / 2,
                        &dragX, &dragY, &child);
  Shell("xdotool mousemove " + std::to_string(dragX) + " " + std::to_string(dragY) +
        " mousedown 1 sleep 0.1 mousemove_relative -- 0 -30 sleep 0.1 mousemove_relative -- 0 -30 mouseup 1");

  // The tempo typed on the Settings page while the audio thread reports it to the plug-ins.
  ASSERT_EQ(Keys(window, "ctrl+t"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 14", kSlowStepMs)) << keepLog();
  const Window settings = FindTopLevel(display, "Settings", false, kSlowStepMs, program.pid);
  ASSERT_NE(settings, 0u) << keepLog();
  ClickInside(display, settings, 140, 126);
  Shell("xdotool key --delay 80 ctrl+a && xdotool type --delay 80 97");
  ASSERT_TRUE(program.WaitForState("tempo=97", true, kSlowStepMs)) << keepLog();
  SendClose(display, settings);
  for (int waited = 0; waited < kSlowStepMs && FindTopLevel(display, "Settings", false, 0, program.pid); waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Pause, then export the three seconds as WAV beside the project.
  ASSERT_EQ(Keys(window, "space"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 11", kSlowStepMs)) << keepLog();
  ASSERT_EQ(Keys(window, "ctrl+e"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 5", kSlowStepMs)) << keepLog();
  const Window exportPage = FindTopLevel(display, "Export", false, kSlowStepMs, program.pid);
  ASSERT_NE(exportPage, 0u) << keepLog();
  ClickInside(display, exportPage, 100, 256);  // Save File
  const std::string exported = program.folder + "/Scenario.wav";
  bool finished = false;
  for (int waited = 0; waited < 3 * kSlowStepMs && !(finished = WavFinished(exported)); waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(finished) << exported << "\n" << keepLog();
  // The page refuses to close while the worker still ends the export: its warning is answered
  // and the close asked again.
  bool closed = false;
  for (int attempt = 0; attempt < 20 && !closed; ++attempt) {
    SendClose(display, exportPage);
    for (int waited = 0; waited < 2000 && !closed; waited += 50) {
      closed = FindTopLevel(display, "Export", false, 0, program.pid) == 0;
      if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (const Window warning = closed ? 0 : FindTopLevel(display, "Warning", false, 0, program.pid)) {
      Keys(warning, "Return");
    }
  }
  ASSERT_TRUE(closed) << keepLog();

  // Undo and redo, each bringing back a whole history state while the stream runs the chain. Last,
  // as they load the modules again and TSan cannot name the frames of a module loaded twice.
  ASSERT_EQ(Keys(window, "ctrl+z"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 6", kSlowStepMs)) << keepLog();
  ASSERT_EQ(Keys(window, "ctrl+y"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 7", kSlowStepMs)) << keepLog();

  // Quit; the question about the unsaved changes is answered "No".
  SendClose(display, window);
  const Window question = FindTopLevel(display, "Warning", false, kSlowStepMs, program.pid);
  ASSERT_NE(question, 0u) << keepLog();
  ASSERT_EQ(Keys(question, "Tab Return"), 0);
  ASSERT_TRUE(program.WaitExit(kSlowStartMs)) << keepLog();
  const std::string log = program.Log();
  EXPECT_EQ(log.find("ThreadSanitizer"), std::string::npos) << keepLog();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << keepLog();
  XCloseDisplay(display);
}
