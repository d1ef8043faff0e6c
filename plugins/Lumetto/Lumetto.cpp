// Lumetto's identity, parameters and factory programs, and the glue to its processing.
#include "Lumetto.h"

#include "LumettoEditor.h"
#include "PluginEntry.h"

namespace {

const char* const kOscRateTexts[] = {"1/32",  "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8",  "1/4T",
                                     "1/8D",  "1/4",   "1/2T",  "1/4D", "1/2",  "1/1T",  "1/2D", "1/1",
                                     "2/1T",  "1/1D",  "2/1",   "4/1T", "2/1D", "4/1",   "8/1T", "4/1D",
                                     "8/1",   "16/1T", "8/1D",  "16/1", "32/1T", "16/1D", "32/1"};
const char* const kOscWaveTexts[] = {"Sine", "Triangle", "Saw", "Saw Rev", "Square", "Sine Half", "Sine Half 2"};

}  // namespace

CLS_LUMETTO::CLS_LUMETTO(IPlugInstanceInfo instanceInfo)
    : EffectPlug(instanceInfo, "2-2", 10, "Lumetto", "", "Ordalin", 0x11400,
                 IPlugFourCC('p', 'm', 'e', 'v'), IPlugFourCC('O', 'r', 'd', 'L'), 0, false, false, false) {
  InitEnumParam(kLumettoOscRate, "OSC Rate", 15, kOscRateTexts);
  InitEnumParam(kLumettoOscWave, "OSC Wave", 0, kOscWaveTexts);
  GetParam(kLumettoStartPosition)->InitInt("Start Position", 25, 0, 100, "%");
  GetParam(kLumettoPanWidth)->InitInt("Pan Width", 70, 0, 100, "%");
  GetParam(kLumettoPanOffset)->InitInt("Pan Offset", 0, -100, 100, "");
  GetParam(kLumettoSidesVolAmplify)->InitInt("Sides Vol Amplify", 3, 0, 22, "dB");
  GetParam(kLumettoOscRateMs)->InitInt("OSC Rate(ms)", 2000, 31, 64000, "ms");

  for (int i = 0; i < kLumettoNumParams; ++i) mDsp.param_value[i] = GetParam(i)->Value();

  AttachEditor(MakeLumettoEditor(this, &mDsp.display_value));

  // Each preset's "OSC Rate(ms)" is its note length at 120 beats per minute, so a host
  // without tempo hears the same motion; with a tempo the note rate takes over next block.
  MakeDefaultPreset("---- default ----", 1);
  MakePreset("Chill pan", 21, 0, 25, 80, 0, 6, 8000);
  MakePreset("Increase Volume on Sides", 15, 0, 25, 90, 0, 12, 2000);
  MakePreset("Play on the Right", 15, 5, 25, 70, 30, 6, 2000);
  MakePreset("Play on the Left", 15, 6, 25, 70, -30, 6, 2000);
  MakePreset("Stereo Drum", 9, 4, 25, 70, 0, 6, 500);
  MakePreset("Stereo Pluck", 15, 0, 0, 100, 0, 6, 2000);
  MakePreset("Flip Stereo Pluck ", 15, 0, 50, 100, 0, 6, 2000);
}

CLS_LUMETTO::~CLS_LUMETTO() {}

void CLS_LUMETTO::TakeDspChanges() {
  if (mDsp.rate_ms_set) {
    // "OSC Rate" sets "OSC Rate(ms)" directly; the host is not told.
    mDsp.rate_ms_set = false;
    GetParam(kLumettoOscRateMs)->Set(mDsp.param_value[kLumettoOscRateMs]);
  }
  if (mDsp.offset_pushed) {
    // The pan-range rule moved "Pan Offset": the host records the new value as an edit.
    mDsp.offset_pushed = false;
    IParam* offset = GetParam(kLumettoPanOffset);
    BeginInformHostOfParamChange(kLumettoPanOffset);
    offset->Set(mDsp.param_value[kLumettoPanOffset]);
    // The knob shows the moved value (only flagged for redraw: this can run on any thread).
    if (mEditor) mEditor->SetParameterFromPlug(kLumettoPanOffset, offset->GetNormalized(), true);
    InformHostOfParamChange(kLumettoPanOffset, offset->GetNormalized());
    EndInformHostOfParamChange(kLumettoPanOffset);
  }
}

void CLS_LUMETTO::Reset() { ResetDsp(); }

void CLS_LUMETTO::OnParamChange(int paramIdx) { DeliverParam(paramIdx); }

void CLS_LUMETTO::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  ProcessDsp(inputs, outputs, nFrames);
}

SONOREL_PLUGIN_ENTRY(CLS_LUMETTO)
