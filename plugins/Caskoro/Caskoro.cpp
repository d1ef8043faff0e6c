// Caskoro's identity, parameters and factory programs, and the glue to its processing.
#include "Caskoro.h"

#include "CaskoroEditor.h"
#include "PluginEntry.h"

#include <cstring>

namespace {

// Binds the delay processing to the plug-in host: the constructor declares the parameters,
// attaches the editor and fills the presets, and the later callbacks pass activation, parameter
// changes and audio blocks on. Memory work on the delay line happens in OnActivate, under the
// mutex, and its outcome reaches the user through the editor's notice text.
const char* const kDelayRateTexts[] = {"1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16",
                                       "1/8T", "1/16D", "1/8",   "1/4T", "1/8D",  "1/4",   "1/2T",
                                       "1/4D", "1/2",   "1/1T",  "1/2D", "1/1",   "2/1T",  "1/1D",
                                       "2/1",  "4/1T",  "2/1D",  "4/1"};
// The index picks the case in UpdateSecondTap: the second tap sits at 4/3, 3/2, 2, 7/3 or 5/2
// times the main delay, in this order.
const char* const kPingPongTexts[] = {"Triplet", "Dotted", "Normal", "Triplet 2", "Dotted 2"};

}  // namespace

CLS_CASKORO::CLS_CASKORO(IPlugInstanceInfo instanceInfo)
    : EffectPlug(instanceInfo, "2-2", 25, "Caskoro", "", "Ordalin", 0x10A00,
                 IPlugFourCC('u', 'g', '2', 'b'), IPlugFourCC('O', 'r', 'd', 'L'), 0, false, false, false) {
  // The index goes to NoteLengthFactor, where three steps double the length: 12 gives 2^4 / 64,
  // the quarter note its text shows.
  InitEnumParam(kCaskoroDelayRate, "Delay Rate", 12, kDelayRateTexts);
  InitEnumParam(kCaskoroPingPong, "Ping Pong", 2, kPingPongTexts);
  // SetParam maps -100..100 onto 0..1, so the default 90 becomes a pan of 0.95.
  GetParam(kCaskoroPanWidth)->InitInt("Pan Width", 90, -100, 100, "%");
  // Stopping at 99 keeps the loop gain below 1, so echoes die away.
  GetParam(kCaskoroFeedback)->InitInt("Feedback", 60, 0, 99, "%");
  GetParam(kCaskoroDryMix)->InitInt("Dry Mix", 100, 0, 100, "%");
  GetParam(kCaskoroWetMix)->InitInt("Wet Mix", 50, 0, 100, "%");

  // The editor factory fills mLineNotice, so it has to run before ShowLineNotice, which does
  // nothing while the pointer is null.
  AttachEditor(MakeCaskoroEditor(this, &mLineNotice));
  ShowLineNotice();

  MakeDefaultPreset("---- default ----", 1);
  // Values follow the order of CaskoroParam: here 1/8, Normal, pan 90, feedback 60, dry 70, wet
  // 60.
  MakePreset("Classic Delay", 9, 2, 90, 60, 70, 60);
  MakePreset("Classic Delay Triplet", 9, 0, 90, 60, 70, 60);
  MakePreset("Bright Room", 0, 2, 100, 60, 100, 70);
  MakePreset("Dark Room", 1, 2, 90, 50, 60, 60);
  MakePreset("Etheric Room", 1, 2, 100, 90, 90, 50);
  MakePreset("Resonant Room", 0, 2, 100, 80, 100, 60);
  MakePreset("Distant Echoes", 21, 2, 100, 60, 60, 50);
  MakePreset("Distant Echoes 2", 20, 2, 100, 70, 60, 40);
  MakePreset("Harp", 3, 2, 90, 80, 70, 50);
  MakePreset("Long Delay", 9, 2, 90, 80, 80, 70);
  MakePreset("Very Long Delay", 9, 2, 90, 90, 70, 50);
  MakePreset("Don't Stop", 9, 2, 90, 96, 70, 50);
  MakePreset("Light Drops", 2, 2, 90, 80, 70, 50);
  MakePreset("Only Delay", 12, 2, 90, 60, 0, 90);
  MakePreset("Quiet Delay", 6, 2, 90, 80, 50, 30);
  MakePreset("Quiet Delay Dotted", 6, 1, 90, 80, 50, 30);
  MakePreset("Relaxation", 6, 2, 90, 80, 60, 40);
  MakePreset("Relaxation Dotted", 6, 4, 90, 80, 60, 40);
  MakePreset("Stereo Enhanced", 9, 2, 100, 70, 100, 70);
  MakePreset("Stereo Enhanced 2", 9, 0, 100, 70, 100, 70);
}

CLS_CASKORO::~CLS_CASKORO() {}

void CLS_CASKORO::Reset() { ResetDsp(); }

void CLS_CASKORO::OnActivate(bool active) {
  IMutexLock lock(&mMutex);
  // System calls and page faults: never from the processing.
  if (active)
    mDsp.PrepareLine(GetSamplesPerBeat() * 4.0);
  else
    mDsp.ReleaseUnusedLine();
  // PrepareLine may have just failed or recovered, so the notice is refreshed after it.
  ShowLineNotice();
}

void CLS_CASKORO::ShowLineNotice() {
  // Null means nothing to report and is compared as empty text, so the control is touched only
  // when its text changes.
  const char* notice = mDsp.LineNotice();
  if (mLineNotice && std::strcmp(mLineNotice->GetText(), notice ? notice : "") != 0)
    mLineNotice->SetTextFromPlug(notice);
}

void CLS_CASKORO::OnParamChange(int paramIdx) { DeliverParam(paramIdx); }

void CLS_CASKORO::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  ProcessDsp(inputs, outputs, nFrames);
}

SONOREL_PLUGIN_ENTRY(CLS_CASKORO)
