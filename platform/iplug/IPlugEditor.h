// The seam between the plug-in kit and an editor: what the base and the VST 2 wrapper ask
// of the editor the plug-in attaches. The kit owns the attached editor and deletes it.
#pragma once

#include "Vst2.h"

class IPlugEditor {
 public:
  virtual ~IPlugEditor() {}

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Opens the editor window inside the host's parent window (an X11 window id on Linux), and
  // closes it; both called outside the instance lock, on the thread that idles the editor.
  virtual bool OpenWindow(void* parent) = 0;
  virtual void CloseWindow() = 0;
  // effEditOpen, under the instance lock before OpenWindow: the calling thread becomes the one
  // that touches the controls (see SetParameterFromPlug).
  virtual void BindToCallingThread() {}
  virtual bool WindowIsOpen() const = 0;
  // effEditIdle: events and repaints, called outside the instance lock.
  virtual void OnIdle() {}
  // The host's mouse-wheel request ('stCA' / 'Whee' with the wheel delta).
  virtual VstIntPtr OnHostWheel(float delta) {
    (void)delta;
    return 0;
  }
  // A value set by the host or the plug-in: the controls bound to paramIdx show it.
  virtual void SetParameterFromPlug(int paramIdx, double value, bool normalized) = 0;
  // After a program change or state restore: every parameter control shows its parameter.
  virtual void RefreshParamControls() = 0;
};
