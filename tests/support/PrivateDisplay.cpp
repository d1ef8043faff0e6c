// A private Xvfb display, with openbox on it when asked, and the X helpers that ask what the window
// manager did.
#include "PrivateDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "ShellSupport.h"

namespace {

// The window manager announces itself with a check window on the root (EWMH).
bool ManagerAnnounced(Display* display) {
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // Only the presence of the property is tested; the window it names is not looked up.
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &items, &after, &data) == Success &&
                     data && items == 1;
  if (data) XFree(data);
  return found;
}

std::vector<Window> ClientList(Display* display) {
  std::vector<Window> clients;
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 1024 windows are read.
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0,
                         1024, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      data && format == 32) {
    for (unsigned long i = 0; i < items; i++) clients.push_back(((Window*)data)[i]);
  }
  if (data) XFree(data);
  return clients;
}

}  // namespace

pid_t SpawnLogged(const std::vector<std::string>& args, const std::string& log, int keep_fd) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back((char*)a.c_str());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    // The child would otherwise inherit descriptors such as the test's X connection. Xvfb needs
    // keep_fd, the pipe end it writes its display number to.
    for (int fd = 3; fd < 256; fd++)
      if (fd != keep_fd) close(fd);
    execvp(argv[0], argv.data());
    // The caller gets a valid id even when the program cannot be run; the failure shows only as a
    // child that exits with 127.
    _exit(127);
  }
  return pid;
}

void StopChild(pid_t* pid) {
  // An id of -1 must not reach kill, which would take it as every process the user may signal.
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  for (int waited = 0; waited < 3000; waited += 20) {
    // WNOHANG returns 0 while the child still runs, so only its own id means that it ended and was
    // reaped.
    if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
      *pid = -1;
      return;
    }
    usleep(20000);
  }
  kill(*pid, SIGKILL);
  waitpid(*pid, nullptr, 0);
  *pid = -1;
}

// A step that fails sets error and returns with ready still false. The object is complete even
// then, so the destructor runs and clears up whatever was started.
PrivateDisplay::PrivateDisplay(int screen_width, int screen_height, bool window_manager)
    : width(screen_width), height(screen_height) {
  const char* old = getenv("DISPLAY");
  // Kept apart from the value so that the destructor can tell an unset DISPLAY from an empty one.
  had_display = old != nullptr;
  if (old) old_display = old;
  char pattern[] = "/tmp/sonorel-wm-XXXXXX";
  if (!mkdtemp(pattern)) {
    error = "no scratch folder for the server logs";
    return;
  }
  log_folder = pattern;

  // Xvfb picks a free display number itself and writes it to the pipe.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    error = "no pipe";
    return;
  }
  // For 1280 by 800 this gives 1280x800x24, the last number being the colour depth.
  const std::string screen = std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24";
  xvfb_pid = SpawnLogged({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                 "-noreset"},
                log_folder + "/xvfb.log", pipe_fds[1]);
  // With the parent's copy of the write end closed, read reports the end of the pipe if Xvfb exits
  // early, instead of poll waiting out its 20 seconds.
  close(pipe_fds[1]);
  std::string number;
  pollfd wait_for = {pipe_fds[0], POLLIN, 0};
  // The number may arrive in pieces; reading on to the newline keeps the 1 of 12 from being taken
  // as the whole number.
  while (number.find('\n') == std::string::npos && poll(&wait_for, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t got = read(pipe_fds[0], buffer, sizeof(buffer));
    if (got <= 0) break;
    number.append(buffer, (size_t)got);
  }
  close(pipe_fds[0]);
  if (number.empty() || number[0] < '0' || number[0] > '9') {
    error = "Xvfb did not start: " + ReadAll(log_folder + "/xvfb.log");
    return;
  }
  name = ":" + number.substr(0, number.find('\n'));
  // Set before openbox is spawned, which finds its display through the inherited variable.
  setenv("DISPLAY", name.c_str(), 1);
  display = XOpenDisplay(name.c_str());
  if (!display) {
    error = "cannot open the private display " + name;
    return;
  }

  if (!window_manager) {
    ready = true;
    return;
  }
  manager_pid = SpawnLogged({"openbox", "--sm-disable"}, log_folder + "/openbox.log", -1);
  // A running process is not enough: until the announcement is there, WaitForClient would search
  // the root's children as if there were no manager.
  if (!WaitUntil([&] { return ManagerAnnounced(display); }, 20000)) {
    error = "openbox did not start: " + ReadAll(log_folder + "/openbox.log");
    return;
  }
  ready = true;
}

PrivateDisplay::~PrivateDisplay() {
  // The connection and the manager both depend on the server, so Xvfb is stopped last.
  if (display) XCloseDisplay(display);
  StopChild(&manager_pid);
  StopChild(&xvfb_pid);
  if (had_display)
    setenv("DISPLAY", old_display.c_str(), 1);
  else
    unsetenv("DISPLAY");
  if (!log_folder.empty() && system(("rm -rf " + Quote(log_folder)).c_str()) != 0) {
    fprintf(stderr, "could not remove %s\n", log_folder.c_str());
  }
}

Window WaitForClient(Display* display, const std::string& prefix, int timeout_ms) {
  // Without a window manager the program's windows are children of the root.
  if (!ManagerAnnounced(display)) return FindTopLevel(display, prefix, true, timeout_ms, 0);
  Window found = 0;
  WaitUntil(
      [&] {
        // A manager that draws frames puts the program's window inside one, so it is no longer a
        // direct child of the root; the client list names the window itself.
        for (Window w : ClientList(display)) {
          char* title = nullptr;
          XWindowAttributes attributes;
          if (XFetchName(display, w, &title) && title) {
            if (!strncmp(title, prefix.c_str(), prefix.size()) && XGetWindowAttributes(display, w, &attributes) &&
                attributes.map_state == IsViewable)
              found = w;
            XFree(title);
          }
          if (found) return true;
        }
        return false;
      },
      timeout_ms);
  return found;
}

ScreenRect ClientRectOf(Display* display, Window window) {
  ScreenRect rect;
  XWindowAttributes attributes;
  // A window that cannot be queried gives the default rectangle, at -1, -1 with size 0 x 0.
  if (!XGetWindowAttributes(display, window, &attributes)) return rect;
  Window child;
  // The attributes hold a position relative to the parent, which may be the frame. With a frame at
  // y 50 and the window 20 below its top, they say 20 while this gives 70.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rect.x, &rect.y, &child);
  rect.width = attributes.width;
  rect.height = attributes.height;
  return rect;
}

void RequestMaximised(Display* display, Window window, bool maximised) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = maximised ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
  // Both directions go in one message, so the manager handles them as a single change.
  event.xclient.data.l[1] = (long)XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  event.xclient.data.l[2] = (long)XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  event.xclient.data.l[3] = 1;  // asked for by an application, as a task bar does
  // The request goes to the root with these masks because that is where a window manager listens.
  // It is only a request: the state changes later, so poll IsMaximised for the result.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

bool IsMaximised(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool vertical = false, horizontal = false;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &items, &after, &data) == Success &&
      data && format == 32) {
    const Atom vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    // The list can hold other states too and has no fixed order, so the whole of it is searched;
    // one direction alone does not count as maximised.
    for (unsigned long i = 0; i < items; i++) {
      vertical = vertical || ((Atom*)data)[i] == vert;
      horizontal = horizontal || ((Atom*)data)[i] == horz;
    }
  }
  if (data) XFree(data);
  return vertical && horizontal;
}

void MinimumSizeHint(Display* display, Window window, int* width, int* height) {
  *width = 0;
  *height = 0;
  XSizeHints hints = {};
  long supplied = 0;
  // The flag tells whether the window set a minimum at all; without it the fields mean nothing and
  // the zeros stand.
  if (XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & PMinSize)) {
    *width = hints.min_width;
    *height = hints.min_height;
  }
}
