// Lumetto's editor: images, text styles, version text, its controls and the pan display.
#pragma once

#include <atomic>

#include "GRAPH.h"
#include "IGraphics.h"

// The pan display: a bar from the strip's centre to the pan position of the last block.
class LumettoGraph : public GRAPH {
 public:
  LumettoGraph(IPlugBase* plug, const IRECT& rect, const std::atomic<float>* value)
      : GRAPH(plug, rect), mValue(value), mWidth(124), mHeight(20) {}
  bool Draw(IGraphics* graphics) override;
  // The bar for a pan value; false for exactly 0 (nothing drawn).
  bool BarRect(float value, IRECT* bar) const;

 private:
  const std::atomic<float>* mValue;  // the processing's display value, read without the lock
  int mWidth, mHeight;
};

// Builds the editor for the plug-in; the caller attaches it.
IGraphics* MakeLumettoEditor(IPlugBase* plug, const std::atomic<float>* displayValue);
