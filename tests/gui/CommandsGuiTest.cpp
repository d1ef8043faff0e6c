// The real program under Xvfb driven from the keyboard: Insert Track from the menu bar, Play and
// Pause with Space, Ctrl+S through the save dialog, quit, and the project restored at the next start.
// gtest before Xlib: Xlib's macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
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

// The program run from a private copy of the install folder (with its empty history folder);
// it can be started again in the same folder.
struct Program {
  pid_t pid = -1;
  int status = -1;
  std::string folder;
  std::string log;

  Program() {
    char pattern[] = "/tmp/sonorel-cmdgui-XXXXXX";
    folder = mkdtemp(pattern);
    log = folder + "/run.log";
    const std::string bin = SONOREL_BIN_DIR;
    std::string copy = "cp -r " + Quote(bin + "/Sonorel_x64") + " " + Quote(bin + "/settings-default.ini") + " " +
                       Quote(bin + "/Tracks") + " " + Quote(bin + "/Templates") + " " + Quote(folder + "/") +
                       " && mkdir -p " + Quote(folder + "/x64/History");
    EXPECT_EQ(system(copy.c_str()), 0);
  }

  ~Program() {
    Stop();
    if (system(("rm -rf " + Quote(folder)).c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
  }

  void Stop() {
    if (pid > 0 && status < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }

  void Start(const std::vector<std::string>& args) {
    pid = -1;
    status = -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) env.push_back(*e);
    env.push_back("SONOREL_TRACE=1");
    const std::string exe = folder + "/Sonorel_x64";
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

// A viewable top-level window whose title starts with the prefix; 0 when none appears in time.
Window WaitForWindow(Display* display, const std::string& prefix, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; i++) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name) {
          if (!strncmp(name, prefix.c_str(), prefix.size()) && XGetWindowAttributes(display, children[i], &attributes) &&
              attributes.map_state == IsViewable) {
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

// The track blocks of a project file: everything from the first "track_id=" on.
std::string TrackPart(const std::string& project) {
  const size_t at = project.find("track_id=");
  return at == std::string::npos ? "" : project.substr(at);
}

}  // namespace

TEST(CommandsGui, InsertPlaySaveQuitAndReopen) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Program program;
  const std::string song = program.folder + "/Piece.snrl";

  program.Start({});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  Window window = WaitForWindow(display, "Sonorel x64");
  ASSERT_NE(window, 0u);

  // The menu bar from the keyboard: F10 opens File, three steps right is Insert Track.
  ASSERT_EQ(Keys(window, "F10 Right Right Right"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Screenshot("commands-insert-track-menu.png");
  ASSERT_EQ(Keys(window, "Down Return"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 18", 5000)) << program.Log();
  ASSERT_NE(WaitForWindow(display, "Sonorel x64: [unsaved project]"), 0u) << "the new track is a change";

  ASSERT_EQ(Keys(window, "space"), 0);
  EXPECT_TRUE(program.WaitFor("trace: command 10", 5000)) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(Keys(window, "space"), 0);
  EXPECT_TRUE(program.WaitFor("trace: command 11", 5000)) << program.Log();

  // Ctrl+S on a project without a file asks where to save it.
  ASSERT_EQ(Keys(window, "ctrl+s"), 0);
  Window dialog = WaitForWindow(display, "Save a Sonorel Project File!");
  ASSERT_NE(dialog, 0u) << program.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the chooser fills itself first
  ASSERT_EQ(Keys(dialog, "ctrl+a"), 0);
  ASSERT_EQ(system(("xdotool type --delay 20 " + Quote(song)).c_str()), 0);
  Screenshot("commands-save-dialog.png");
  ASSERT_EQ(Keys(dialog, "Return"), 0);
  ASSERT_NE(WaitForWindow(display, "Sonorel x64: Piece"), 0u) << program.Log();
  Screenshot("commands-saved.png");
  const std::string saved = ReadAll(song);
  EXPECT_NE(saved.find("\r\neff=Wendrel\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\r\npmf8="), std::string::npos) << saved;
  EXPECT_NE(ReadAll(program.folder + "/x64/History/1.snrl").find("eff=Wendrel"), std::string::npos)
      << "the inserted track wrote history state 1";

  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();

  // Next start with the file on the command line: the track is back. Saving again (the file
  // removed first) writes what the program holds now.
  program.Start({song});
  ASSERT_TRUE(program.WaitFor("trace: first paint", 30000)) << program.Log();
  window = WaitForWindow(display, "Sonorel x64: Piece");
  ASSERT_NE(window, 0u) << program.Log();
  Screenshot("commands-reopened.png");
  ASSERT_EQ(unlink(song.c_str()), 0);
  ASSERT_EQ(Keys(window, "ctrl+s"), 0);
  ASSERT_TRUE(program.WaitFor("trace: command 3", 5000)) << program.Log();
  for (int waited = 0; waited < 5000 && access(song.c_str(), F_OK) != 0; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(TrackPart(ReadAll(song)), TrackPart(saved)) << "the track, its version and its values are restored";

  SendClose(display, window);
  ASSERT_TRUE(program.WaitExit(20000)) << program.Log();
  EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.Log();
  XCloseDisplay(display);
}
