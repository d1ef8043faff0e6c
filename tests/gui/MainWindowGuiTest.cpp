// The real program under Xvfb: first paint inside creation, the 41 ms timer, shortcuts, the screenshot, the close box.
// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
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

extern char** environ;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string RunText(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// One run of the program from a private copy of the install folder, so its settings and
// history stay out of the build.
struct Program {
  pid_t pid = -1;
  int status = -1;
  std::string folder;
  std::string log;

  Program() {
    char pattern[] = "/tmp/sonorel-gui-XXXXXX";
    folder = mkdtemp(pattern);
    log = folder + "/run.log";
    std::string bin = SONOREL_BIN_DIR;
    std::string copy = "cp " + Quote(bin + "/Sonorel_x64") + " " + Quote(folder + "/");
    for (const char* extra : {"settings-default.ini", "Tracks", "Templates"}) {
      struct stat st;
      if (stat((bin + "/" + extra).c_str(), &st) == 0) copy += " && cp -r " + Quote(bin + "/" + extra) + " " + Quote(folder + "/");
    }
    EXPECT_EQ(system(copy.c_str()), 0);
  }

  ~Program() {
    if (pid > 0 && status < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::string remove = "rm -rf " + Quote(folder);
    if (system(remove.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
  }

  void Start(const std::vector<std::string>& args, bool with_display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
      if (!with_display && !strncmp(*e, "DISPLAY=", 8)) continue;
      if (!strncmp(*e, "XDG_DATA_HOME=", 14) || !strncmp(*e, "XDG_CONFIG_HOME=", 16)) continue;
      env.push_back(*e);
    }
    env.push_back("SONOREL_TRACE=1");
    // A first run registers the file association: into this run's folder, not the user's desktop.
    env.push_back("XDG_DATA_HOME=" + folder + "/xdg-data");
    env.push_back("XDG_CONFIG_HOME=" + folder + "/xdg-config");
    std::string exe = folder + "/Sonorel_x64";
    pid = fork();
    if (pid == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> argv = {(char*)exe.c_str()};
      for (auto& a : args) argv.push_back((char*)a.c_str());
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back((char*)e.c_str());
      envp.push_back(nullptr);
      execve(exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }

  std::string Log() {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool WaitFor(const std::string& text, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      if (Log().find(text) != std::string::npos) return true;
      if (status >= 0 || waitpid(pid, &status, WNOHANG) == pid) return Log().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool WaitExit(int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      if (status >= 0 || waitpid(pid, &status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

Window FindTopLevel(Display* display, const char* title_prefix) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; i++) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (!strncmp(name, title_prefix, strlen(title_prefix))) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

Window WaitForWindow(Display* display, const char* title_prefix) {
  for (int i = 0; i < 200; i++) {
    Window w = FindTopLevel(display, title_prefix);
    XWindowAttributes attributes;
    if (w && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// The close box: the window manager's delete request.
void SendClose(Display* display, Window window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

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

size_t Position(const std::string& log, const std::string& text) {
  size_t at = log.find(text);
  return at == std::string::npos ? SIZE_MAX : at;
}

class MainWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  Display* display = nullptr;
};

}  // namespace

TEST_F(MainWindowGui, StartsPaintsTicksTakesShortcutsAndQuitsFromTheCloseBox) {
  Program program;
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

TEST_F(MainWindowGui, OverlongCommandLineIsRefusedNotCut) {
  Program program;
  std::string path = "/tmp/" + std::string(300, 'p') + ".snrl";
  program.Start({path}, true);
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  EXPECT_NE(program.Log().find("longer than 260 characters; it is not opened"), std::string::npos) << program.Log();
  Window window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u);
  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();
}

TEST(MainWindowNoDisplay, SaysSoAndFails) {
  Program program;
  program.Start({}, false);
  ASSERT_TRUE(program.WaitExit(20000));
  ASSERT_TRUE(WIFEXITED(program.status));
  EXPECT_NE(WEXITSTATUS(program.status), 0);
  EXPECT_NE(program.Log().find("needs an X11 display"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("lpCmdLine"), std::string::npos) << "nothing was started";
}
