// Lumetto, the oscillating auto-panner: the plug-in class the entry point builds.
#pragma once

#include "EffectPlug.h"
#include "LumettoDsp.h"

class CLS_LUMETTO : public EffectPlug<LumettoDsp, kLumettoNumParams> {
 public:
  explicit CLS_LUMETTO(IPlugInstanceInfo instanceInfo);
  ~CLS_LUMETTO() override;

  // Sample rate or block size set, or switched off: period for the rate, phase to the start.
  // Audio thread: a host may set the sample rate from its processing.
  void Reset() override;
  // Every parameter delivery; counts for the parameters-ready gate.
  void OnParamChange(int paramIdx) override;
  // Audio thread: one block, with the lock held, once the gate is open.
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;

 private:
  // Carries what the processing changed on its own back into the parameters.
  void TakeDspChanges() override;
};
