// The real program under Xvfb: Ctrl+E, Ctrl+T and Ctrl+A open the Export, Settings and About
// pages beside the pointer; each is photographed and closed with its close box.
// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program run from a private copy of the install folder, its association kept in there too.
struct Program {
  pid_t pid = -1;
  int status = -1;
  std::string folder;
  std::string log;

  Program() {
    char pattern[] = "/tmp/sonorel-dialogsgui-XXXXXX";
    folder = mkdtemp(pattern);
    log = folder + "/run.log";
    const std::string bin = SONOREL_BIN_DIR;
    std::string copy = "cp -r " + Quote(bin + "/Sonorel_x64") + " " + Quote(bin + "/settings-default.ini") + " " +
                       Quote(bin + "/Tracks") + " " + Quote(bin + "/Templates") + " " + Quote(folder + "/") +
                       " && mkdir -p " + Quote(folder + "/x64/History");
    EXPECT_EQ(system(copy.c_str()), 0);
  }

  ~Program() {
    if (pid > 0 && status < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (system(("rm -rf " + Quote(folder)).c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
  }

  void Start() {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
      if (strncmp(*e, "XDG_DATA_HOME=", 14) && strncmp(*e, "XDG_CONFIG_HOME=", 16)) env.push_back(*e);
    }
    env.push_back("SONOREL_TRACE=1");
    env.push_back("XDG_DATA_HOME=" + folder + "/xdg-data");
    env.push_back("XDG_CONFIG_HOME=" + folder + "/xdg-config");
    const std::string exe = folder + "/Sonorel_x64";
    pid = fork();
    if (pid == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      char* argv[] = {(char*)exe.c_str(), nullptr};
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back((char*)e.c_str());
      envp.push_back(nullptr);
      execve(exe.c_str(), argv, envp.data());
      _exit(127);
    }
  }

  std::string Log() { return ReadAll(log); }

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

// The process that made a window (GTK sets _NET_WM_PID); 0 when unknown.
long WindowPid(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, AnyPropertyType,
                         &type, &format, &items, &after, &data) == Success && data && items == 1 && format == 32) {
    pid = *(long*)data;
  }
  if (data) XFree(data);
  return pid;
}

pid_t program_pid = 0;  // windows of other programs on the same display are not ours

// A viewable top-level window of the program with exactly this title (prefix when `prefix`);
// 0 when none appears in time.
Window FindTopLevel(Display* display, const std::string& title, bool prefix, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; i++) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name) {
          const bool match = prefix ? !strncmp(name, title.c_str(), title.size()) : title == name;
          if (match && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
              WindowPid(display, children[i]) == program_pid) {
            found = children[i];
          }
          XFree(name);
        }
      }
      if (children) XFree(children);
    }
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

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

int Keys(Window window, const std::string& keys) {
  return system(("xdotool windowfocus --sync " + std::to_string(window) + " key --delay 80 " + keys).c_str());
}

void Screenshot(const std::string& name) {
  mkdir(SCREENSHOT_DIR, 0755);
  const std::string shot = std::string(SCREENSHOT_DIR) + "/" + name;
  EXPECT_EQ(system(("import -window root " + Quote(shot)).c_str()), 0) << shot;
}

// Windows come and go while the tree is walked; a vanished one is no failure.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

TEST(DialogsGui, EachPageOpensBesideThePointerAndClosesWithItsCloseBox) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);
  Program program;
  program.Start();
  program_pid = program.pid;
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  Window window = FindTopLevel(display, "Sonorel x64", true, 10000);
  ASSERT_NE(window, 0u);

  struct Page {
    const char* keys;
    const char* title;
    int command;
    int width, height;
    const char* shot;
  };
  const Page pages[] = {
      {"ctrl+e", "Export", 5, 400, 300, "dialogs-export.png"},
      {"ctrl+t", "Settings", 14, 400, 306, "dialogs-settings.png"},
      {"ctrl+a", "About", 17, 400, 270, "dialogs-about.png"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.title);
    ASSERT_EQ(system("xdotool mousemove 300 200"), 0);
    // A key sent while the window manager-less server still settles the focus may be lost: once more.
    const std::string traced = "trace: command " + std::to_string(page.command);
    ASSERT_EQ(Keys(window, page.keys), 0);
    if (!program.WaitFor(traced, 2000)) ASSERT_EQ(Keys(window, page.keys), 0);
    ASSERT_TRUE(program.WaitFor(traced, 5000)) << program.Log();
    Window dialog = FindTopLevel(display, page.title, false, 10000);
    ASSERT_NE(dialog, 0u) << program.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, dialog, &attributes));
    EXPECT_EQ(attributes.width, page.width);
    EXPECT_EQ(attributes.height, page.height);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, dialog, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // The frame's corner sits 16 pixels right of and below the pointer; the client area is inside it.
    EXPECT_GE(x, 316);
    EXPECT_GE(y, 216);
    EXPECT_LT(x, 316 + 40);
    EXPECT_LT(y, 216 + 60);
    if (page.command == 5) {
      // The format list through the mouse and keys: MP3 is applied when the list closes, which
      // posts a change and so writes a history state holding the new format.
      const std::string click = "xdotool mousemove " + std::to_string(x + 207 + 88) + " " + std::to_string(y + 33 + 11) +
                                " click 1";
      ASSERT_EQ(system(click.c_str()), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ASSERT_EQ(system("xdotool key --delay 120 Down Down Return"), 0);
      bool written = false;
      for (int waited = 0; waited < 5000 && !written; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        written = ReadAll(program.folder + "/x64/History/1.snrl").find("export_format=2\r\n") != std::string::npos;
      }
      EXPECT_TRUE(written) << program.Log();
      EXPECT_NE(FindTopLevel(display, "Sonorel x64: [unsaved project]", false, 3000), 0u);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    Screenshot(page.shot);
    SendClose(display, dialog);
    for (int waited = 0; waited < 5000 && FindTopLevel(display, page.title, false, 0); waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(FindTopLevel(display, page.title, false, 0), 0u) << "closed by its close box";
  }

  // The format change made the project modified: Quit asks to save it, and "No" lets it go.
  SendClose(display, window);
  Window question = FindTopLevel(display, "Warning", false, 5000);
  ASSERT_NE(question, 0u) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot("dialogs-quit-question.png");
  ASSERT_EQ(Keys(question, "Tab Return"), 0);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();
  XCloseDisplay(display);
}
