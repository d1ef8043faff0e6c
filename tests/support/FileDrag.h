// A file dragged onto a window with the pointer, as from a file manager: a drag source of the
// tests' own (file_drag_source, a small GTK program offering text/uri-list of one path), moved by
// xdotool through the X server's drag and drop protocol.
#pragma once

#include "PrivateDisplay.h"

struct FileDragSource {
  // Starts the source for `path` (absolute; it need not exist) on the current DISPLAY and waits
  // for its window.
  FileDragSource(Display* display, const std::string& path);
  ~FileDragSource();
  FileDragSource(const FileDragSource&) = delete;
  FileDragSource& operator=(const FileDragSource&) = delete;

  // Presses on the source's window, moves the pointer to the screen point and releases it there
  // once the window under it has answered; waits until the drag has ended. True when that window
  // took the drop (it said so while the pointer was over it); `error` tells the step that failed
  // otherwise.
  bool DragTo(int x, int y);
  std::string Log() const;

  bool ready = false;  // the source's window shows
  bool refused = false;  // after DragTo: the window under the point refused the drop and the drag failed
  std::string error;

 private:
  size_t Count(const std::string& line) const;
  // Waits until the source has told `line` more than `before` times.
  bool WaitForCount(const std::string& line, size_t before, int timeout_ms);

  pid_t pid = -1;
  std::string folder, log;
  ScreenRect at;  // the source's window
};
