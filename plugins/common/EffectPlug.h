// What the three effects' plug-in classes share: the processing core they own and the thread
// contract around it. Every call into the core takes the instance lock, so parameter changes
// from the GUI or the host, a sample-rate change and a block never meet inside it.
#pragma once

#include <utility>

#include "IPlugVST.h"
#include "ParamsReady.h"

// DspCore gives: double param_value[], bool OnParamChange(int) (true when it acted),
// Reset(double sample_rate) and Process(in, out, frames, samples_per_bar, sample_rate).
template <class DspCore, int kNumParams>
class EffectPlug : public IPlugVST {
 public:
  // The signal state; also what the editors' displays read.
  const DspCore& Dsp() const { return mDsp; }

 protected:
  // The kit's constructor arguments after the parameter count; the gate starts counting anew.
  template <class... KitArgs>
  EffectPlug(IPlugInstanceInfo instanceInfo, KitArgs&&... kitArgs)
      : IPlugVST(instanceInfo, kNumParams, std::forward<KitArgs>(kitArgs)...) {
    ParamsReadyCounter::Reset(kNumParams);
  }

  // Audio thread: a host may set the sample rate from its processing.
  void ResetDsp() {
    IMutexLock lock(&mMutex);
    mDsp.Reset(GetSampleRate());
    TakeDspChanges();
  }

  // Every parameter delivery: the core acts on the value, then the gate counts the index.
  void DeliverParam(int paramIdx) {
    IMutexLock lock(&mMutex);
    IParam* param = GetParam(paramIdx);
    if (!param || paramIdx >= kNumParams) return;
    mDsp.param_value[paramIdx] = param->Value();
    bool acted = mDsp.OnParamChange(paramIdx);
    TakeDspChanges();
    if (acted) ParamsReadyCounter::Count(this, paramIdx);
  }

  // Audio thread: one block, with the lock held, once the gate is open.
  void ProcessDsp(double** inputs, double** outputs, int nFrames) {
    IMutexLock lock(&mMutex);
    mDsp.Process(inputs, outputs, nFrames, GetSamplesPerBeat() * 4.0, GetSampleRate());
    TakeDspChanges();
  }

  // With the lock held, after each call into the core: an effect whose core changes parameters on
  // its own carries them back into the kit's parameters here. Audio thread: from ProcessDsp.
  virtual void TakeDspChanges() {}

  // An enumerated parameter with one display text for each of its values.
  template <int kCount>
  void InitEnumParam(int paramIdx, const char* name, int defaultValue, const char* const (&texts)[kCount]) {
    IParam* param = GetParam(paramIdx);
    param->InitEnum(name, defaultValue, kCount);
    for (int i = 0; i < kCount; ++i) param->SetDisplayText(i, texts[i]);
  }

  DspCore mDsp;
};
