// The list a right click opens over a list parameter's control: rows of display texts, a scroll
// bar when they do not fit, the current value and the hovered item highlighted.
#pragma once

#include <vector>

#include "IControl.h"

class PromptPopup : public IPopupControl {
 public:
  // Null style or colours take the editor's popup defaults.
  PromptPopup(IGraphics* graphics, IPlugBase* plug, int x, int y, int minWidth, int columns, const IText* text,
              const IColor* background, const IColor* highlight);
  ~PromptPopup() override;
  // The kit's factory: the default look, as a right click asks for it.
  static IPopupControl* Create(IGraphics* graphics, IPlugBase* plug, int x, int y, int minWidth, int columns);

  void AddPopupItem(const char* text) override;
  void SetOwner(int paramIdx, IControl* owner) override;
  void ScrollBy(int pixels);
  void UpdateScrollThumb();

  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseDrag(int x, int y, int dx, int dy, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, int notches) override;
  void OnMouseOver(int x, int y, IMouseMod* mod) override;
  void OnMouseOut() override;
  bool Draw(IGraphics* graphics) override;

  // Read by tests and by the drawing.
  int ColumnWidth() const { return mColumnWidth; }
  int Hover() const { return mHover; }
  int Capacity() const { return mCapacity; }
  int FirstVisible() const { return mFirstVisible; }
  int ThumbOffset() const { return mThumbOffset; }
  int ThumbHeight() const { return mThumbHeight; }
  int Selected() const { return mSelected; }
  int RowHeight() const { return mRowHeight; }
  int Rows() const { return mRows; }
  int ItemCount() const { return mItemCount; }
  const char* Item(int i) const { return i >= 0 && i < mItemCount ? mItems[i] : ""; }

 private:
  enum { kItemBytes = 32 };
  int TotalRows() const;
  int Track() const { return mRECT.H() - mThumbHeight - 2; }
  bool InThumbColumn(int x, int y) const;
  // The visible item position at a point; -1 for none (the scroll bar's column, past the items).
  int ItemAt(int x, int y) const;
  void ComputeFirstVisible();

  int mColumnWidth;
  int mInset = 4;
  int mHover = -2;
  int mCapacity = 0;
  int mFirstVisible = 0;
  int mThumbOffset = 0;
  int mThumbHeight = 0;
  int mScrollBarWidth = 9;
  bool mLaidOut = false;
  bool mDragging = false;
  std::vector<char*> mItems;
  IText mText;
  IText mSelectedText;
  IColor mBackground;
  IColor mHighlight;
  IRECT mThumbRect;
  int mSelected = -1;
  int mRowHeight;
  int mItemCount = 0;
  int mRows = 5;
  int mColumns;
};
