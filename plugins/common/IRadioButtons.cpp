// The radio-button strip.
#include "IRadioButtons.h"

#include <math.h>

#include "IGraphics.h"

IRadioButtons::IRadioButtons(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* bitmap, bool vertical,
                             float hoverAlpha)
    : IControl(plug, IRECT(x, y, x + bitmap->W, y + bitmap->H), paramIdx),
      mBitmap(*bitmap),
      mVertical(vertical),
      mHoverAlpha(hoverAlpha) {}

void IRadioButtons::Segment(int k, int* start, int* end) const {
  int n = mBitmap.N > 0 ? mBitmap.N : 1;
  float length = (float)(mVertical ? mBitmap.H : mBitmap.W);
  *start = (int)floorf(length * (float)k / (float)n);
  *end = *start + IRoundF(length / (float)n);
}

// A vertical strip places the unrounded value, a horizontal one snaps to a button first. With H
// 100, n 3 and value 1 this gives 67 to 100, where Segment(2) gives 66 to 99.
void IRadioButtons::SelectedSegment(int* start, int* end) const {
  int n = mBitmap.N > 0 ? mBitmap.N : 1;
  if (mVertical) {
    *start = IRoundHalfAway((n - 1) * mValue * mBitmap.H / n);
    *end = *start + IRoundF((float)mBitmap.H / (float)n);
  } else {
    Segment(IRoundHalfAway((n - 1) * mValue), start, end);
  }
}

bool IRadioButtons::Draw(IGraphics* graphics) {
  int n = mBitmap.N > 0 ? mBitmap.N : 1;
  int selected = IRoundHalfAway((n - 1) * mValue);
  int start, end;
  auto drawPart = [&](int s, int e, const IChannelBlend* blend) {
    if (mVertical) {
      IRECT r(mRECT.L, mRECT.T + s, mRECT.R, mRECT.T + e);
      graphics->DrawBitmap(&mBitmap, &r, 0, s, blend);
    } else {
      IRECT r(mRECT.L + s, mRECT.T, mRECT.L + e, mRECT.B);
      graphics->DrawBitmap(&mBitmap, &r, s, 0, blend);
    }
  };
  // Faint first, so the selected button is painted last; a hover on the selected button adds
  // nothing.
  if (mHovered >= 0 && mHovered != selected) {
    IChannelBlend faint(IChannelBlend::kBlendNone, mHoverAlpha);
    Segment(mHovered, &start, &end);
    drawPart(start, end, &faint);
  }
  SelectedSegment(&start, &end);
  drawPart(start, end, &mBlend);
  return true;
}

int IRadioButtons::SegmentAt(int x, int y) const {
  int n = mBitmap.N > 0 ? mBitmap.N : 1;
  int k = mVertical ? (int)floorf((float)(y - mRECT.T) * (float)n / (float)mBitmap.H)
                    : (int)floorf((float)(x - mRECT.L) * (float)n / (float)mBitmap.W);
  // The far edge belongs to the last button.
  return k < 0 ? 0 : k >= n ? n - 1 : k;
}

void IRadioButtons::OnMouseOver(int x, int y, IMouseMod* mod) {
  (void)mod;
  int h = SegmentAt(x, y);
  if (h != mHovered) {
    mHovered = h;
    SetDirty(false);
  }
}

void IRadioButtons::OnMouseOut() {
  mHovered = -1;
  SetDirty(false);
}

// The button under the press, whatever was hovered before: a window manager's click-to-focus grab
// ends the hover just before the press.
void IRadioButtons::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (!mod || mod->R) return;
  int n = mBitmap.N > 0 ? mBitmap.N : 1;
  // Inverse of the drawing: button 1 of 3 gives 0.5. A single button has no step to divide by and
  // stays at 0.
  mValue = n > 1 ? (double)SegmentAt(x, y) / (double)(n - 1) : 0.0;
  SetDirty(true);
}
