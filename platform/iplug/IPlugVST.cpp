// The VST 2 wrapper: fills the AEffect record, its entry functions and the request dispatch.
#include "IPlugVST.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Connects the plug-in base to the VST 2 C interface. The constructor fills the AEffect record
// with static entry functions, and these find their instance again through the record's object
// pointer. Parameter and audio entries hold mMutex for the whole call, and VSTDispatcher holds it
// around Dispatch, so requests and blocks do not overlap. Editor open, close and idle are handled
// before that lock, since window work is slow. Calls in the other direction leave through
// HostCallback with the same record.
IPlugVST::IPlugVST(IPlugInstanceInfo instanceInfo, int nParams, const char* channelIOStr, int nPresets,
                   const char* effectName, const char* productName, const char* mfrName, int vendorVersion,
                   int uniqueID, int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks, bool plugIsInst)
    : IPlugBase(nParams, channelIOStr, nPresets, effectName, productName, mfrName, vendorVersion, uniqueID, mfrID,
                latency, plugDoesMidi, plugDoesChunks, plugIsInst),
      mHostCallback(instanceInfo.mVSTHostCallback) {
  memset(&mAEffect, 0, sizeof(mAEffect));
  mAEffect.magic = kEffectMagic;
  mAEffect.dispatcher = VSTDispatcher;
  mAEffect.process = VSTProcess;
  mAEffect.setParameter = VSTSetParameter;
  mAEffect.getParameter = VSTGetParameter;
  mAEffect.processReplacing = VSTProcessReplacing;
  mAEffect.processDoubleReplacing = VSTProcessDoubleReplacing;
  // These counts are copies taken once; a slot added later by EnsureDefaultPreset does not reach
  // the record by itself.
  mAEffect.numPrograms = NPresets();
  mAEffect.numParams = NParams();
  mAEffect.numInputs = NInChannels();
  mAEffect.numOutputs = NOutChannels();
  mAEffect.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
  if (plugIsInst) mAEffect.flags |= effFlagsIsSynth;
  mAEffect.initialDelay = latency;
  mAEffect.ioRatio = 1.0f;
  // Stored as an IPlugVST pointer and cast back to the same type in FromAEffect, which void
  // pointers require.
  mAEffect.object = this;
  mAEffect.uniqueID = uniqueID;
  mAEffect.version = GetEffectVersion(true);

  memset(&mInputSpkrArr, 0, sizeof(mInputSpkrArr));
  memset(&mOutputSpkrArr, 0, sizeof(mOutputSpkrArr));
  mInputSpkrArr.numChannels = NInChannels();
  mOutputSpkrArr.numChannels = NOutChannels();
}

IPlugVST::~IPlugVST() { mAEffect.object = nullptr; }

IPlugVST* IPlugVST::FromAEffect(AEffect* effect) {
  return effect ? static_cast<IPlugVST*>(effect->object) : nullptr;
}

VstIntPtr IPlugVST::HostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // Without a host callback the answer is 0, which callers take as no answer: GetSamplesPerBeat
  // then sees a null record and reports 0.
  return mHostCallback ? mHostCallback(&mAEffect, opcode, index, value, ptr, opt) : 0;
}

void IPlugVST::AttachEditor(IPlugEditor* editor) {
  IPlugBase::AttachEditor(editor);
  if (editor) {
    mAEffect.flags |= effFlagsHasEditor;
  } else {
    mAEffect.flags &= ~effFlagsHasEditor;
  }
}

// --- Entry functions of the record ---

VstIntPtr VSTCALLBACK IPlugVST::VSTDispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                              void* ptr, float opt) {
  IPlugVST* plug = FromAEffect(effect);
  if (!plug) return 0;
  if (opcode == effClose) {
    // Locked by hand because the mutex is a member of the object: it has to be released before the
    // delete, and a scoped lock would still touch it afterwards.
    plug->mMutex.Enter();
    plug->OnClose();
    plug->mMutex.Leave();
    delete plug;
    return 0;
  }
  if (opcode == effEditIdle) {
    // Editor events and repaints run outside the lock so a block never waits for them.
    IPlugEditor* editor = plug->mEditor;
    if (editor && editor->WindowIsOpen()) editor->OnIdle();
    return 0;
  }
  // Open and close take the lock themselves, only around the hooks and the control refresh, so
  // they must be reached before the lock below.
  if (opcode == effEditOpen) return plug->OpenEditor(ptr);
  if (opcode == effEditClose) return plug->CloseEditor();
  IMutexLock lock(&plug->mMutex);
  if (opcode == effIdle || opcode > effStopProcess) return 0;
  return plug->Dispatch(opcode, index, value, ptr, opt);
}

void VSTCALLBACK IPlugVST::VSTProcess(AEffect* effect, float** inputs, float** outputs, VstInt32 nFrames) {
  IPlugVST* plug = FromAEffect(effect);
  if (!plug) return;
  IMutexLock lock(&plug->mMutex);
  // Adds to what the output buffers already hold, whereas VSTProcessReplacing overwrites them.
  plug->ProcessBuffersAccumulating(inputs, outputs, nFrames);
}

void VSTCALLBACK IPlugVST::VSTProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 nFrames) {
  IPlugVST* plug = FromAEffect(effect);
  if (!plug) return;
  IMutexLock lock(&plug->mMutex);
  plug->ProcessBuffers(inputs, outputs, nFrames);
}

void VSTCALLBACK IPlugVST::VSTProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs,
                                                     VstInt32 nFrames) {
  IPlugVST* plug = FromAEffect(effect);
  if (!plug) return;
  IMutexLock lock(&plug->mMutex);
  // The double pointers select the direct overload: the block is not sliced and the channel
  // connection flags are not consulted.
  plug->ProcessBuffers(inputs, outputs, nFrames);
}

float VSTCALLBACK IPlugVST::VSTGetParameter(AEffect* effect, VstInt32 index) {
  IPlugVST* plug = FromAEffect(effect);
  if (!plug) return 0.0f;
  IMutexLock lock(&plug->mMutex);
  IParam* param = plug->GetParam(index);
  // An index outside the parameters reads as 0.
  return param ? (float)param->GetNormalized() : 0.0f;
}

void VSTCALLBACK IPlugVST::VSTSetParameter(AEffect* effect, VstInt32 index, float value) {
  IPlugVST* plug = FromAEffect(effect);
  if (!plug) return;
  IMutexLock lock(&plug->mMutex);
  IParam* param = plug->GetParam(index);
  if (!param || !isfinite(value)) return;
  // The value first: an editor on another thread reads it when it next draws.
  param->SetNormalized(value);
  // The editor is told but the host is not, unlike in SetParameterFromGUI, because the host is
  // where this value came from.
  if (plug->mEditor) plug->mEditor->SetParameterFromPlug(index, value, true);
  plug->OnParamChange(index);
}

// --- The editor's window ---

// Building or tearing down the window (an X connection, the first drawing with its fonts and
// images) takes far longer than a block, so it runs outside the instance lock as idle does; the
// host makes these requests on its GUI thread, which alone touches the controls from the open on.
VstIntPtr IPlugVST::OpenEditor(void* parent) {
  IPlugEditor* editor = mEditor;
  if (!editor) return 0;
  {
    IMutexLock lock(&mMutex);
    // Under the lock, so that every parameter set on another thread from here on only flags the
    // controls for the window's first drawing, and the controls start from values no set tears.
    editor->BindToCallingThread();
    editor->RefreshParamControls();
  }
  // A window that fails to open answers 0, and OnGUIOpen is not called.
  if (!editor->OpenWindow(parent)) return 0;
  IMutexLock lock(&mMutex);
  OnGUIOpen();
  return 1;
}

VstIntPtr IPlugVST::CloseEditor() {
  IPlugEditor* editor = mEditor;
  if (!editor) return 0;
  {
    IMutexLock lock(&mMutex);
    // The hook runs before the window is torn down, the mirror of OpenEditor, where it runs after
    // the window is up.
    OnGUIClose();
  }
  editor->CloseWindow();
  return 1;
}

// --- Requests ---

VstIntPtr IPlugVST::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  // Looked up for all requests, though index means something else in many of them; it is null when
  // index is no parameter, so the cases using it test it first.
  IParam* param = GetParam(index);
  switch (opcode) {
    case effOpen:
      // The host is identified before OnParamReset, so an OnParamChange override can already rely
      // on the host code.
      if (mHost < 0) SetHost();
      OnParamReset();
      return 0;
    case effSetProgram:
      // Saves the live values into the program being left. After RestorePreset the index and the
      // values would belong to the new program, and the edits would be lost.
      ModifyCurrentPreset();
      // Values that do not fit an int become -1, which RestorePreset refuses; a bare cast could
      // turn 0x100000000 into program 0.
      RestorePreset(value < 0 || value > 0x7FFFFFFF ? -1 : (int)value);
      return 0;
    case effGetProgram:
      return mCurrentPresetIdx;
    case effSetProgramName:
      if (text) ModifyCurrentPreset(text);
      return 0;
    case effGetProgramName:
      if (text) strcpy(text, GetPresetName(mCurrentPresetIdx));
      return 0;
    case effGetParamLabel:
      if (param && text) strcpy(text, param->GetLabelForHost());
      return 0;
    case effGetParamDisplay:
      if (param && text) {
        char display[64];
        param->GetDisplayForHost(display);
        strcpy(text, display);
      }
      return 0;
    case effGetParamName:
      if (param && text) strcpy(text, param->GetNameForHost());
      return 0;
    case effSetSampleRate:
      SetSampleRate(opt);
      return 0;
    case effSetBlockSize:
      // A value out of range is passed as 0, which SetBlockSize ignores, so the old size stays.
      SetBlockSize(value > 0 && value <= 0x7FFFFFFF ? (int)value : 0);
      return 0;
    case effMainsChanged:
      // Switching off also resets the plug-in, after OnActivate; switching on calls only the hook.
      if (value) {
        OnActivate(true);
      } else {
        OnActivate(false);
        Reset();
      }
      return 0;
    case effEditGetRect:
      // The host receives the address of mEditRect, not a copy, so the rectangle must live as long
      // as the instance; AttachEditor updates it in place.
      if (ptr && mEditor) {
        *static_cast<ERect**>(ptr) = &mEditRect;
        return 1;
      }
      return 0;
    case effIdentify:
      return IPlugFourCC('N', 'v', 'E', 'f');
    case effGetChunk:
      // In VST 2, index 0 asks for the whole bank and 1 for the current program, so the last
      // argument is true for a bank.
      return ptr ? GetChunk(static_cast<void**>(ptr), index == 0) : 0;
    case effSetChunk:
      return ptr ? SetChunk(ptr, value, index == 0) : 0;
    case effProcessEvents: {
      VstEvents* events = static_cast<VstEvents*>(ptr);
      if (!events) return 0;
      // Events are delivered in list order with their frame offsets passed on unchanged; nothing
      // here sorts or delays them.
      for (int i = 0; i < events->numEvents; ++i) {
        VstEvent* event = events->events[i];
        if (!event) continue;
        // The type decides which record the event really is, so it has to be tested before the
        // cast.
        if (event->type == kVstMidiType) {
          VstMidiEvent* midi = reinterpret_cast<VstMidiEvent*>(event);
          ProcessMidiMsg(midi->deltaFrames, (uint8_t)midi->midiData[0], (uint8_t)midi->midiData[1],
                         (uint8_t)midi->midiData[2]);
        } else if (event->type == kVstSysExType) {
          VstMidiSysexEvent* sysex = reinterpret_cast<VstMidiSysexEvent*>(event);
          ProcessSysEx(sysex->deltaFrames, sysex->dumpBytes, reinterpret_cast<const uint8_t*>(sysex->sysexDump));
        }
      }
      return 1;
    }
    case effCanBeAutomated:
      return 1;
    case effString2Parameter: {
      if (!param) return 0;
      // A null text only asks whether the parameter can be set from text; the answer is yes and
      // nothing changes.
      if (!text) return 1;
      double v = 0.0;
      if (!param->MapDisplayText(text, &v)) return 0;  // "nan", "inf": nothing to set
      param->Set(v);
      // The value goes to the editor in the parameter's own units, hence false for normalized, and
      // before OnParamChange as in VSTSetParameter.
      if (mEditor) mEditor->SetParameterFromPlug(index, v, false);
      OnParamChange(index);
      return 1;
    }
    case effGetProgramNameIndexed:
      if (!text) return 0;
      strcpy(text, GetPresetName(index));
      // GetPresetName gives "" for an index outside the slots, so 0 covers both a bad index and an
      // empty name.
      return text[0] ? 1 : 0;
    case effGetInputProperties:
    case effGetOutputProperties: {
      bool input = opcode == effGetInputProperties;
      int count = input ? NInChannels() : NOutChannels();
      VstPinProperties* pin = static_cast<VstPinProperties*>(ptr);
      if (!pin || index < 0 || index >= count) return 0;
      pin->flags = kVstPinIsActive;
      // An even channel is marked as the left of a pair only if another follows: with 3 outputs,
      // index 0 is marked, while 1 and 2 are not.
      if (index % 2 == 0 && index < count - 1) pin->flags |= kVstPinIsStereo;
      snprintf(pin->label, sizeof(pin->label), input ? "Input %d" : "Output %d", index + 1);
      return 1;
    }
    case effGetPlugCategory:
      // 2 stands for an instrument and 1 for an effect, from the same constructor argument that
      // sets effFlagsIsSynth.
      return mIsInst ? 2 : 1;
    case effSetSpeakerArrangement: {
      VstSpeakerArrangement* in = reinterpret_cast<VstSpeakerArrangement*>(value);
      VstSpeakerArrangement* out = static_cast<VstSpeakerArrangement*>(ptr);
      // The input arrangement arrives in value and the output one in ptr. Only the connection
      // flags change; the channel counts stay as built.
      if (in) SetInputChannelConnections(in->numChannels);
      if (out) SetOutputChannelConnections(out->numChannels);
      return 1;
    }
    case effSetBypass:
      // Bypass is the inverse of active: a non-zero value calls OnActivate(false).
      OnActivate(value == 0);
      return 0;
    case effGetEffectName:
      if (!text) return 0;
      strcpy(text, mEffectName);
      return 1;
    case effGetVendorString:
      if (!text) return 0;
      strcpy(text, mMfrName);
      return 1;
    case effGetProductString:
      if (!text) return 0;
      strcpy(text, mProductName);
      return 1;
    case effGetVendorVersion:
      return GetEffectVersion(true);
    case effVendorSpecific:
      return VendorSpecific(index, value, ptr, opt);
    case effCanDo:
      return text ? CanDo(text) : 0;
    case effGetVstVersion:
      return 2400;
    case effGetMidiProgramName:
    case effGetCurrentMidiProgram:
    case effGetMidiProgramCategory:
    case effHasMidiProgramsChanged:
    case effBeginSetProgram:
    case effEndSetProgram:
    case effStartProcess:
      OnActivate(true);
      return 0;
    case effGetMidiKeyName: {
      MidiKeyName* key = static_cast<MidiKeyName*>(ptr);
      if (!key) return 0;
      // Cleared first, so the host finds an empty name when MidiNoteName answers false without
      // writing, as the default does.
      key->keyName[0] = 0;
      return MidiNoteName(key->thisKeyNumber, key->keyName) ? 1 : 0;
    }
    case effGetSpeakerArrangement:
      // Here value and ptr both point to pointers, which receive the addresses of member records;
      // the host must not use them after the instance is closed.
      if (value) *reinterpret_cast<VstSpeakerArrangement**>(value) = &mInputSpkrArr;
      if (ptr) *static_cast<VstSpeakerArrangement**>(ptr) = &mOutputSpkrArr;
      return 1;
    case effStopProcess:
      // Unlike switching off through effMainsChanged, this does not call Reset.
      OnActivate(false);
      return 0;
    default:
      return 0;
  }
}
