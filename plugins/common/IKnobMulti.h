// A knob showing one frame of a strip of images (frames side by side), chosen by the value.
#pragma once

#include "IControl.h"

class IKnobMulti : public IKnobControl {
 public:
  IKnobMulti(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* bitmap, const IText* text, int textOffset,
             int width, double gearing, int direction);
  bool Draw(IGraphics* graphics) override;
  // The frame (1-based) the value shows.
  int Frame() const;

 private:
  IText mText;
  IBitmap mBitmap;
  int mX, mY, mTextOffset;
};
