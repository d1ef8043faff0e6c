// Wendrel, the LFO-modulated filter: the plug-in class the entry point builds.
#pragma once

#include "EffectPlug.h"
#include "WendrelDsp.h"

class CLS_WENDREL : public EffectPlug<WendrelDsp, kWendrelNumParams> {
 public:
  explicit CLS_WENDREL(IPlugInstanceInfo instanceInfo);
  ~CLS_WENDREL() override;

  // Sample rate or block size set, or switched off: coefficients for the rate, filter state
  // cleared, LFO restart.
  // Audio thread: a host may set the sample rate from its processing.
  void Reset() override;
  // Every parameter delivery; counts for the parameters-ready gate.
  void OnParamChange(int paramIdx) override;
  // Audio thread: one block, with the lock held, once the gate is open.
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;
};
