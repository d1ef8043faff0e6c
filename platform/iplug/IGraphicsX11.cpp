// The editor's X11 backend. Every Xlib call runs between Trap and Untrap: errors are counted,
// never fatal, and the host's own error handler is put back afterwards.
#include "IGraphicsX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "Lice.h"

namespace {

int gXErrors = 0;

int CountXError(Display*, XErrorEvent* event) {
  ++gXErrors;
  fprintf(stderr, "editor: X error %d (request %d) ignored\n", event->error_code, event->request_code);
  return 0;
}

// Double clicks: a second press of the same button within this time and this many pixels of the
// first in each direction (a press after a drag, further down the same slider, is a new press).
const Time kDoubleClickMs = 400;
const int kDoubleClickSlop = 4;

// Keys are selected only while a text entry is open: X hands every other key on to the host's
// window, whose shortcuts then see it. The entry hands on what it does not use itself.
const long kViewEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                         LeaveWindowMask | StructureNotifyMask;

}  // namespace

struct IGraphicsX11::X11State {
  Display* display = nullptr;
  XErrorHandler previousHandler = nullptr;
  GC gc = nullptr;
  XImage* image = nullptr;
  std::vector<uint32_t> pixels;
  int depth = 24;
  Time lastPressTime = 0;
  unsigned lastPressButton = 0;
  const IControl* lastPressControl = nullptr;  // compared only, never followed
  int lastPressX = 0, lastPressY = 0;
  bool buttonDown = false;
  bool keysTaken = false;  // key presses selected and the focus borrowed for a text entry
  Window focusBefore = 0;  // the focus to give back, and its revert mode
  int revertBefore = RevertToParent;
  Atom wmDelete = 0;
  Window parent = 0;  // the host's window, where keys the entry does not use go on to

  void Trap() { previousHandler = XSetErrorHandler(CountXError); }
  void Untrap() {
    if (display) XSync(display, False);
    XSetErrorHandler(previousHandler);
  }
};

IGraphicsX11::IGraphicsX11(IPlugBase* plug, int width, int height, int fps)
    : IGraphics(plug, width, height, fps), mX(new X11State) {}

IGraphicsX11::~IGraphicsX11() {
  CloseWindow();
  delete mX;
}

bool IGraphicsX11::OpenWindow(void* parent) {
  CloseWindow();
  BindToCallingThread();
  Window parentWindow = (Window)(uintptr_t)parent;
  if (!parentWindow) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "editor: cannot open the X display\n");
    return false;
  }
  mX->display = display;
  mX->Trap();
  int errorsBefore = gXErrors;
  XWindowAttributes parentAttributes;
  if (!XGetWindowAttributes(display, parentWindow, &parentAttributes)) {
    mX->Untrap();
    XCloseDisplay(display);
    mX->display = nullptr;
    fprintf(stderr, "editor: the host's parent window %lu does not exist\n", (unsigned long)parentWindow);
    return false;
  }
  XSetWindowAttributes attributes;
  memset(&attributes, 0, sizeof(attributes));
  attributes.event_mask = kViewEvents;
  attributes.background_pixel = 0;
  attributes.border_pixel = 0;
  attributes.colormap = parentAttributes.colormap;
  mWindow = XCreateWindow(display, parentWindow, 0, 0, (unsigned)mWidth, (unsigned)mHeight, 0,
                          parentAttributes.depth, InputOutput, parentAttributes.visual,
                          CWEventMask | CWBackPixel | CWBorderPixel | CWColormap, &attributes);
  mX->parent = parentWindow;
  mX->depth = parentAttributes.depth;
  mX->gc = XCreateGC(display, mWindow, 0, nullptr);
  mX->pixels.assign((size_t)mWidth * mHeight, 0);
  mX->image = XCreateImage(display, parentAttributes.visual, (unsigned)parentAttributes.depth, ZPixmap, 0,
                           (char*)mX->pixels.data(), (unsigned)mWidth, (unsigned)mHeight, 32, mWidth * 4);
  XMapWindow(display, mWindow);
  mX->Untrap();
  if (gXErrors != errorsBefore || !mX->image) {
    CloseWindow();
    return false;
  }
  mWindowOpen = true;
  DrawScreen(true);
  ShowDirtyBitmap();
  mDirtyRect = IRECT();
  return true;
}

void IGraphicsX11::CloseWindow() {
  mWindowOpen = false;
  if (!mX->display) return;
  mX->Trap();
  if (mX->image) {
    mX->image->data = nullptr;  // the pixels belong to the vector
    XDestroyImage(mX->image);
    mX->image = nullptr;
  }
  if (mX->gc) XFreeGC(mX->display, mX->gc);
  mX->gc = nullptr;
  if (mWindow) {
    GiveKeysBack();
    XDestroyWindow(mX->display, mWindow);
  }
  mWindow = 0;
  mX->Untrap();
  XCloseDisplay(mX->display);
  mX->display = nullptr;
  ReleaseMouseCapture();
  mMouseOver = -1;
}

void IGraphicsX11::OnIdle() {
  if (!mX->display || !mWindow) return;
  mX->Trap();
  bool expose = false;
  while (XPending(mX->display)) {
    XEvent event;
    XNextEvent(mX->display, &event);
    if (event.xany.window != mWindow) continue;
    switch (event.type) {
      case Expose:
        expose = true;
        break;
      case ButtonPress: {
        XButtonEvent& b = event.xbutton;
        IMouseMod mod(b.button == Button1, b.button == Button3, (b.state & ShiftMask) != 0,
                      (b.state & ControlMask) != 0, (b.state & Mod1Mask) != 0);
        if (b.button == Button4 || b.button == Button5) {
          IMouseMod wheelMod(false, false, mod.S, mod.C, mod.A);
          OnMouseWheel(b.x, b.y, &wheelMod, b.button == Button4 ? 1 : -1);
          break;
        }
        if (b.button != Button1 && b.button != Button3) break;
        // A double click needs both presses on the same control: a list that closed on the first
        // press must not hand the second to the control under it.
        IControl* hit = GetControl(GetMouseControlIdx(b.x, b.y));
        bool dbl = b.button == mX->lastPressButton && b.time - mX->lastPressTime < kDoubleClickMs &&
                   hit == mX->lastPressControl && abs(b.x - mX->lastPressX) <= kDoubleClickSlop &&
                   abs(b.y - mX->lastPressY) <= kDoubleClickSlop;
        mX->lastPressTime = dbl ? 0 : b.time;
        mX->lastPressButton = b.button;
        mX->lastPressControl = hit;
        mX->lastPressX = b.x;
        mX->lastPressY = b.y;
        mX->buttonDown = true;
        if (dbl && b.button == Button1) {
          OnMouseDblClick(b.x, b.y, &mod);
        } else {
          OnMouseDown(b.x, b.y, &mod);
        }
        FollowTextEntry(true);
        break;
      }
      case ButtonRelease: {
        XButtonEvent& b = event.xbutton;
        if (b.button != Button1 && b.button != Button3) break;
        IMouseMod mod(b.button == Button1, b.button == Button3, (b.state & ShiftMask) != 0,
                      (b.state & ControlMask) != 0, (b.state & Mod1Mask) != 0);
        mX->buttonDown = false;
        OnMouseUp(b.x, b.y, &mod);
        break;
      }
      case MotionNotify: {
        XMotionEvent& m = event.xmotion;
        IMouseMod mod((m.state & Button1Mask) != 0, (m.state & Button3Mask) != 0, (m.state & ShiftMask) != 0,
                      (m.state & ControlMask) != 0, (m.state & Mod1Mask) != 0);
        if (mX->buttonDown) {
          OnMouseDrag(m.x, m.y, &mod);
        } else {
          OnMouseOver(m.x, m.y, &mod);
        }
        break;
      }
      case LeaveNotify: {
        // A window manager's click-to-focus grab sends a leave (and an enter at its end) just
        // before the press, with the pointer still inside: only a leave that takes the pointer
        // out ends the hover.
        const XCrossingEvent& c = event.xcrossing;
        const bool inside = c.x >= 0 && c.y >= 0 && c.x < mWidth && c.y < mHeight;
        if ((c.mode == NotifyNormal || !inside) && !mX->buttonDown) OnMouseOut();
        break;
      }
      case KeyPress: {
        char typed[8] = {0};
        KeySym sym = 0;
        int n = XLookupString(&event.xkey, typed, sizeof(typed) - 1, &sym, nullptr);
        typed[n > 0 ? n : 0] = 0;
        int key = sym == XK_Return || sym == XK_KP_Enter ? 13 : sym == XK_Escape ? 27 : sym == XK_BackSpace ? 8 : 0;
        // A key with Ctrl held types no text: it is the host's shortcut. The arrows, Home and
        // End stay, as they would move in a line of text.
        if (!OnKeyDown(key, typed) && !IsCursorKey(sym)) HandOnToHost(&event);
        break;
      }
      case KeyRelease:
        HandOnToHost(&event);  // the entry uses none: the host gets them as it would without it
        break;
      default:
        break;
    }
  }
  FollowTextEntry(false);
  mX->Untrap();
  ReapChildren();
  if (expose) mDirtyRect = IRECT(0, 0, mWidth, mHeight);
  if (DrawScreen() || expose) ShowDirtyBitmap();
  mDirtyRect = IRECT();
}

void IGraphicsX11::FollowTextEntry(bool pressed) {
  const bool entry = GetTextEntry() != nullptr;
  if (entry && !mX->keysTaken) {
    XGetInputFocus(mX->display, &mX->focusBefore, &mX->revertBefore);
    XSelectInput(mX->display, mWindow, kViewEvents | KeyPressMask | KeyReleaseMask);
    mX->keysTaken = true;
  } else if (!entry) {
    GiveKeysBack();
  }
  // Also after a press that made a window manager focus the editor's top level.
  if (entry && pressed) XSetInputFocus(mX->display, mWindow, RevertToParent, CurrentTime);
}

void IGraphicsX11::GiveKeysBack() {
  if (!mX->keysTaken) return;
  mX->keysTaken = false;
  XSelectInput(mX->display, mWindow, kViewEvents);
  // Keys stop at the focus window on their way up: while the view keeps it, the host would see
  // none. A focus the window manager moved elsewhere meanwhile stays there.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(mX->display, &focus, &revert);
  if (focus == mWindow) XSetInputFocus(mX->display, mX->focusBefore, mX->revertBefore, CurrentTime);
}

void IGraphicsX11::HandOnToHost(XEvent* event) {
  // Sent to the client that made the window; GTK takes a sent key as a typed one.
  event->xkey.window = mX->parent;
  event->xkey.subwindow = None;
  XSendEvent(mX->display, mX->parent, False, NoEventMask, event);
}

void IGraphicsX11::ShowDirtyBitmap() {
  if (!mX->display || !mWindow || !mX->image) return;
  IRECT r = GetDirtyRect();
  if (r.Empty()) r = IRECT(0, 0, mWidth, mHeight);
  // The kit's pixels are 0xAARRGGBB; a 24 or 32-bit TrueColor visual takes the same word.
  const LICE_pixel* src = GetDrawBitmap()->getBits();
  for (int y = r.T; y < r.B; ++y) {
    const LICE_pixel* row = src + (size_t)y * mWidth;
    uint32_t* out = mX->pixels.data() + (size_t)y * mWidth;
    for (int x = r.L; x < r.R; ++x) out[x] = row[x] | 0xFF000000u;
  }
  mX->Trap();
  XPutImage(mX->display, mWindow, mX->gc, mX->image, r.L, r.T, r.L, r.T, (unsigned)r.W(), (unsigned)r.H());
  XFlush(mX->display);
  mX->Untrap();
}
