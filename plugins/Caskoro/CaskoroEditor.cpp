// Caskoro's editor layout.
#include "CaskoroEditor.h"

#include "CaskoroDsp.h"
#include "EditorGraphics.h"
#include "IKnobRotVal.h"
#include "IRadioButtons.h"
#include "ISlider.h"
#include "IURLOpen.h"

namespace {
// Builds the editor window: it loads the bitmaps, places the knobs, buttons and sliders, each tied
// to its parameter by index, and returns the finished graphics object. One text control is also
// handed back to the plug-in, which changes its text later.
const int kWidth = 500, kHeight = 234;
}  // namespace

IGraphics* MakeCaskoroEditor(IPlugBase* plug, ITextControl** lineNotice) {
  IGraphics* g = MakeEditorGraphics(plug, kWidth, kHeight);
  g->AttachBackground(100, "img/bg.png");

  IBitmap rateKnob = LoadSplitKnob(g, 101, "img/knob.png");
  IBitmap smallKnob = LoadSplitKnob(g, 102, "img/knob2.png");
  IBitmap handle = g->LoadIBitmap(103, "img/slider.png", 1);
  IBitmap radio = g->LoadIBitmap(104, "img/radio.png", 5);

  IColor controlColor(230, 255, 255, 255);
  IText controlText(16, &controlColor, "Arial", IText::kStyleNormal, IText::kAlignNear);
  IColor fill(255, 66, 110, 200);

  AttachVersionText(g, plug, IRECT(112, 7, 150, 25), IColor(100, 0, 0, 0), IText::kAlignNear);
  g->AttachControl(new IURLOpen(plug, IRECT(175, 6, 367, 53)));
  g->AttachControl(new IKnobRotVal(plug, kCaskoroDelayRate, 85, 137, &rateKnob, &controlText, 13, 300, 4.0, 0, 0, 0.1f, true, 0));
  g->AttachControl(new IRadioButtons(plug, kCaskoroPingPong, 128, 94, &radio, true, 0.2f));
  g->AttachControl(new IKnobRotVal(plug, kCaskoroPanWidth, 262, 134, &smallKnob, &controlText, 13, 300, 4.0, 0, 0, 0.1f, true, 0));
  g->AttachControl(new IKnobRotVal(plug, kCaskoroFeedback, 336, 134, &smallKnob, &controlText, 13, 300, 4.0, 0, 0, 0.1f, true, 0));
  // Both sliders are 40 by 112 and stand 4 apart, so moving or resizing one means adjusting the
  // other.
  g->AttachControl(new ISlider(plug, kCaskoroDryMix, IRECT(387, 91, 427, 203), &handle, &controlText, &fill, 96, 3, false, 7, false, 0.0f));
  g->AttachControl(new ISlider(plug, kCaskoroWetMix, IRECT(431, 91, 471, 203), &handle, &controlText, &fill, 96, 2, false, 7, false, 0.0f));
  IColor noticeColor(255, 170, 30, 20);
  // The notice gets a strip 193 wide and 18 high, which is why the texts from LineNotice must stay
  // short.
  IText noticeText(11, &noticeColor, "Arial", IText::kStyleNormal, IText::kAlignNear);
  *lineNotice = new ITextControl(plug, IRECT(12, 32, 205, 50), &noticeText);
  // lineNotice must not be null, as it is written without a check. The plug-in keeps this pointer
  // for later updates and does not delete the control itself.
  g->AttachControl(*lineNotice);
  g->HandleMouseOver(true);
  return g;
}
