// The tests' file drag: the drag source program and the pointer's way from it to the target.
#include "FileDrag.h"

#include <stdio.h>
#include <stdlib.h>

#include "ShellSupport.h"

// Starts the drag source program and plays a drag from its window with xdotool. The program's
// output goes to a log in a scratch folder, and the steps are judged by counting lines in it:
// DragTo notes the counts, acts, then waits for them to grow. The constructor reports failure
// through ready and error, so callers check ready before DragTo, which needs the window's
// rectangle.
FileDragSource::FileDragSource(Display* display, const std::string& path) {
  char pattern[] = "/tmp/sonorel-drag-XXXXXX";
  if (!mkdtemp(pattern)) {
    error = "no scratch folder for the drag source";
    return;
  }
  folder = pattern;
  log = folder + "/source.log";
  pid = SpawnLogged({FILE_DRAG_SOURCE, path}, log, -1);
  if (pid <= 0 || !WaitForCount("ready", 0, 20000)) {
    error = "the drag source did not show its window: " + Log();
    return;
  }
  const Window window = WaitForClient(display, "file drag source", 10000);
  at = window ? ClientRectOf(display, window) : ScreenRect();
  ready = at.width > 0;
  if (!ready) error = "the drag source's window was not found";
}

// The program is stopped first, so it no longer writes its log while the folder is removed.
FileDragSource::~FileDragSource() {
  StopChild(&pid);
  if (!folder.empty() && system(("rm -rf " + Quote(folder)).c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
}

std::string FileDragSource::Log() const { return ReadAll(log); }

// The line ends on both sides make only whole lines match; the one put before the log lets its
// first line match too.
size_t FileDragSource::Count(const std::string& line) const { return Occurrences("\n" + Log(), "\n" + line + "\n"); }

bool FileDragSource::WaitForCount(const std::string& line, size_t before, int timeout_ms) {
  return WaitUntil([&] { return Count(line) > before; }, timeout_ms);
}

bool FileDragSource::DragTo(int x, int y) {
  error.clear();
  refused = false;
  // Counts taken before the press keep lines of an earlier drag from being read as answers to this
  // one.
  const size_t begun = Count("drag begun"), accepted = Count("drop accepted"), refusals = Count("drop refused"),
               failed = Count("drag failed"), ended = Count("drag ended");
  const int from_x = at.x + at.width / 2, from_y = at.y + at.height / 2;
  RunChecked("xdotool mousemove --sync " + std::to_string(from_x) + " " + std::to_string(from_y) + " mousedown 1");
  // GTK starts the drag once the pressed pointer has moved past its threshold.
  for (int step = 1; step <= 20 && Count("drag begun") == begun; step++) {
    // Two pixels a step, up to 40 to the right of the window's middle.
    RunChecked("xdotool mousemove --sync " + std::to_string(from_x + 2 * step) + " " + std::to_string(from_y));
    WaitForCount("drag begun", begun, 100);
  }
  bool taken = false, answered = false;
  if (Count("drag begun") == begun) {
    error = "the drag did not begin";
  } else {
    // The target answers each position the source sends; a move of one pixel sends another.
    for (int step = 0; step < 40 && !answered; step++) {
      RunChecked("xdotool mousemove --sync " + std::to_string(x + step % 2) + " " + std::to_string(y));
      answered = WaitUntil([&] { return Count("drop accepted") > accepted || Count("drop refused") > refusals; }, 100);
    }
    taken = Count("drop accepted") > accepted;
    if (!answered) error = "the window under the pointer did not answer the drag";
    else if (!taken) error = "the window under the pointer refused the drop";
  }
  // The button is released even when the drag never began, or it would stay pressed for whatever
  // follows.
  RunChecked("xdotool mouseup 1");
  // The end is waited for in either case, but an earlier error is kept because it names the step
  // that failed first.
  if (!WaitForCount("drag ended", ended, 10000) && error.empty()) error = "the drag did not end";
  // Silence from the target is not a refusal: an answer without an accept is needed, and the
  // source must have told both the failure and the end.
  refused = answered && !taken && Count("drag failed") > failed && Count("drag ended") > ended;
  return taken && error.empty();
}
