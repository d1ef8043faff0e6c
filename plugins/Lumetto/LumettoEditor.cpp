// Lumetto's editor layout.
#include "LumettoEditor.h"

#include "EditorGraphics.h"
#include "IKnobMulti.h"
#include "IKnobRotVal.h"
#include "IMask.h"
#include "IURLOpen.h"
#include "LumettoDsp.h"

namespace {
const int kWidth = 336, kHeight = 288;
}  // namespace

// Maps -1..1 onto the strip's 124 pixels, with the centre at 240: a value of 0.5 fills 240 to 271,
// and -0.5 fills 209 to 240. The left edge 178 and the top 110 are repeated in MakeLumettoEditor
// for the control's rectangle and the mask, so all of them have to move together.
bool LumettoGraph::BarRect(float value, IRECT* bar) const {
  int centre = 178 + mWidth / 2;
  int end = 178 + IRoundF((value + 1.0f) * (float)mWidth * 0.5f);
  if (value > 0.0f) {
    *bar = IRECT(centre, 110, end, 110 + mHeight);
  } else if (value < 0.0f) {
    *bar = IRECT(end, 110, centre, 110 + mHeight);
  } else {
    return false;
  }
  return true;
}

bool LumettoGraph::Draw(IGraphics* graphics) {
  IRECT bar;
  // The value is loaded once, so the side and the length of the bar come from the same reading
  // even if the audio thread stores a new one meanwhile.
  if (!BarRect(mValue->load(std::memory_order_relaxed), &bar)) return true;
  IColor grey(200, 200, 200, 200);
  return graphics->FillIRect(&grey, &bar);
}

IGraphics* MakeLumettoEditor(IPlugBase* plug, const std::atomic<float>* displayValue) {
  IGraphics* g = MakeEditorGraphics(plug, kWidth, kHeight);
  g->AttachBackground(100, "img/bg.png");

  IBitmap knob = LoadSplitKnob(g, 101, "img/knob.png");
  // Seven frames, one for each text of "OSC Wave".
  IBitmap wave = g->LoadIBitmap(102, "img/knob2.png", 7);
  IBitmap knob3 = LoadSplitKnob(g, 103, "img/knob3.png");
  IBitmap mask = g->LoadIBitmap(104, "img/mask.png", 1);

  IColor knobColor(180, 255, 255, 255);
  IText knobText(15, &knobColor, "Arial", IText::kStyleNormal, IText::kAlignNear);

  g->AttachControl(new LumettoGraph(plug, IRECT(178, 110, 302, 130), displayValue));
  // Controls are drawn in the order they are attached, so the mask has to follow the graph to lie
  // over its bar.
  g->AttachControl(new IMask(plug, 178, 110, &mask));
  AttachVersionText(g, plug, IRECT(213, 7, 251, 25), IColor(77, 0, 0, 0), IText::kAlignFar);
  g->AttachControl(new IURLOpen(plug, IRECT(61, 7, 253, 54)));
  // Gives the rotary knobs one common set of settings; only parameter, position and image differ.
  auto knobAt = [&](int param, int x, int y, IBitmap* bitmap) {
    g->AttachControl(new IKnobRotVal(plug, param, x, y, bitmap, &knobText, 9, 300, 4.0, 50, 0, 0.2f, true, 0));
  };
  knobAt(kLumettoOscRate, 60, 119, &knob);
  g->AttachControl(new IKnobMulti(plug, kLumettoOscWave, 132, 119, &wave, &knobText, 9, 60, 4.0, 0));
  knobAt(kLumettoStartPosition, 60, 219, &knob3);
  knobAt(kLumettoPanWidth, 132, 219, &knob3);
  knobAt(kLumettoPanOffset, 204, 219, &knob3);
  knobAt(kLumettoSidesVolAmplify, 276, 219, &knob);
  g->HandleMouseOver(true);
  return g;
}
