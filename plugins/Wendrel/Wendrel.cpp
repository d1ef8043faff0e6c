// Wendrel's identity, parameters and factory programs, and the glue to its processing.
#include "Wendrel.h"

#include "WendrelEditor.h"
#include "PluginEntry.h"

namespace {

// The position of a text is the parameter's value, which the presets below and the processing use
// as a plain number; reordering a list changes what they select.
const char* const kFilterTypeTexts[] = {"Lowpass", "Highpass", "Bandpass"};
const char* const kLfoTargetTexts[] = {"No Assign", "Filter Freq", "Filter Bandwidth", "Filter Mix"};
const char* const kLfoWaveTexts[] = {"Sine", "Triangle", "Saw", "Saw Rev", "Sine Half", "Sine Half 2"};
// The order must match WendrelDsp::DeriveRate, which computes the length from the index in steps
// of three: index 15 gives 32 / 16 = 2 bars, the "2/1" entry.
const char* const kLfoRateTexts[] = {"1/16", "1/8T", "1/16D", "1/8",  "1/4T",  "1/8D", "1/4",
                                     "1/2T", "1/4D", "1/2",   "1/1T", "1/2D",  "1/1",  "2/1T",
                                     "1/1D", "2/1",  "4/1T",  "2/1D", "4/1",   "8/1T", "4/1D",
                                     "8/1",  "16/1T", "8/1D", "16/1", "32/1T", "16/1D", "32/1"};
const char* const kLfoResetTexts[] = {"No", "Yes"};

}  // namespace

CLS_WENDREL::CLS_WENDREL(IPlugInstanceInfo instanceInfo)
    : EffectPlug(instanceInfo, "2-2", 15, "Wendrel", "", "Ordalin", 0x11E00,
                 IPlugFourCC('b', '1', 'g', 'Q'), IPlugFourCC('O', 'r', 'd', 'L'), 0, false, false, false) {
  InitEnumParam(kWendrelFilterType, "Filter Type", 1, kFilterTypeTexts);
  GetParam(kWendrelFilterFreq)->InitInt("Filter Freq", 20, 20, 20000, "Hz");
  // The shape gives low frequencies more of the knob's travel: half way is 20 + 0.25 x 19980 =
  // 5015 Hz.
  GetParam(kWendrelFilterFreq)->SetShape(2.0);
  GetParam(kWendrelFilterBandwidth)->InitInt("Filter Bandwidth", 20, 1, 100, "%");
  GetParam(kWendrelFilterMix)->InitInt("Filter Mix", 100, 0, 100, "%");
  InitEnumParam(kWendrelLfoTarget, "LFO Target", 0, kLfoTargetTexts);
  InitEnumParam(kWendrelLfoWave, "LFO Wave", 0, kLfoWaveTexts);
  InitEnumParam(kWendrelLfoRate, "LFO Rate", 15, kLfoRateTexts);
  GetParam(kWendrelLfoDepth)->InitInt("LFO Depth", 90, 0, 100, "%");
  InitEnumParam(kWendrelLfoReset, "LFO Reset", 0, kLfoResetTexts);

  // The editor gets the address of a member of mDsp, so its display reads what the processing last
  // wrote there.
  AttachEditor(MakeWendrelEditor(this, &mDsp.display));

  MakeDefaultPreset("---- default ----", 1);
  // Values follow the order of the parameters above. With LFO Target 0 the remaining LFO values
  // are stored but leave the sound alone.
  MakePreset("1 oct bandwidth", 2, 2000, 12, 100, 0, 0, 15, 90, 0);
  MakePreset("1x2 oct bandwidth", 2, 2000, 25, 100, 0, 0, 15, 90, 0);
  MakePreset("2x2 oct bandwidth", 2, 2000, 50, 100, 0, 0, 15, 90, 0);
  MakePreset("3x2 oct bandwidth", 2, 2000, 100, 100, 0, 0, 15, 90, 0);
  MakePreset("High Frequencies", 1, 8000, 40, 100, 0, 0, 15, 90, 0);
  MakePreset("High Phaser", 2, 8000, 20, 100, 1, 0, 3, 40, 0);
  MakePreset("Low Frequencies", 0, 3000, 40, 100, 0, 0, 15, 90, 0);
  MakePreset("Middle Frequencies", 2, 2000, 30, 100, 0, 0, 15, 90, 0);
  MakePreset("Oscillating Filter", 2, 3000, 5, 100, 3, 1, 9, 100, 0);
  // Depth 60 on the frequency is a swing of 0.6 x 19980 = 11988 Hz centred on 8000, so the filter
  // moves between 2006 and 13994 Hz.
  MakePreset("Oscillating Freq", 1, 8000, 50, 100, 1, 1, 12, 60, 0);
  MakePreset("Phaser", 2, 6000, 20, 80, 1, 0, 3, 50, 0);
  // A mix of 80 with depth 60 would swing past 100, so UpdateLfoRange shifts the range down to
  // 40..100.
  MakePreset("Vibrato", 2, 6000, 20, 80, 3, 0, 0, 60, 0);
}

CLS_WENDREL::~CLS_WENDREL() {}

void CLS_WENDREL::Reset() { ResetDsp(); }

void CLS_WENDREL::OnParamChange(int paramIdx) { DeliverParam(paramIdx); }

void CLS_WENDREL::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  ProcessDsp(inputs, outputs, nFrames);
}

SONOREL_PLUGIN_ENTRY(CLS_WENDREL)
