// A knob that turns its image around the centre and writes the value under it; a split image
// keeps its static half still and dims it while the mouse is over the knob.
#pragma once

#include "IControl.h"

class IKnobRotVal : public IKnobControl {
 public:
  // width 0: the width of one frame of the bitmap. steps 0 or 1: no snapping.
  IKnobRotVal(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* bitmap, const IText* text, int textOffset,
              int angleRange, double gearing, int width, int direction, float hoverAlpha, bool showLabel,
              int steps);

  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseOver(int x, int y, IMouseMod* mod) override;
  void OnMouseOut() override;
  bool Draw(IGraphics* graphics) override;

  bool IsHovered() const { return mHovered; }
  // What the last draw used: angle in radians and source shift.
  float LastAngle() const { return mLastAngle; }
  float LastShift() const { return mLastShift; }

 private:
  IText mText;
  IBitmap mBitmap;
  int mX, mY, mTextOffset, mAngleRange;
  short mStepsMinus1;
  float mHoverAlpha;
  bool mShowLabel;
  bool mHovered = false;
  IChannelBlend mLastBlend;
  float mLastAngle = 0.0f, mLastShift = 0.0f;
};

// The knob rect of both knob kinds: width 0 takes the frame width of the bitmap.
IRECT KnobRect(int x, int y, const IBitmap* bitmap, int width, int textSize, int textOffset);
// The parameter's display text at its value, with its label when asked; at least 96 bytes.
void KnobValueText(IParam* param, bool withLabel, char* text, int size);
// That text centred in `area` (the strip under a knob or slider); nothing when it is empty or the
// font has no size.
void DrawValueText(IGraphics* graphics, IParam* param, bool withLabel, IText* font, const IRECT& area);
