// A strip of buttons for a list parameter, all in one image; the selected one is drawn over the
// background, the hovered one faintly.
#pragma once

#include "IControl.h"

class IRadioButtons : public IControl {
 public:
  // The bitmap's frame count is the number of buttons.
  IRadioButtons(IPlugBase* plug, int paramIdx, int x, int y, const IBitmap* bitmap, bool vertical, float hoverAlpha);
  ~IRadioButtons() override {}

  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseOver(int x, int y, IMouseMod* mod) override;
  void OnMouseOut() override;
  void OnMouseWheel(int, int, IMouseMod*, int) override {}
  bool Draw(IGraphics* graphics) override;

  int Hovered() const { return mHovered; }
  // Start and end of button k along the strip.
  void Segment(int k, int* start, int* end) const;
  // Start and end of the selected button as drawn.
  void SelectedSegment(int* start, int* end) const;
  // The button at a point of the strip.
  int SegmentAt(int x, int y) const;

 private:
  IBitmap mBitmap;
  bool mVertical;
  int mHovered = -1;
  float mHoverAlpha;
};
