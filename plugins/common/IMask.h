// A static overlay image, drawn over what lies under it.
#pragma once

#include "IControl.h"

class IMask : public IControl {
 public:
  IMask(IPlugBase* plug, int x, int y, const IBitmap* bitmap)
      : IControl(plug, IRECT(x, y, x + bitmap->W, y + bitmap->H / (bitmap->N > 0 ? bitmap->N : 1))),
        mBitmap(*bitmap) {}
  bool Draw(IGraphics* graphics) override;

 private:
  IBitmap mBitmap;
};
