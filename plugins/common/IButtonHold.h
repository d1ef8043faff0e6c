// A momentary button: the parameter is 1 while the button is held and 0 after release.
#pragma once

#include "IControl.h"

class IButtonHold : public IControl {
 public:
  IButtonHold(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* bitmap)
      : IControl(plug, IRECT(x, y, x + bitmap->W, y + bitmap->H / (bitmap->N > 0 ? bitmap->N : 1)), paramIdx),
        mBitmap(*bitmap) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseWheel(int, int, IMouseMod*, int) override {}
  bool Draw(IGraphics* graphics) override;

 private:
  IBitmap mBitmap;
};
