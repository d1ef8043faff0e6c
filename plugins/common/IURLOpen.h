// An invisible area that opens the plug-in's web page with any mouse button.
#pragma once

#include "IControl.h"

// The maker's host for plug-in pages; the path is the effect name.
extern const char kPluginPagesHost[];
// Failure text when no browser could be started.
extern const char kOpenURLFailedText[];

class IURLOpen : public IControl {
 public:
  IURLOpen(IPlugBase* plug, const IRECT& rect) : IControl(plug, rect) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override {
    (void)graphics;
    return true;
  }
  // The page address of an effect, at most size bytes.
  static void PageAddress(const char* effectName, char* url, int size);
};
