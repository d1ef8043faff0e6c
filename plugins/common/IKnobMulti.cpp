// The frame-strip knob with its value text.
#include "IKnobMulti.h"

#include "IGraphics.h"
#include "IKnobRotVal.h"

// Shows a parameter as one image out of a horizontal strip, with its value text along the bottom
// of the control. The value selects a frame number, which Draw turns into a source offset within
// the strip.
IKnobMulti::IKnobMulti(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* bitmap, const IText* text,
                       int textOffset, int width, double gearing, int direction)
    : IKnobControl(plug, KnobRect(x, y, bitmap, width, text->mSize, textOffset), paramIdx, direction, gearing),
      mText(*text),
      mBitmap(*bitmap),
      mX(x),
      mY(y),
      mTextOffset(textOffset) {}

int IKnobMulti::Frame() const {
  int frames = mBitmap.N > 0 ? mBitmap.N : 1;
  // Six frames and a value of 0.4 give 1 + 2 = frame 3; the clamp below covers values outside
  // 0..1.
  int frame = 1 + IRoundHalfAway((frames - 1) * mValue);
  return frame < 1 ? 1 : frame > frames ? frames : frame;
}

bool IKnobMulti::Draw(IGraphics* graphics) {
  DrawValueText(graphics, GetParam(), true, &mText, IRECT(mRECT.L, mRECT.B - mText.mSize, mRECT.R, mRECT.B));
  float fw = (float)mBitmap.W / (float)(mBitmap.N > 0 ? mBitmap.N : 1);
  IRECT r(IRoundF((float)mX - fw / 2.0f), mRECT.T, IRoundF((float)mX + fw / 2.0f), mRECT.B - mTextOffset - mText.mSize);
  // A 240-pixel strip of 6 frames has frames 40 wide, so frame 3 starts at 80.
  int srcX = IRoundF(fw * (float)(Frame() - 1));
  return graphics->DrawBitmap(&mBitmap, &r, srcX, 0, &mBlend);
}
