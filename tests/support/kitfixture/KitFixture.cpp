// A small plug-in on the kit for the kit's tests: one parameter of each type, a shaped
// int, two text states, factory presets and the parameters-ready gate as the effects use it.
#include "ParamsReady.h"
#include "PluginEntry.h"

enum KitFixtureParams { kMode = 0, kFreq, kBypass, kGain, kNumParams };

class CLS_KITFIXTURE : public IPlugVST {
 public:
  explicit CLS_KITFIXTURE(IPlugInstanceInfo info)
      : IPlugVST(info, kNumParams, "2-2", 6, "KitFixture", "KitFixture Product", "Ordalin", 0x10203,
                 IPlugFourCC('k', 'F', 'x', '1'), IPlugFourCC('O', 'r', 'd', 'L')) {
    for (int32_t& last : mLastParamValue) last = kParamValueSentinel;
    ParamsReadyCounter::Reset(kNumParams);

    GetParam(kMode)->InitEnum("Mode", 1, 3);
    GetParam(kMode)->SetDisplayText(0, "Soft");
    GetParam(kMode)->SetDisplayText(1, "Hard");
    GetParam(kMode)->SetDisplayText(2, "Fold");
    GetParam(kFreq)->InitInt("Freq", 20, 20, 20000, "Hz");
    GetParam(kFreq)->SetShape(2.0);
    GetParam(kBypass)->InitBool("Bypass", false);
    GetParam(kBypass)->SetDisplayText(0, "Off");
    GetParam(kBypass)->SetDisplayText(1, "On");
    GetParam(kGain)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.01, "dB");
    GetParam(kGain)->SetDisplayPrecision(2);
    InitParamStrings(2, 15, nullptr);

    MakeDefaultPreset("---- default ----", 1);
    MakePreset("Hard 1000", 1, 1000, 0, 6.0);
    MakePreset("Fold 500", 2, 500, 1, -12);  // an int for the double parameter
  }

  // The counting step of the gate, as every effect's OnParamChange runs it.
  void OnParamChange(int paramIdx) override {
    IMutexLock lock(&mMutex);
    int value = 0;
    if (!TakeParamChange(this, paramIdx, mLastParamValue, kNumParams, &value)) return;
    if (!mParamsReady) ParamsReadyCounter::Count(this, paramIdx);
  }

  // Halves the input, and asks the tempo each block as the effects do.
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override {
    GetSamplesPerBeat();
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i] * 0.5;
    }
  }

 private:
  int32_t mLastParamValue[kNumParams];
};

SONOREL_PLUGIN_ENTRY(CLS_KITFIXTURE)
