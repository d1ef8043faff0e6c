// The real modules' editors built and torn down in an X11 parent window while a host's audio thread
// makes process calls: a call that begins while the editor is inside its window work returns before
// that work ends.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "ProcessLoop.h"
#include "TestHost.h"

// Last: it brings Xlib, whose macros (None, Bool, Status) would clash with the names above.
#include "EditorParentWindow.h"

namespace {

// The step a test runs inside the editor's window work, on the thread that armed it.
std::function<void()> gInsideWindowWork;
std::atomic<std::thread::id> gArmedThread;

// The editor's own X call, then the armed step: the call ran in the middle of the window work.
int CallThenStep(const char* name, Display* display, Window window) {
  typedef int (*WindowCall)(Display*, Window);
  WindowCall xlib = reinterpret_cast<WindowCall>(dlsym(RTLD_NEXT, name));
  int result = xlib(display, window);
  if (gArmedThread.load() == std::this_thread::get_id() && gInsideWindowWork) gInsideWindowWork();
  return result;
}

}  // namespace

// The module's editor maps its window in the middle of effEditOpen and destroys it in the middle of
// effEditClose. These stand in front of Xlib's for the loaded module (exported, see CMakeLists.txt).
extern "C" int XMapWindow(Display* display, Window window) { return CallThenStep("XMapWindow", display, window); }
extern "C" int XDestroyWindow(Display* display, Window window) {
  return CallThenStep("XDestroyWindow", display, window);
}

namespace {

// ctest names each case after the module, not after bytes that change every run.
struct Module {
  const char* name;
};
void PrintTo(const Module& module, std::ostream* out) { *out << module.name; }

class EditorWindowWork : public ::testing::TestWithParam<Module>, protected EditorParentWindow {
 protected:
  void SetUp() override {
    if (!Open()) GTEST_SKIP() << "no X display";
  }
  void TearDown() override { Close(); }
};

TEST_P(EditorWindowWork, ProcessCallsReturnWhileTheEditorOpensAndCloses) {
  const std::chrono::milliseconds kPatience(10000);  // only reached when a call is held up
  TestHost host;
  ASSERT_TRUE(host.Load(std::string(SONOREL_TRACKS_DIR) + GetParam().name + "_x64.so")) << host.error();
  host.Start(48000, 1024);
  ProcessLoop audio(host.effect());

  struct Case {
    const char* what;
    VstInt32 opcode;
    void* ptr;
    int childrenAfter;
  } cases[] = {{"open", effEditOpen, (void*)(uintptr_t)parent, 1}, {"close", effEditClose, nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int steps = 0;
    bool processWentOn = false;
    gInsideWindowWork = [&] {
      ++steps;
      processWentOn = audio.CallReturnsWithin(kPatience);
    };
    gArmedThread = std::this_thread::get_id();
    EXPECT_EQ(1, host.Dispatch(c.opcode, 0, 0, c.ptr));
    gArmedThread = std::thread::id();
    gInsideWindowWork = nullptr;
    ASSERT_EQ(1, steps) << "the editor's X call was not seen";
    EXPECT_TRUE(processWentOn) << "a process call waited for the window work";
    EXPECT_EQ(c.childrenAfter, Children());
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, EditorWindowWork,
                         ::testing::Values(Module{"Wendrel"}, Module{"Caskoro"}, Module{"Lumetto"}),
                         [](const ::testing::TestParamInfo<Module>& row) { return std::string(row.param.name); });

}  // namespace
