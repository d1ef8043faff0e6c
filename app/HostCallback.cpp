// The VST 2 host callback: answers plug-in requests, takes automation reports, watches generators.
#include <stdint.h>
#include <string.h>
#include <time.h>

#include "App.h"
#include "Chain.h"
#include "Controls.h"
#include "EditorWindows.h"

const char* const kHostCanDo[4] = {"sendVstEvents", "receiveVstEvents", "sizeWindow", "startStopProcess"};
const char kVendorString[] = "Kestrova";
const char kProductString[] = "Sonorel";

static const char kParamChangedText[] = "param changed from plugin";

// Depth of host calls on this thread that set plug-in parameters, and whether this thread is
// posting a report from inside the callback.
static thread_local int32_t tHostSetsParameters = 0;
static thread_local bool tPostingFromCallback = false;

HostSetsParameters::HostSetsParameters() { tHostSetsParameters += 1; }
HostSetsParameters::~HostSetsParameters() { tHostSetsParameters -= 1; }
bool PostingFromHostCallback() { return tPostingFromCallback; }

// A report the plug-in makes while the host itself moves its parameters (an envelope, the
// export, a project being read) echoes the host, not the user.
static bool ReportIsUserEdit(const APP* app) { return tHostSetsParameters == 0 && !app->Loading; }

// A change report goes to the status lane, which queues it for its next tick on the GUI thread:
// the plug-in may call us holding the lock its processing needs, so no history file is written
// inside this call, whatever the thread.
static void PostParamChange(APP* app) {
  if (!ReportIsUserEdit(app)) return;
  if (app->Lanes[1].used && app->Lanes[1].control) {
    tPostingFromCallback = true;
    static_cast<BaseCtl*>(app->Lanes[1].control)->PostAction(kParamChangedText, true);
    tPostingFromCallback = false;
  }
}

static void AutomationReport(APP* app, AEffect* effect, VstInt32 index, float value) {
  // A roomy zeroed buffer with a forced end: plug-ins may write more than the 32 bytes asked for.
  char name[256];
  memset(name, 0, sizeof(name));
  if (effect && effect->dispatcher) effect->dispatcher(effect, effGetEffectName, 0, 0, name, 0);
  name[sizeof(name) - 1] = 0;
  PluginLoader* loader = Loader;
  if (!loader) return;
  for (const AutomationWatchEntry& row : loader->watch) {
    if (strcmp(name, row.name) != 0 || index != row.param) continue;
    if (value == row.trigger) {
      if (!app->WatchTriggered) {
        app->WatchTriggered = true;
        app->FadeInCounter = 0;
      }
      app->WatchCount += 1;
    } else {
      app->WatchCount -= 1;
      if (app->WatchCount <= 0) {
        app->WatchCount = 0;
        app->WatchTriggered = false;
      }
    }
  }
  if (!ReportIsUserEdit(app)) return;
  // Compared as values, so 0.0 and -0.0 count as one report.
  const uint64_t last = loader->lastReport.load();
  float lastValue;
  const uint32_t lastBits = (uint32_t)(last >> 32);
  memcpy(&lastValue, &lastBits, sizeof(lastValue));
  if (index == (int32_t)(uint32_t)last && value == lastValue) return;
  loader->lastReport.store(AutomationReportWord(index, value));
  PostParamChange(app);
}

// The shared record is seen by every plug-in on every thread, and a plug-in reads it while
// another thread may refill it. So the record is filled in a local copy and copied over word by
// word, each word stored whole and only when it changed: a reader never sees a cleared field
// (tempo 0, a flag missing) or half a value.
typedef uint64_t __attribute__((may_alias)) TimeInfoWord;
static_assert(sizeof(VstTimeInfo) % sizeof(TimeInfoWord) == 0, "the time record is copied in whole words");

static void PublishTimeInfo(const VstTimeInfo& fresh) {
  const size_t count = sizeof(VstTimeInfo) / sizeof(TimeInfoWord);
  const TimeInfoWord* from = reinterpret_cast<const TimeInfoWord*>(&fresh);
  TimeInfoWord* to = reinterpret_cast<TimeInfoWord*>(&TimeInfo);
  for (size_t i = 0; i < count; ++i) {
    if (__atomic_load_n(&to[i], __ATOMIC_RELAXED) != from[i]) __atomic_store_n(&to[i], from[i], __ATOMIC_RELAXED);
  }
}

static VstTimeInfo* FillTimeInfo(APP* app) {
  VstTimeInfo fresh;
  memset(&fresh, 0, sizeof(fresh));
  // Inside a process call: where that call's frames begin (the chain splits a block into calls of
  // the announced size). Elsewhere, an editor or a resume asking: the transport's position.
  double position;
  if (!ProcessCallPosition(&position)) position = app->PlayPosition;
  const int32_t rate = SampleRate;
  const int32_t tempo = Tempo;
  fresh.samplePos = position;
  fresh.sampleRate = rate;
  // Quarter notes since the start, at the project's one tempo.
  fresh.ppqPos = rate > 0 ? position / (double)rate * (double)tempo / 60.0 : 0.0;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);  // no lock, no allocation: fit for the audio thread
  fresh.nanoSeconds = (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
  fresh.tempo = tempo;
  fresh.timeSigNumerator = 4;
  fresh.timeSigDenominator = 4;
  fresh.flags = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
  if (app->Playing || __atomic_load_n(&app->Exporting, __ATOMIC_ACQUIRE)) fresh.flags |= kVstTransportPlaying;
  PublishTimeInfo(fresh);
  return &TimeInfo;
}

VstIntPtr VSTCALLBACK HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
  APP* app = App;
  if (!app) return opcode == audioMasterVersion ? 2400 : 0;
  switch (opcode) {
    case audioMasterAutomate:
      AutomationReport(app, effect, index, opt);
      return 0;
    case audioMasterVersion:
      return 2400;
    case audioMasterCurrentId:
      return effect ? effect->uniqueID : 0;
    case audioMasterGetTime:
      return reinterpret_cast<VstIntPtr>(FillTimeInfo(app));
    case audioMasterGetSampleRate:
      return SampleRate;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
    case audioMasterGetCurrentProcessLevel:
      return 0;
    case audioMasterGetAutomationState:
      return 1;
    case audioMasterGetVendorString:
      if (ptr) memcpy(ptr, kVendorString, sizeof(kVendorString));
      return 0;
    case audioMasterGetProductString:
      if (ptr) memcpy(ptr, kProductString, sizeof(kProductString));
      return 0;
    case audioMasterGetVendorVersion:
      return 2;
    case audioMasterCanDo:
      if (!ptr) return 0;
      for (const char* text : kHostCanDo) {
        if (strcmp(static_cast<const char*>(ptr), text) == 0) return 1;
      }
      return 0;
    case audioMasterGetLanguage:
      return 1;
    case audioMasterEndEdit:
      PostParamChange(app);
      return 0;
    case audioMasterSizeWindow:
      // We say we can "sizeWindow": index is the editor's new width, value its height.
      return RequestPluginEditorSize(effect, index, value > 0 && value <= kMaxEditorSide ? (int)value : 0);
    default:
      return 0;
  }
}
