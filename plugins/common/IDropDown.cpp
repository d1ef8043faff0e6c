// The drop-down list control and its open list.
#include "IDropDown.h"

#include <math.h>

#include "IGraphics.h"

// Lets the user pick a parameter value from an image list that opens beside a closed image. The
// list is created on the first press and afterwards only shown or hidden. It writes a pick
// straight into the parent's value through a pointer, so the parent must outlive it. The parent
// notices the change in its next Draw, by comparing with the value it last drew, and sends it to
// the plug-in there.
void IDropDownChild::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (mod && mod->L) {
    int count = mList.N > 0 ? mList.N : 1;
    float rows = ceilf((float)count / (float)mColumns);
    int column = (int)floorf((float)(x - mRECT.L) * (float)mColumns / (float)mList.W);
    if (column > mColumns - 1) column = mColumns - 1;
    if (column < 0) column = 0;
    int row = -1;
    for (int i = 0; i < count; ++i) {
      // Finds the first row whose bottom edge lies below the press: with 4 entries in one column
      // 80 pixels high, an offset of 45 passes 20 and 40 and stops at 60, so row 2. If no edge
      // qualifies, row stays -1 and nothing is picked.
      if ((float)(i + 1) * (float)mList.H * (1.0f / rows) > (float)(y - mRECT.T)) {
        row = i;
        break;
      }
    }
    if (row >= 0) {
      // Entries are numbered down each column and scaled to 0..1, so index 2 of 4 becomes 2/3; a
      // single entry gives 0 and avoids a zero divisor.
      float value = count > 1 ? ((float)column * rows + (float)row) / (float)(count - 1) : 0.0f;
      *mParentValue = value > 1.0f ? 0.0 : (double)value;
      SetDirty(true);
      Hide(true);
    }
  }
  SetDirty(true);
}

bool IDropDownChild::Draw(IGraphics* graphics) { return graphics->DrawBitmap(&mList, &mRECT, 0, 0, &mBlend); }

IDropDown::IDropDown(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* closed, const IBitmap* list,
                     int columns, int placement)
    : IControl(plug,
               IRECT(x, y - 1, x + closed->W, y + IRoundF((float)closed->H / (float)(closed->N > 0 ? closed->N : 1)) + 1),
               paramIdx),
      mClosed(*closed),
      mList(*list),
      mColumns(columns),
      mPlacement(placement) {}

void IDropDown::ListPosition(int* x, int* y) const {
  int lw = mList.W, lh = mList.H;
  // The control's rectangle is one pixel taller than the image at top and bottom, so the 1 taken
  // off or added makes the list touch the image itself.
  switch (mPlacement) {
    case 0: *x = mRECT.L, *y = mRECT.B - 1; break;
    case 1: *x = mRECT.R - lw, *y = mRECT.B - 1; break;
    case 2: *x = mRECT.L, *y = mRECT.T - lh + 1; break;
    case 3: *x = mRECT.R - lw, *y = mRECT.T - lh + 1; break;
    default: *x = mRECT.L + IRoundF((float)(mClosed.W - lw) * 0.5f), *y = mRECT.B - 1; break;
  }
}

bool IDropDown::Draw(IGraphics* graphics) {
  int n = mClosed.N > 0 ? mClosed.N : 1;
  if (mChild && mValue != mLastDrawValue) {
    // The list wrote a choice: it goes to the plug-in now.
    mRedraw = true;
    SetDirty(true);
    mChild->Hide(true);
    mOpen = false;
  }
  mLastDrawValue = mValue;
  // The inverse of the list's scaling: 2/3 with 4 frames gives 2, plus 1 for the 1-based frame 3.
  int frame = IRoundHalfAway((n - 1) * mValue) + 1;
  frame = frame < 1 ? 1 : frame > n ? n : frame;
  IRECT r(mRECT.L, mRECT.T + 1, mRECT.L + mClosed.W, mRECT.T + IRoundF((float)mClosed.H / (float)n));
  return graphics->DrawBitmap(&mClosed, &r, frame, &mBlend);
}

void IDropDown::OnMouseDown(int x, int y, IMouseMod* mod) {
  (void)x, (void)y;
  if (mod && mod->R) {
    if (!mDisablePrompt && mChild) {
      mChild->Hide(true);
      mOpen = false;
    }
  } else if (mOpen) {
    if (mChild) mChild->Hide(true);
    mOpen = false;
  } else {
    mOpen = true;
    if (!mChildMade && mGraphics) {
      int lx, ly;
      ListPosition(&lx, &ly);
      mChild = new IDropDownChild(mPlug, &mValue, lx, ly, &mList, mColumns);
      mGraphics->AttachControl(mChild);
      mChildMade = true;
    }
    if (mChild) mChild->Hide(false);
  }
  SetDirty(true);
}
