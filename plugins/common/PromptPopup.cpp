// The in-editor list popup of list parameters.
#include "PromptPopup.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "IGraphics.h"
#include "IPlugBase.h"

namespace {
// Lists a parameter's display texts in rows and columns and hands the picked one to the owning
// control. AddPopupItem grows the rect and settles the scroll-bar size, so the items come first
// and SetOwner after them, which selects the current value and scrolls to it. Scrolling changes
// only mThumbOffset, in pixels; the next Draw turns it into mFirstVisible, which hit testing then
// uses, so a press meets what was last drawn. A left press on an item sets the value and closes
// the popup, which deletes it.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

PromptPopup::PromptPopup(IGraphics* graphics, IPlugBase* plug, int x, int y, int minWidth, int columns,
                         const IText* text, const IColor* background, const IColor* highlight)
    : IPopupControl(plug, IRECT(x, y, std::max(x + 10, x + minWidth), y + 30)),
      mColumnWidth(minWidth),
      mText(text ? *text : graphics->mPromptPopupText),
      mSelectedText(mText),
      mBackground(background ? *background : graphics->mPromptPopupBackground),
      mHighlight(highlight ? *highlight : graphics->mPromptPopupHighlight),
      mColumns(columns > 0 ? columns : 1) {
  mSelectedText.mColor.A = std::min(mText.mColor.A + 55, 255);
  mRowHeight = mText.mSize + 6;
}

PromptPopup::~PromptPopup() {
  for (char* item : mItems) delete[] item;
}

IPopupControl* PromptPopup::Create(IGraphics* graphics, IPlugBase* plug, int x, int y, int minWidth, int columns) {
  return new PromptPopup(graphics, plug, x, y, minWidth, columns, nullptr, nullptr, nullptr);
}

int PromptPopup::TotalRows() const { return (mItemCount + mColumns - 1) / mColumns; }

void PromptPopup::AddPopupItem(const char* text) {
  char* item = new char[kItemBytes];
  strncpy(item, text ? text : "", kItemBytes - 1);
  // strncpy writes no terminator when the text has 31 bytes or more, so the last byte is set by
  // hand.
  item[kItemBytes - 1] = 0;
  mItems.push_back(item);

  int charWidth = std::max(mText.mSize - 8, 5);
  // The width is estimated per byte, not measured: at text size 14 a 10-byte item takes 10 * 6 + 8
  // + 20 = 88 pixels.
  mColumnWidth = std::max(mColumnWidth, (int)strlen(item) * charWidth + 2 * mInset + 20);
  ++mItemCount;
  // Longer lists show more rows, 5 at first and 9 from 40 items on.
  if (mItemCount == 10 || mItemCount == 20 || mItemCount == 30 || mItemCount == 40) ++mRows;
  mCapacity = mColumns * mRows;

  int height, extraWidth;
  if (mItemCount > mCapacity) {
    // Scrolls: the thumb shrinks from the full height at one screenful to 1.5 rows at four.
    height = mRowHeight * mRows;
    extraWidth = mScrollBarWidth + mInset + 2;
    double full = (double)mRowHeight * mRows, least = 1.5 * mRowHeight;
    if (mItemCount > 4 * mRows) {
      mThumbHeight = (int)least;
    } else {
      // With rows 20 high and 8 items in one column: full is 100, least 30, so -70 * 3 / 15 + 100
      // = 86.
      mThumbHeight = (int)((least - full) * (mItemCount - mRows) / (3.0 * mRows) + full);
    }
  } else {
    height = (int)(ceilf((float)mItemCount / (float)mColumns) * (float)mRowHeight);
    extraWidth = mInset;
  }
  mRECT = IRECT(mRECT.L, mRECT.T, mRECT.L + mColumns * mColumnWidth + extraWidth, mRECT.T + height);
  mTargetRECT = mRECT;
}

void PromptPopup::SetOwner(int paramIdx, IControl* owner) {
  IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  if (paramIdx >= 0 && param) mSelected = IRoundHalfAway(param->Value());
  UpdateScrollThumb();
  mOwner = owner;
  Hide(false);
}

void PromptPopup::UpdateScrollThumb() {
  if (mThumbHeight <= 0) return;
  int r = mSelected / mColumns + 1;
  int half = (int)ceil(mRows * 0.5);
  int total = TotalRows();
  // Puts the selected row near the middle. Of 12 rows with 6 visible, item 7 in one column gives r
  // 8 and half 3, so first is 5; the clamp keeps the last screenful full.
  int first = Clamp(r - half, 0, std::max(total - mRows, 0));
  int track = Track();
  // On a track of 28 pixels that is 28 * 5 / 6, rounded to 23; ComputeFirstVisible turns 23 back
  // into 6 * 23 / 28, rounded to 5.
  mThumbOffset = total > mRows ? IRoundF((float)(track * first) / (float)(total - mRows)) : 0;
}

void PromptPopup::ScrollBy(int pixels) {
  mThumbOffset = Clamp(mThumbOffset + pixels, 0, std::max(Track(), 0));
  SetDirty(false);
}

void PromptPopup::ComputeFirstVisible() {
  int total = TotalRows(), track = Track();
  if (mThumbHeight <= 0 || track <= 0) return;
  // A multiple of mColumns, so scrolling moves by whole rows and items keep their column.
  mFirstVisible = mColumns * IRoundF((float)(total - mRows) * (float)mThumbOffset / (float)track);
}

bool PromptPopup::InThumbColumn(int x, int y) const {
  return mThumbHeight > 0 && mLaidOut && x >= mThumbRect.L && x <= mThumbRect.R && y >= mRECT.T && y <= mRECT.B;
}

bool PromptPopup::Draw(IGraphics* graphics) {
  // The first draw fixes the bar's sides, because mRECT.R can move with each added item.
  if (!mLaidOut) {
    mLaidOut = true;
    mThumbRect.L = mRECT.R - mScrollBarWidth - 2;
    mThumbRect.R = mRECT.R - 1;
  }
  ComputeFirstVisible();
  graphics->FillRoundRect(&mBackground, &mRECT, nullptr, 4, true);

  IColor line = mHighlight;
  line.A = (int)(mHighlight.A * 0.6);
  for (int i = 1; i < mColumns; ++i) {
    float x = (float)(mRECT.L + mColumnWidth * i) + ((float)mInset * 0.5f - 0.5f);
    graphics->DrawLine(&line, x, (float)(mRECT.T + mInset), x, (float)(mRECT.B - mInset), nullptr, true);
  }

  auto box = [&](int p) {
    int row = p / mColumns, column = p % mColumns;
    return IRECT(mRECT.L + mInset + mColumnWidth * column, mRECT.T + mRowHeight * row + 1,
                 mRECT.L + mColumnWidth * (column + 1), mRECT.T + mRowHeight * (row + 1) - 1);
  };
  int selectedPos = mSelected - mFirstVisible;
  if (mSelected >= 0 && selectedPos >= 0 && selectedPos < mCapacity) {
    IRECT r = box(selectedPos);
    graphics->RoundRect(&mHighlight, &r, nullptr, 4, true);
    graphics->FillRoundRect(&mHighlight, &r, nullptr, 4, true);
  }
  // mHover is a position on screen, not an item index, so it is compared with selectedPos.
  if (mHover >= 0 && mHover < mCapacity && mHover != selectedPos) {
    IRECT r = box(mHover);
    graphics->FillRoundRect(&mHighlight, &r, nullptr, 4, true);
  }

  int last = std::min(mItemCount, mFirstVisible + mCapacity);
  for (int i = std::max(mFirstVisible, 0); i < last; ++i) {
    int p = i - mFirstVisible, row = p / mColumns, column = p % mColumns;
    IRECT r(mRECT.L + mColumnWidth * column + 2 * mInset, mRECT.T + mRowHeight * row + IRoundF((float)mInset * 0.75f),
            mRECT.L + mColumnWidth * (column + 1), mRECT.T + mRowHeight * (row + 1));
    graphics->DrawIText(i == mSelected ? &mSelectedText : &mText, mItems[i], &r);
  }

  if (mThumbHeight > 0) {
    IColor trackColor = mHighlight;
    trackColor.A = std::max(mHighlight.A - 20, 0);
    IRECT trackRect(mThumbRect.L - 1, mRECT.T, mThumbRect.R + 1, mRECT.B);
    graphics->RoundRect(&trackColor, &trackRect, nullptr, 4, true);
    mThumbRect.T = mRECT.T + mThumbOffset + 1;
    mThumbRect.B = mThumbRect.T + mThumbHeight;
    IColor thumb = mHighlight;
    // -1 means the mouse is in the popup but on no item, -2 that it has left.
    if (mHover == -1 && !mDragging) thumb.A = std::min(mHighlight.A + 20, 255);
    graphics->FillRoundRect(&thumb, &mThumbRect, nullptr, 3, true);
  }
  return true;
}

int PromptPopup::ItemAt(int x, int y) const {
  // On the thumb, or on the track above or below it: no item.
  if (InThumbColumn(x, y)) return -1;
  int row = (int)floorf((float)(y - mRECT.T) / (float)mRowHeight);
  int column = 0;
  if (mColumns > 1) {
    column = (int)floorf((float)(x - mRECT.L - IRoundF((float)mInset * 0.5f)) / (float)mColumnWidth);
    column = Clamp(column, 0, mColumns - 1);
  }
  // Limiting the row part to mCapacity makes a point below the rows fail the check that follows,
  // even in column 0.
  int p = std::min(row * mColumns, mCapacity) + column;
  return (p < 0 || p >= mCapacity || mFirstVisible + p >= mItemCount) ? -1 : p;
}

void PromptPopup::OnMouseOver(int x, int y, IMouseMod* mod) {
  (void)mod;
  int hover = ItemAt(x, y);
  if (hover != mHover) {
    mHover = hover;
    SetDirty(false);
  }
}

void PromptPopup::OnMouseOut() {
  mHover = -2;
  SetDirty(false);
}

void PromptPopup::OnMouseDown(int x, int y, IMouseMod* mod) {
  bool right = mod && mod->R;
  if (mThumbHeight > 0 && mLaidOut && mThumbRect.Contains(x, y)) {
    if (right) return;
    mDragging = true;
    SetDirty(false);
    return;
  }
  if (InThumbColumn(x, y)) {
    if (right) return;
    mDragging = true;
    // Centres the thumb on the press: ScrollBy adds to the old offset, which is subtracted here,
    // leaving y - top - half the thumb. The drag goes on from there.
    ScrollBy(y - mThumbOffset - mRECT.T - IRoundF((float)mThumbHeight * 0.5f));
    return;
  }
  // The item under the press, not the hovered one: a window manager's grab can end the hover
  // between the last move and the press.
  const int item = ItemAt(x, y);
  if (right || !(mod && mod->L) || item < 0) return;
  mSelected = mFirstVisible + item;
  IControl* owner = mOwner;
  // Points into this popup's own storage, so it has to be used before the close below.
  const char* text = Item(mSelected);
  if (owner) {
    int paramIdx = owner->ParamIdx();
    IParam* param = owner->GetParam();
    if (param) {
      mPlug->BeginInformHostOfParamChange(paramIdx);
      owner->SetValueFromUserInput(param->GetNormalized((double)mSelected));
      mPlug->EndInformHostOfParamChange(paramIdx);
    }
    owner->TextFromPopup(text, mSelected);
  }
  IGraphics* graphics = mGraphics;
  // Capture and hover index are let go while the popup still exists; the close comes last.
  graphics->ReleaseMouseCapture();
  graphics->SetMouseOverIndex(-1);
  graphics->ClosePromptPopup(true);  // deletes this popup: nothing of it is touched afterwards
}

void PromptPopup::OnMouseDrag(int x, int y, int dx, int dy, IMouseMod* mod) {
  (void)x, (void)y, (void)dx, (void)mod;
  if (!mDragging) return;
  mThumbOffset = Clamp(mThumbOffset + dy, 0, std::max(Track(), 0));
  SetDirty(false);
}

void PromptPopup::OnMouseUp(int x, int y, IMouseMod* mod) {
  (void)x, (void)y, (void)mod;
  if (mThumbHeight <= 0) return;
  mDragging = false;
  SetDirty(false);
}

void PromptPopup::OnMouseWheel(int x, int y, IMouseMod* mod, int notches) {
  (void)x, (void)y, (void)mod;
  if (mThumbHeight <= 0) return;
  // Notches count in thumb pixels, not rows: with 6 hidden rows on a track of 28, one notch is 3 *
  // 6 / 28, about 0.6 of a row, which the next draw rounds.
  mThumbOffset = Clamp(mThumbOffset - 3 * notches, 0, std::max(Track(), 0));
  SetDirty(false);
}
