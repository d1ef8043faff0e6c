// A list parameter shown as a closed image that opens an image list of its entries below or
// above it; a press on an entry picks it.
#pragma once

#include "IControl.h"

// The open list: one image of all entries, in columns; a press writes the parent's value.
class IDropDownChild : public IControl {
 public:
  IDropDownChild(IPlugBase* plug, double* parentValue, int x, int y, const IBitmap* list, int columns)
      : IControl(plug, IRECT(x, y, x + list->W, y + list->H)),
        mList(*list),
        mParentValue(parentValue),
        mColumns(columns > 0 ? columns : 1) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override;

 private:
  IBitmap mList;
  double* mParentValue;
  int mColumns;
};

class IDropDown : public IControl {
 public:
  // placement: 0 below from the left edge, 1 below from the right edge, 2 and 3 the same above,
  // any other value centred below.
  IDropDown(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* closed, const IBitmap* list, int columns,
            int placement);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseWheel(int, int, IMouseMod*, int) override {}
  bool Draw(IGraphics* graphics) override;
  // A value from the plug-in is no choice of the list: it is not sent back.
  void SetValueFromPlug(double value) override {
    IControl::SetValueFromPlug(value);
    mLastDrawValue = mValue;
  }

  bool IsOpen() const { return mOpen; }
  IDropDownChild* Child() { return mChild; }
  // Where the list opens, by placement.
  void ListPosition(int* x, int* y) const;

 private:
  IBitmap mClosed;
  IBitmap mList;
  int mColumns;
  int mPlacement;
  IDropDownChild* mChild = nullptr;  // owned by the editor once made
  double mLastDrawValue = 0.0;
  bool mOpen = false;
  bool mChildMade = false;
};
