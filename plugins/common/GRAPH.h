// The base of the plug-ins' oscillator displays: always redrawn, drawn by each plug-in.
#pragma once

#include "IControl.h"

class GRAPH : public IControl {
 public:
  GRAPH(IPlugBase* plug, const IRECT& rect) : IControl(plug, rect) {}
  // The display follows the processing, so it is redrawn on every editor refresh.
  bool IsDirty() override { return true; }
};
