// The editor's X11 backend: a child window in the host's parent window, on its own connection.
#pragma once

#include "IGraphics.h"

class IGraphicsX11 : public IGraphics {
 public:
  IGraphicsX11(IPlugBase* plug, int width, int height, int fps = 0);
  ~IGraphicsX11() override;

  // parent is the X11 window id of the host's window (as a pointer-sized integer).
  bool OpenWindow(void* parent) override;
  void CloseWindow() override;
  // Reads the window's events and shows what changed.
  void OnIdle() override;

  unsigned long WindowId() const { return mWindow; }

 protected:
  void ShowDirtyBitmap() override;

 private:
  // A text entry borrows the keys and the focus while it is open; every other key goes on to the
  // host. `pressed` after a button press. Both run between Trap and Untrap.
  void FollowTextEntry(bool pressed);
  void GiveKeysBack();
  // A key the entry does not use goes on to the host's window, as if the view had never had it.
  void HandOnToHost(union _XEvent* event);

  struct X11State;
  X11State* mX;
  unsigned long mWindow = 0;
};
