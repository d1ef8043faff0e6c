// A plain X11 window standing in for a host's editor parent, for the GUI tests that open our
// effects' editors in it. Include it last: Xlib's macros (None, Bool, Status) clash with other names.
#pragma once

#include <X11/Xlib.h>

struct EditorParentWindow {
  // False without an X display.
  bool Open() {
    display = XOpenDisplay(nullptr);
    if (!display) return false;
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 600, 400, 0, 0, 0x202020);
    XMapWindow(display, parent);
    XSync(display, False);
    return true;
  }
  void Close() {
    if (!display) return;
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    display = nullptr;
  }
  // Windows the plug-in made in the parent; -1 when the parent cannot be read.
  int Children() {
    Window root, up, *children = nullptr;
    unsigned n = 0;
    XSync(display, False);
    if (!XQueryTree(display, parent, &root, &up, &children, &n)) return -1;
    if (children) XFree(children);
    return (int)n;
  }
  Display* display = nullptr;
  Window parent = 0;
};
