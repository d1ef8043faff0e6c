// Caskoro, the tempo-synced ping-pong delay: the plug-in class the entry point builds.
#pragma once

#include "CaskoroDsp.h"
#include "EffectPlug.h"

class ITextControl;

class CLS_CASKORO : public EffectPlug<CaskoroDsp, kCaskoroNumParams> {
 public:
  explicit CLS_CASKORO(IPlugInstanceInfo instanceInfo);
  ~CLS_CASKORO() override;

  // Sample rate or block size set, or switched off: new crossfade length, no echo of the past.
  // Audio thread: a host may set the sample rate from its processing (ours does on a seek).
  void Reset() override;
  // Switched on (effMainsChanged 1, effStartProcess): the line the host's tempo needs is backed
  // with memory, so processing takes no page fault on it. Switched off (effMainsChanged 0,
  // effStopProcess): memory behind the reserved line beyond the current one is given back.
  // Hosts send both outside their processing.
  void OnActivate(bool active) override;
  // Every parameter delivery; counts for the parameters-ready gate.
  void OnParamChange(int paramIdx) override;
  // Audio thread: one block, with the lock held, once the gate is open.
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;

 private:
  // The editor's header tells the user when the line is short of memory.
  void ShowLineNotice();

  ITextControl* mLineNotice = nullptr;
};
