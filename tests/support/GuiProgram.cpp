// The real program under an X display, and the X and xdotool helpers the GUI tests use.
#include "GuiProgram.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

// Copies the installed program into a scratch folder, runs it there as a child process, and lets a
// test follow it through its log, its exit status and its saved history states. Start resets the
// child's id and status; Stop, WaitFor and WaitExit share that status, which stays -1 until one of
// them reaps the child. The free functions work on windows from outside, partly through Xlib on
// the caller's connection and partly by running xdotool.
extern char** environ;

GuiProgram::GuiProgram(const GuiProgramOptions& given) : options(given) {
  std::string pattern = std::string("/tmp/") + options.folder_prefix + "-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const char* made = mkdtemp(name.data());
  EXPECT_NE(made, nullptr) << pattern;
  folder = made ? made : "/tmp";
  log = folder + "/run.log";
  if (!made) return;
  const std::string bin = SONOREL_BIN_DIR;
  std::string copy;
  if (options.copy_whole_install) {
    copy = "cp -r " + Quote(bin + "/.") + " " + Quote(folder + "/");
  } else {
    copy = "cp " + Quote(bin + "/Sonorel_x64") + " " + Quote(folder + "/");
    for (const char* extra : {"settings-default.ini", "Tracks", "Templates"}) {
      struct stat st;
      // With require_data the copy is tried even for an entry that is absent, so that cp fails and
      // the expectation below reports it.
      if (options.require_data || stat((bin + "/" + extra).c_str(), &st) == 0) {
        copy += " && cp -r " + Quote(bin + "/" + extra) + " " + Quote(folder + "/");
      }
    }
  }
  if (options.history_folder) copy += " && mkdir -p " + Quote(folder + "/x64/History");
  EXPECT_EQ(system(copy.c_str()), 0) << copy;
}

GuiProgram::~GuiProgram() {
  Stop();
  // The constructor falls back to /tmp itself when mkdtemp fails; without this check the next line
  // would delete all of /tmp.
  if (folder == "/tmp") return;
  if (system(("rm -rf " + Quote(folder)).c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
}

void GuiProgram::Stop() {
  // A status of 0 or more means the child was already reaped; its id may by then belong to another
  // process, so it gets no signal.
  if (pid > 0 && status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

// Forgets the previous run's id without ending that run, so Stop has to come first if it is still
// going.
void GuiProgram::Start(const std::vector<std::string>& args, bool with_display) {
  pid = -1;
  status = -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    if (!with_display && !strncmp(*e, "DISPLAY=", 8)) continue;
    // Inherited values are dropped because the private ones are appended below, and a name listed
    // twice would leave open which one the child finds.
    if (options.private_xdg && (!strncmp(*e, "XDG_DATA_HOME=", 14) || !strncmp(*e, "XDG_CONFIG_HOME=", 16))) continue;
    env.push_back(*e);
  }
  env.push_back("SONOREL_TRACE=1");
  if (options.private_xdg) {
    env.push_back("XDG_DATA_HOME=" + folder + "/xdg-data");
    env.push_back("XDG_CONFIG_HOME=" + folder + "/xdg-config");
  }
  const std::string exe = folder + "/Sonorel_x64";
  // Everything the child needs is built before the fork.
  std::vector<char*> argv = {(char*)exe.c_str()};
  for (auto& a : args) argv.push_back((char*)a.c_str());
  argv.push_back(nullptr);
  // These arrays only borrow the strings of args and env, so neither vector may change between
  // here and execve.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back((char*)e.c_str());
  envp.push_back(nullptr);
  pid = fork();
  if (pid == 0) {
    // Both outputs share one open file and so one write position, which keeps them from
    // overwriting each other.
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    execve(exe.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; _exit leaves the stdio buffers and exit handlers copied from
    // the test process alone.
    _exit(127);
  }
}

std::string GuiProgram::Log() const { return ReadAll(log); }

bool GuiProgram::WaitFor(const std::string& text, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (Log().find(text) != std::string::npos) return true;
    // The log is read again after the exit because the program may have written the text between
    // the first look and its end. The status test comes first since a reaped child cannot be
    // waited for twice.
    if (status >= 0 || waitpid(pid, &status, WNOHANG) == pid) return Log().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Looks before each sleep, 20 times for a timeout of 1000; a timeout of 0 returns false without
// looking.
bool GuiProgram::WaitExit(int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (status >= 0 || waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string GuiProgram::NewestState() const {
  int newest = -1;
  DIR* dir = opendir((folder + "/x64/History").c_str());
  if (!dir) return "";
  while (dirent* entry = readdir(dir)) {
    int number = -1;
    // Numbers are compared, not names, so 10.snrl counts as newer than 9.snrl; entries such as ..
    // yield no number and are passed over.
    if (sscanf(entry->d_name, "%d.snrl", &number) == 1 && number > newest) newest = number;
  }
  closedir(dir);
  return newest < 0 ? "" : ReadAll(folder + "/x64/History/" + std::to_string(newest) + ".snrl");
}

bool GuiProgram::WaitForState(const std::string& text, bool present, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    // With present false, a missing or empty history counts as lacking any non-empty text, so the
    // wait ends at once.
    if ((NewestState().find(text) != std::string::npos) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

ScreenRect ProgramWindowRect(std::string* geometry) {
  *geometry = RunText("xdotool search --sync --onlyvisible --name '^Sonorel' getwindowgeometry --shell | head -5");
  ScreenRect rect;
  std::istringstream lines(*geometry);
  for (std::string line; std::getline(lines, line);) {
    // Each line is tried against all four patterns; one that does not match leaves its field
    // alone, so a value xdotool did not print keeps its default.
    sscanf(line.c_str(), "X=%d", &rect.x);
    sscanf(line.c_str(), "Y=%d", &rect.y);
    sscanf(line.c_str(), "WIDTH=%d", &rect.width);
    sscanf(line.c_str(), "HEIGHT=%d", &rect.height);
  }
  return rect;
}

void ClickAt(int x, int y, int settle_ms) {
  RunChecked("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
}

long WindowPid(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, AnyPropertyType,
                         &type, &format, &items, &after, &data) == Success && data && items == 1 && format == 32) {
    // Xlib returns 32-bit property items as C longs, which take 8 bytes each on 64-bit Linux,
    // hence the cast to long.
    pid = *(long*)data;
  }
  if (data) XFree(data);
  return pid;
}

Window FindTopLevel(Display* display, const std::string& title, bool prefix, int timeout_ms, long pid) {
  // The <= gives at least one look: a timeout of 0 looks once, and 100 looks at 0, 50 and 100.
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
      // XQueryTree lists children from the bottom of the stack up, so the lowest matching window
      // wins.
      for (unsigned i = 0; i < count && !found; i++) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name) {
          const bool match = prefix ? !strncmp(name, title.c_str(), title.size()) : title == name;
          if (match && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
              (pid <= 0 || WindowPid(display, children[i]) == pid)) {
            found = children[i];
          }
          XFree(name);
        }
      }
      if (children) XFree(children);
    }
    if (found) return found;
    if (waited < timeout_ms) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

Window WaitForWindow(Display* display, const std::string& prefix, int timeout_ms) {
  return FindTopLevel(display, prefix, true, timeout_ms, 0);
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
  // No reply is awaited, so without the flush the event could stay in the connection's local
  // buffer.
  XFlush(display);
}

int Keys(Window window, const std::string& keys) {
  return system(("xdotool windowfocus --sync " + std::to_string(window) + " key --delay 80 " + keys).c_str());
}

Window SaveThroughDialog(Display* display, Window dialog, const std::string& path, const std::string& screenshot,
                         const std::string& title_after) {
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the chooser fills itself first
  // Selects the name already in the field so that the typed path replaces it.
  EXPECT_EQ(Keys(dialog, "ctrl+a"), 0);
  EXPECT_EQ(system(("xdotool type --delay 20 " + Quote(path)).c_str()), 0);
  Screenshot(screenshot);
  Window titled = 0;
  for (int attempt = 0; attempt < 20 && !titled; ++attempt) {
    // The dialog may close between the look and the key; a key that finds no window is no failure.
    if (FindTopLevel(display, "Save a Sonorel Project File!", false, 0, 0) == dialog) Keys(dialog, "Return");
    // Each round waits up to 500 ms for the new title, so twenty rounds give up after about ten
    // seconds.
    titled = WaitForWindow(display, title_after, 500);
  }
  return titled;
}

// Xlib's default handler ends the process on an X error; with this one installed, the failed call
// returns to its caller instead.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
