// The real program under Xvfb with a window manager, one Debian plug-in as its track: the editor
// opened and hidden with its close box, Play, Stop, the main window closed. The program must end
// with status 0 and without an X error or a plug-in's assertion on its output: every instance is
// closed while its windows exist and before any exit handler runs.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "GuiProgram.h"
#include "PrivateDisplay.h"

namespace {

struct PluginCase {
  const char* name;  // of the test case
  const char* path;
};

// ctest names each case after its printed parameter: the name, not bytes that change every run.
void PrintTo(const PluginCase& row, std::ostream* out) { *out << row.name; }

const PluginCase kPlugins[] = {
    {"Dpf3BandEQ", "/usr/lib/vst/3BandEQ-vst.so"},
    {"ZamComp", "/usr/lib/vst/ZamComp-vst.so"},
    {"LspOscillatorMono", "/usr/lib/vst/lsp-plugins/oscillator-mono.so"},
    {"LspCompressorStereo", "/usr/lib/vst/lsp-plugins/compressor-stereo.so"},
    {"DragonflyPlateReverb", "/usr/lib/lxvst/DragonflyPlateReverb-vst.so"},
};

// The editor title the program traced when it opened the editor of slot 0; "" until then.
std::string EditorTitle(const GuiProgram& program) {
  static const std::string kMark = "trace: editor window of slot 0: ";
  const std::string log = program.Log();
  const size_t at = log.find(kMark);
  if (at == std::string::npos) return "";
  const size_t end = log.find('\n', at);
  return log.substr(at + kMark.size(), end == std::string::npos ? std::string::npos : end - at - kMark.size());
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

class PluginLifeInterop : public ::testing::TestWithParam<PluginCase> {
 protected:
  void SetUp() override {
    if (access(GetParam().path, R_OK) != 0) FAIL() << "missing plug-in (scripts/setup installs it): " << GetParam().path;
    desktop.reset(new PrivateDisplay(1280, 800, true));
    ASSERT_TRUE(desktop->ready) << desktop->error;
    display = desktop->display;
    XSetErrorHandler(IgnoreXError);  // the editor window vanishes while the tree is walked
  }
  void TearDown() override { desktop.reset(); }

  std::unique_ptr<PrivateDisplay> desktop;
  Display* display = nullptr;
};

TEST_P(PluginLifeInterop, EditorHiddenPlayStopQuitEndsCleanly) {
  const PluginCase& plugin = GetParam();
  GuiProgram program(HistoryProgramOptions("sonorel-plugin-life"));
  // Some plug-ins keep their settings in the user's folders: a scratch home of the run.
  RunChecked("mkdir -p " + Quote(program.folder + "/home"));
  setenv("HOME", (program.folder + "/home").c_str(), 1);

  program.Start({plugin.path});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  const Window window = WaitForClient(display, "Sonorel", 20000);
  ASSERT_NE(window, 0u) << program.Log();

  // The editor opens with the track; its close box only hides it.
  ASSERT_TRUE(WaitUntil([&] { return !EditorTitle(program).empty(); }, 20000)) << program.Log();
  const Window editor = WaitForClient(display, EditorTitle(program), 20000);
  ASSERT_NE(editor, 0u) << program.Log();
  SendClose(display, editor);
  ASSERT_TRUE(WaitUntil([&] { return !Viewable(display, editor); }, 20000)) << program.Log();
  Screenshot(std::string("plugin-life-") + plugin.name + "-editor-hidden.png");

  ASSERT_EQ(Keys(window, "space"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 10", 10000)) << program.Log();
  // Transport is the fifth menu of the bar; Stop its third row.
  ASSERT_EQ(Keys(window, "F10 Right Right Right Right"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the menu opens
  ASSERT_EQ(Keys(window, "Down Down Down Return"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 12", 10000)) << program.Log();

  // Quit; the new track made the project a change, so the save prompt comes: No.
  SendClose(display, window);
  const Window prompt = WaitForClient(display, "Warning", 20000);
  ASSERT_NE(prompt, 0u) << program.Log();
  ASSERT_EQ(Keys(prompt, "Tab Return"), 0);
  ASSERT_TRUE(program.WaitExit(30000)) << program.Log();
  const std::string log = program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0)
      << "status " << program.status << "\n" << log;
  EXPECT_EQ(log.find("X error"), std::string::npos) << log;
  EXPECT_EQ(log.find("ssertion"), std::string::npos) << log;  // "Assertion" and "assertion"
  EXPECT_NE(log.find("trace: message loop ended"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(DebianPlugins, PluginLifeInterop, ::testing::ValuesIn(kPlugins),
                         [](const ::testing::TestParamInfo<PluginCase>& row) { return std::string(row.param.name); });

}  // namespace
