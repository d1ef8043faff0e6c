// Wendrel's editor: images, text styles, version text, its controls and the LFO position display.
#pragma once

#include "GRAPH.h"
#include "IGraphics.h"
#include "WendrelDsp.h"

// The LFO position display: a marker along the strip under the knobs, shown while the LFO
// moves something; it reads what the processing leaves in the display record.
class WendrelGraph : public GRAPH {
 public:
  WendrelGraph(IPlugBase* plug, const IRECT& rect, const LfoDisplay* display) : GRAPH(plug, rect), mDisplay(display) {}
  // Follows the processing's visible flag before every refresh.
  bool IsDirty() override;
  bool Draw(IGraphics* graphics) override;
  // Left edge of the marker for a value; x of the red "no range" marker when lo equals hi.
  static int MarkerX(float value, float lo, float hi);

 private:
  const LfoDisplay* mDisplay;
};

// Builds the editor for the plug-in; the caller attaches it.
IGraphics* MakeWendrelEditor(IPlugBase* plug, const LfoDisplay* display);
