// The slider controls of Caskoro's mix levels.
#include "ISlider.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "IGraphics.h"
#include "IKnobRotVal.h"
#include "IPlugBase.h"

namespace {

// The track is centred across rect and starts at its top edge: length runs along the direction of
// travel, the size of one handle frame across it. A handle image with N frames stacked vertically
// has a frame height of H / N; an N of 0 or less counts as one frame, which avoids a division by
// zero.
IRECT TrackFor(const IRECT& rect, const IBitmap* handle, int length, bool vertical) {
  int hw = handle->W, hh = handle->H / (handle->N > 0 ? handle->N : 1);
  float cx = (float)(rect.L + rect.R) * 0.5f;
  if (vertical) return IRECT(IRoundF(cx - (float)hw * 0.5f), rect.T, IRoundF(cx + (float)hw * 0.5f), rect.T + length);
  return IRECT(IRoundF(cx - (float)(length / 2)), rect.T, IRoundF(cx + (float)(length / 2)), rect.T + hh);
}

}  // namespace

ISliderImg::ISliderImg(IPlugBase* plug, int paramIdx, const IRECT& rect, const IBitmap* handle, const IText* text,
                       int trackLength, bool horizontal, float alpha)
    : IControl(plug, rect, paramIdx),
      mText(*text),
      mHandle(*handle),
      mLength(abs(trackLength)),
      mVertical(!horizontal),
      mReversed(trackLength < 0),
      mAlpha(alpha) {
  int hh = mHandle.H / (mHandle.N > 0 ? mHandle.N : 1);
  // The travel is the track length less the handle's own size, so the handle stays inside the
  // track at both ends: a 120 pixel track with a 20 pixel handle leaves 100 pixels.
  mSpan = mVertical ? mLength - hh : mLength - mHandle.W;
  mTrack = TrackFor(rect, &mHandle, mLength, mVertical);
}

void ISliderImg::SetValueFromPosition(int x, int y) {
  int hh = mHandle.H / (mHandle.N > 0 ? mHandle.N : 1);
  // A handle as long as its track leaves no travel; dividing by 1 instead of 0 keeps the value
  // finite.
  double span = mSpan != 0 ? (double)mSpan : 1.0;
  double v;
  if (mVertical) {
    // Taking off half a handle puts the handle's centre, not its edge, under the pointer. Screen y
    // grows downwards, so the result is flipped unless the slider is reversed: with a travel of
    // 100 and a 20 pixel handle, 35 pixels below the top gives 0.25, which becomes 0.75.
    v = ((double)(y - mTrack.T) - hh * 0.5) / span;
    if (!mReversed) v = 1.0 - v;
  } else {
    v = ((double)(x - mTrack.L) - mHandle.W * 0.5) / span;
  }
  mValue = v;
  SetDirty(true);
}

void ISliderImg::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (mod && mod->R) {
    IControl::OnMouseDown(x, y, mod);
    return;
  }
  // A drag has to begin on the track; once begun, it goes on following the pointer outside it.
  if (!mTrack.Contains(x, y)) return;
  mHovered = false;
  mDragging = true;
  SetValueFromPosition(x, y);
}

void ISliderImg::OnMouseDrag(int x, int y, int dx, int dy, IMouseMod* mod) {
  (void)dx, (void)dy, (void)mod;
  if (mDragging) SetValueFromPosition(x, y);
}

void ISliderImg::OnMouseUp(int x, int y, IMouseMod* mod) {
  (void)x, (void)y, (void)mod;
  mDragging = false;
}

void ISliderImg::OnMouseOver(int x, int y, IMouseMod* mod) {
  (void)x, (void)y, (void)mod;
  // Repeated moves over the control stop here, so only entering it causes a redraw.
  if (mHovered) return;
  mHovered = true;
  // False asks for a redraw without sending a value to the plug-in.
  SetDirty(false);
}

void ISliderImg::OnMouseOut() {
  mHovered = false;
  SetDirty(false);
}

// The inverse of SetValueFromPosition, but taken from the parameter where there is one, so the
// handle also follows changes that did not come from the mouse.
IRECT ISliderImg::HandleRect() {
  int hh = mHandle.H / (mHandle.N > 0 ? mHandle.N : 1);
  IParam* param = GetParam();
  float c = param ? (float)param->GetNormalized() : (float)mValue;
  if (mReversed) c = 1.0f - c;
  if (mVertical) {
    int y = IRoundF((float)mSpan * (1.0f - c) + (float)mTrack.T);
    return IRECT(mTrack.L, y, mTrack.R, y + hh);
  }
  float x = (float)mSpan * c + (float)mTrack.L;
  return IRECT(IRoundF(x), mTrack.T, IRoundF(x + (float)mHandle.W), mRECT.B);
}

bool ISliderImg::Draw(IGraphics* graphics) {
  DrawValueText(graphics, GetParam(), true, &mText, IRECT(mRECT.L, mRECT.B - mText.mSize, mRECT.R, mRECT.B));
  IRECT handle = HandleRect();
  IChannelBlend dim(IChannelBlend::kBlendNone, 1.0f - mAlpha);
  // Without mouse-over reports mHovered could never become true, so the handle is then drawn with
  // the normal blend instead of staying dimmed.
  const IChannelBlend* blend = graphics->HandlesMouseOver() && !mHovered ? &dim : &mBlend;
  return graphics->DrawBitmap(&mHandle, &handle, 1, blend);
}

ISlider::ISlider(IPlugBase* plug, int paramIdx, const IRECT& rect, const IBitmap* handle, const IText* text,
                 const IColor* fill, int trackLength, int barWidth, bool horizontal, int barOffset, bool bipolar,
                 float alpha)
    : ISliderImg(plug, paramIdx, rect, handle, text, trackLength, horizontal, alpha),
      mFill(*fill),
      mBarWidth(barWidth),
      mBarOffset(barOffset),
      mBipolar(bipolar) {}

bool ISlider::BarRect(IRECT* bar) const {
  int hh = mHandle.H / (mHandle.N > 0 ? mHandle.N : 1);
  int hh2 = hh / 2, hw2 = mHandle.W / 2, bw2 = mBarWidth / 2;
  double v = mValue, span = (double)mSpan;
  if (mVertical) {
    double cx = (mTrack.L + mTrack.R) * 0.5;
    // No bar while its top edge would lie at or below its bottom edge. With a travel of 100, a 20
    // pixel handle and an offset of 12, value 0 fails (98 > 100), while 0.5 passes and fills from
    // 60 to 108 below the track's top.
    if (!(span - mBarOffset + hh2 > span * (1.0 - v))) return false;
    *bar = IRECT(IRoundHalfAway(cx - bw2), IRoundHalfAway(span * (1.0 - v) + mTrack.T + hh2), IRoundHalfAway(cx + bw2),
                 mTrack.T + mSpan + hh - mBarOffset);
    return true;
  }
  float cy = (float)(mTrack.T + mTrack.B) * 0.5f;
  // A bipolar bar joins the middle of the travel to the handle's centre, whichever side that is
  // on; at exactly 0.5 it has no width but still counts as drawn.
  if (mBipolar) {
    *bar = IRECT(IRoundHalfAway(span * std::min(v, 0.5) + mTrack.L + hw2), IRoundF(cy - (float)bw2),
                 IRoundHalfAway(span * std::max(v, 0.5) + mTrack.L + hw2), IRoundF(cy + (float)bw2));
    return true;
  }
  if (!(span * v + hw2 > mBarOffset)) return false;
  *bar = IRECT(mTrack.L + mBarOffset, IRoundF(cy - (float)bw2), IRoundHalfAway(mTrack.L + span * v + hw2),
               IRoundF(cy + (float)bw2));
  return true;
}

bool ISlider::Draw(IGraphics* graphics) {
  IRECT bar;
  // The bar goes first so that the handle and the value text lie on top of it.
  if (BarRect(&bar)) graphics->FillIRect(&mFill, &bar);
  return ISliderImg::Draw(graphics);
}
