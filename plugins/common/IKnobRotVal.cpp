// The rotating knob with its value text.
#include "IKnobRotVal.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "IGraphics.h"
#include "IPlugBase.h"

// Draws a knob by rotating its image to match the value, and supplies the layout and value text
// that the frame-strip knob also uses. The control's rectangle is computed once from the image's
// centre, and Draw works back from its bottom edge to place image and text. Hovering changes only
// the blend, while releasing the mouse may snap the value to a step.
IRECT KnobRect(int x, int y, const IBitmap* bitmap, int width, int textSize, int textOffset) {
  int h2 = IRoundF((float)bitmap->H * 0.5f);
  int hw = width ? width / 2 : IRoundF((float)bitmap->W / (float)(bitmap->N > 0 ? bitmap->N : 1) * 0.5f);
  // A negative offset adds no space below the image; Draw then moves the text up by that amount,
  // over the knob.
  int bottom = textOffset >= 0 ? y + h2 + textSize + textOffset : y + h2;
  return IRECT(x - hw, y - h2, x + hw, bottom);
}

void KnobValueText(IParam* param, bool withLabel, char* text, int size) {
  text[0] = 0;
  if (!param) return;
  char display[96];
  param->GetDisplayForHost(display);
  snprintf(text, (size_t)size, "%s%s", display, withLabel ? param->GetLabelForHost() : "");
}

void DrawValueText(IGraphics* graphics, IParam* param, bool withLabel, IText* font, const IRECT& area) {
  char text[160];
  KnobValueText(param, withLabel, text, sizeof(text));
  if (!text[0] || font->mSize <= 0) return;
  font->mAlign = IText::kAlignCenter;
  graphics->DrawIText(font, text, &area);
}

IKnobRotVal::IKnobRotVal(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* bitmap, const IText* text,
                         int textOffset, int angleRange, double gearing, int width, int direction, float hoverAlpha,
                         bool showLabel, int steps)
    : IKnobControl(plug, KnobRect(x, y, bitmap, width, text->mSize, textOffset), paramIdx, direction, gearing),
      mText(*text),
      mBitmap(*bitmap),
      mX(x),
      mY(y),
      mTextOffset(textOffset),
      mAngleRange(angleRange),
      mStepsMinus1((short)(steps - 1)),
      mHoverAlpha(hoverAlpha),
      mShowLabel(showLabel) {}

void IKnobRotVal::OnMouseUp(int x, int y, IMouseMod* mod) {
  (void)x, (void)y, (void)mod;
  // With 5 steps the divisor is 4, so 0.6 becomes floor(2.9) / 4 = 0.5. A step count of 0 or 1
  // leaves the value continuous.
  if (mStepsMinus1 > 0) mValue = floor((double)mStepsMinus1 * mValue + 0.5) / (double)mStepsMinus1;
  SetDirty(true);
}

void IKnobRotVal::OnMouseOver(int x, int y, IMouseMod* mod) {
  (void)x, (void)y, (void)mod;
  // Repeated mouse-over calls stop here, so only entering the knob asks for a redraw.
  if (mHovered) return;
  mHovered = true;
  SetDirty(false);
}

void IKnobRotVal::OnMouseOut() {
  mHovered = false;
  SetDirty(false);
}

bool IKnobRotVal::Draw(IGraphics* graphics) {
  bool split = mBitmap.mID < -1;
  mLastBlend = IChannelBlend(IChannelBlend::kBlendNone, 1.0f);
  // The sign of the hover setting picks the meaning: 0.1 gives a weight of 0.9, while -0.3 gives
  // 0.3.
  if (mHovered && split) mLastBlend.mWeight = mHoverAlpha > 0.0f ? 1.0f - mHoverAlpha : -mHoverAlpha;

  float scale = (float)(mAngleRange * M_PI / 360.0);
  float offset = (float)(-mAngleRange * M_PI / 360.0);
  // In radians, centred on zero: a range of 300 turns value 0 into -150 degrees, 0.5 into 0 and 1
  // into +150.
  float angle = scale * (float)(2.0 * mValue) + offset;
  // The shift is 0 at the middle value and reaches -1 at either end.
  float shift = -((float)fabs(mValue - 0.5) * 2.0f);
  mLastAngle = angle;
  mLastShift = shift;

  LICE_IBitmap* rotating = mBitmap.mData;
  if (split) {
    if (mHovered || mHoverAlpha > 0.0f) {
      IRECT r(IRoundF((float)mX - (float)mBitmap.W / 2.0f), mRECT.T, IRoundF((float)mX + (float)mBitmap.W / 2.0f),
              mRECT.B - mTextOffset - mText.mSize);
      graphics->DrawBitmap(&mBitmap, &r, 1, &mLastBlend);
    }
    // The hover weight applies to the still part only, so full weight is restored before the
    // rotating part is drawn.
    if (mHovered) mLastBlend.mWeight = 1.0f;
    rotating = graphics->FindSplitBitmap(mBitmap.mID);
  }
  graphics->DrawRotatedBitmap(rotating, mX, mY, angle, &mLastBlend, shift, shift);

  DrawValueText(graphics, GetParam(), mShowLabel, &mText,
                mTextOffset >= 0 ? IRECT(mRECT.L, mRECT.B - mText.mSize, mRECT.R, mRECT.B)
                                 : IRECT(mRECT.L, mRECT.B - mText.mSize + mTextOffset, mRECT.R, mRECT.B + mTextOffset));
  return true;
}
