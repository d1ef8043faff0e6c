// Sliders: a handle image moving along a straight track with the value written under it
// (ISliderImg), and the same with a coloured bar up to the handle (ISlider).
#pragma once

#include "IControl.h"

class ISliderImg : public IControl {
 public:
  // trackLength < 0: reversed (a vertical slider then has 0 at the top).
  ISliderImg(IPlugBase* plug, int paramIdx, const IRECT& rect, const IBitmap* handle, const IText* text,
             int trackLength, bool horizontal, float alpha);

  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseDrag(int x, int y, int dx, int dy, IMouseMod* mod) override;
  void OnMouseOver(int x, int y, IMouseMod* mod) override;
  void OnMouseOut() override;
  bool Draw(IGraphics* graphics) override;

  // The value of a pointer position along the track, sent to the plug-in.
  void SetValueFromPosition(int x, int y);
  const IRECT& TrackRect() const { return mTrack; }
  int Span() const { return mSpan; }
  // Where the handle is drawn for the parameter's current value.
  IRECT HandleRect();

 protected:
  IText mText;
  IRECT mTrack;
  IBitmap mHandle;
  int mLength;
  int mSpan;
  bool mVertical;
  bool mHovered = false;
  bool mDragging = false;
  bool mReversed;
  float mAlpha;
};

class ISlider : public ISliderImg {
 public:
  ISlider(IPlugBase* plug, int paramIdx, const IRECT& rect, const IBitmap* handle, const IText* text,
          const IColor* fill, int trackLength, int barWidth, bool horizontal, int barOffset, bool bipolar, float alpha);
  bool Draw(IGraphics* graphics) override;
  // The bar for the control's value; false when none is drawn.
  bool BarRect(IRECT* bar) const;

 private:
  IColor mFill;
  int mBarWidth, mBarOffset;
  bool mBipolar;
};
