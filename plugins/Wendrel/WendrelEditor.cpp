// Wendrel's editor layout.
#include "WendrelEditor.h"

#include "EditorGraphics.h"
#include "IButtonHold.h"
#include "IDropDown.h"
#include "IKnobMulti.h"
#include "IKnobRotVal.h"
#include "IMask.h"
#include "IRadioButtons.h"
#include "IURLOpen.h"

namespace {
// Builds the effect's editor window and draws the strip that shows where the LFO stands. The
// builder loads the images, then attaches controls that each get a parameter index and a position,
// most of them in pixels from the image's centre or corner. The strip control keeps only a pointer
// to the display record, so that record must stay alive as long as the editor does.
const int kWidth = 395, kHeight = 248;
}  // namespace

bool WendrelGraph::IsDirty() {
  // The flag is copied on each dirty query, and the answer is true even when hidden.
  mHide = !mDisplay->visible;
  return true;
}

int WendrelGraph::MarkerX(float value, float lo, float hi) {
  if (lo == hi) return 208;
  // Maps lo..hi onto 208..358: with a range of 0 to 1, a value of 0.5 gives 75 + 208 = 283.
  // Nothing is clamped, so a value outside the range lands outside that span. The equality test
  // above keeps the division from dividing by zero.
  return IRoundF((value - lo) * 150.0f / (hi - lo) + 208.0f);
}

bool WendrelGraph::Draw(IGraphics* graphics) {
  if (!mDisplay->visible) return true;
  // Each atomic is read once into a local, so the range test and the position use the same numbers
  // even if a block is processed meanwhile. Narrowing comes before the test, so doubles that round
  // to one float count as an empty range.
  float value = (float)mDisplay->value, lo = (float)mDisplay->lo, hi = (float)mDisplay->hi;
  if (lo == hi) {
    IColor red(255, 255, 0, 0);
    IRECT r(208, 213, 214, 215);
    return graphics->FillIRect(&red, &r);
  }
  int x = MarkerX(value, lo, hi);
  IColor white(150, 255, 255, 255);
  IRECT r(x, 213, x + 6, 215);
  return graphics->FillIRect(&white, &r);
}

IGraphics* MakeWendrelEditor(IPlugBase* plug, const LfoDisplay* display) {
  IGraphics* g = MakeEditorGraphics(plug, kWidth, kHeight);
  g->AttachBackground(100, "img/bg.png");

  IBitmap knob = LoadSplitKnob(g, 101, "img/knob.png");
  IBitmap wave = g->LoadIBitmap(102, "img/wave.png", 6);
  IBitmap filterType = g->LoadIBitmap(103, "img/flt_tp.png", 3);
  IBitmap targetClosed = g->LoadIBitmap(104, "img/lfo1_tg.png", 4);
  IBitmap targetList = g->LoadIBitmap(105, "img/lfo1_tg_.png", 4);
  IBitmap reset = g->LoadIBitmap(106, "img/reset.png", 1);
  IBitmap mask = g->LoadIBitmap(107, "img/mask.png", 1);

  IColor knobColor(200, 255, 255, 255);
  IText knobText(14, &knobColor, "Arial", IText::kStyleNormal, IText::kAlignNear);

  AttachVersionText(g, plug, IRECT(223, 7, 261, 25), IColor(55, 255, 255, 255), IText::kAlignFar);
  g->AttachControl(new IURLOpen(plug, IRECT(71, 7, 263, 54)));
  g->AttachControl(new IRadioButtons(plug, kWendrelFilterType, 100, 112, &filterType, false, 0.2f));
  // A width of 60 replaces the image's own, so the control spans x 22 to 82 and leaves room for
  // the value text.
  g->AttachControl(new IKnobRotVal(plug, kWendrelFilterFreq, 52, 174, &knob, &knobText, 2, 300, 4.0, 60, 0, 0.1f, true, 0));
  g->AttachControl(new IKnobRotVal(plug, kWendrelFilterBandwidth, 108, 174, &knob, &knobText, 2, 300, 4.0, 0, 0, 0.1f, true, 0));
  g->AttachControl(new IKnobRotVal(plug, kWendrelFilterMix, 164, 174, &knob, &knobText, 2, 300, 4.0, 0, 0, 0.1f, true, 0));
  g->AttachControl(new IDropDown(plug, kWendrelLfoTarget, 271, 113, &targetClosed, &targetList, 1, 0));
  g->AttachControl(new IButtonHold(plug, kWendrelLfoReset, 355, 87, &reset));
  g->AttachControl(new IKnobMulti(plug, kWendrelLfoWave, 231, 174, &wave, &knobText, 6, 60, 4.0, 0));
  g->AttachControl(new IKnobRotVal(plug, kWendrelLfoRate, 287, 174, &knob, &knobText, 2, 300, 4.0, 0, 0, 0.1f, true, 0));
  g->AttachControl(new IKnobRotVal(plug, kWendrelLfoDepth, 343, 174, &knob, &knobText, 2, 300, 4.0, 0, 0, 0.1f, true, 0));
  GRAPH* graph = new WendrelGraph(plug, IRECT(0, 211, 395, 217), display);
  g->AttachControl(graph);
  // This holds only until the first dirty query, which sets the hidden state from the display
  // record.
  graph->Hide(true);
  g->AttachControl(new IMask(plug, 0, 211, &mask));
  g->HandleMouseOver(true);
  return g;
}
