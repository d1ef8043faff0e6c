// The plug-in base: parameters, programs, parameter state, gated processing, host reports.
#include "IPlugBase.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void CopyName(char* dest, const char* text, int maxLength) {
  snprintf(dest, maxLength + 1, "%s", text ? text : "");
}

IPlugBase::IPlugBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
                     const char* productName, const char* mfrName, int vendorVersion, int uniqueID, int mfrID,
                     int latency, bool plugDoesMidi, bool plugDoesChunks, bool plugIsInst)
    : mUniqueID(uniqueID),
      mMfrID(mfrID),
      mVersion(vendorVersion),
      mLatency(latency),
      mDoesMidi(plugDoesMidi),
      mDoesChunks(plugDoesChunks),
      mIsInst(plugIsInst) {
  CopyName(mEffectName, effectName, kIPlugNameMax);
  CopyName(mProductName, productName, kIPlugNameMax);
  CopyName(mMfrName, mfrName, kIPlugNameMax);
  mParams.resize(nParams > 0 ? nParams : 0);
  mPresets.resize(nPresets > 0 ? nPresets : 0);
  for (int k = 0; k < NPresets(); ++k) snprintf(mPresets[k].mName, sizeof(mPresets[k].mName), "- %d -", k + 1);

  int nIn = 0, nOut = 0;
  if (!channelIOStr || sscanf(channelIOStr, "%d-%d", &nIn, &nOut) != 2) nIn = nOut = 0;
  if (nIn < 0) nIn = 0;
  if (nOut < 0) nOut = 0;
  mInConnected.assign(nIn, true);
  mOutConnected.assign(nOut, true);
  ResizeBuffers();
}

IPlugBase::~IPlugBase() { delete mEditor; }

// --- Overrides with defaults ---

void IPlugBase::Reset() { IMutexLock lock(&mMutex); }

void IPlugBase::OnParamChange(int) { IMutexLock lock(&mMutex); }

void IPlugBase::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  int n = NInChannels() < NOutChannels() ? NInChannels() : NOutChannels();
  for (int c = 0; c < NOutChannels(); ++c) {
    if (!outputs[c]) continue;
    if (c < n && inputs[c]) {
      if (inputs[c] != outputs[c]) memmove(outputs[c], inputs[c], sizeof(double) * nFrames);
    } else {
      memset(outputs[c], 0, sizeof(double) * nFrames);
    }
  }
}

void IPlugBase::OnActivate(bool) { IMutexLock lock(&mMutex); }
void IPlugBase::OnGUIOpen() { IMutexLock lock(&mMutex); }
void IPlugBase::OnGUIClose() { IMutexLock lock(&mMutex); }
void IPlugBase::OnClose() { IMutexLock lock(&mMutex); }
void IPlugBase::ProcessMidiMsg(int, uint8_t, uint8_t, uint8_t) { IMutexLock lock(&mMutex); }
void IPlugBase::ProcessSysEx(int, int, const uint8_t*) { IMutexLock lock(&mMutex); }
bool IPlugBase::MidiNoteName(int, char*) { return false; }
void IPlugBase::OnParamStringChange(int, int) { IMutexLock lock(&mMutex); }
void IPlugBase::OnStateVersion(int) { IMutexLock lock(&mMutex); }

bool IPlugBase::AllowParamRestore(int, int) {
  IMutexLock lock(&mMutex);
  return true;
}

void IPlugBase::OnParamReset() {
  IMutexLock lock(&mMutex);
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

// --- Parameters and host ---

void IPlugBase::SetParameterFromGUI(int paramIdx, double normalizedValue) {
  IMutexLock lock(&mMutex);
  IParam* param = GetParam(paramIdx);
  if (!param || !isfinite(normalizedValue)) return;
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx);
}

double IPlugBase::GetSamplesPerBeat() {
  VstTimeInfo* info = (VstTimeInfo*)HostCallback(audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f);
  double tempo = 0.0;
  if (info && (info->flags & kVstTempoValid) && info->tempo >= 0.0 && isfinite(info->tempo)) tempo = info->tempo;
  return tempo > 0.0 ? mSampleRate * 60.0 / tempo : 0.0;
}

int IPlugBase::GetHost() {
  if (mHost < 0) SetHost();
  return mHost;
}

void IPlugBase::SetHost() {
  char product[256];
  memset(product, 0, sizeof(product));
  HostCallback(audioMasterGetProductString, 0, 0, product, 0.0f);
  product[sizeof(product) - 1] = 0;
  mHostVersion = 0;
  if (product[0]) {
    VstIntPtr decimal = HostCallback(audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f);
    if (decimal > 0 && decimal < 0x7FFFFFFF) {
      int v = (int)decimal;
      mHostVersion = ((v / 10000) << 16) | (((v / 100) % 100) << 8) | (v % 100);
    }
  }
  mHost = LookUpHost(product);
  if (mHost == 15 || mHost == 17 || mHost == 18 || mHost == 20) {
    for (int c = 2; c < NInChannels(); ++c) mInConnected[c] = false;
    for (int c = 2; c < NOutChannels(); ++c) mOutConnected[c] = true;
  }
}

int IPlugBase::GetEffectVersion(bool decimal) const {
  if (!decimal) return mVersion;
  return ((mVersion >> 16) & 0xFFFF) * 10000 + ((mVersion >> 8) & 0xFF) * 100 + (mVersion & 0xFF);
}

bool IPlugBase::IsInChannelConnected(int channel) const {
  return channel >= 0 && channel < NInChannels() && mInConnected[channel];
}

bool IPlugBase::IsOutChannelConnected(int channel) const {
  return channel >= 0 && channel < NOutChannels() && mOutConnected[channel];
}

void IPlugBase::InformHostOfParamChange(int paramIdx, double normalizedValue) {
  HostCallback(audioMasterAutomate, paramIdx, 0, nullptr, (float)normalizedValue);
}

void IPlugBase::BeginInformHostOfParamChange(int paramIdx) {
  HostCallback(audioMasterBeginEdit, paramIdx, 0, nullptr, 0.0f);
}

void IPlugBase::EndInformHostOfParamChange(int paramIdx) {
  HostCallback(audioMasterEndEdit, paramIdx, 0, nullptr, 0.0f);
}

VstIntPtr IPlugBase::HostCallback(VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

void IPlugBase::SetSampleRate(double sampleRate) {
  if (!(sampleRate > 0.0) || !isfinite(sampleRate)) return;
  mSampleRate = sampleRate;
  Reset();
}

void IPlugBase::SetBlockSize(int blockSize) {
  if (blockSize <= 0) return;
  if (blockSize != mBlockSize) {
    mBlockSize = blockSize;
    ResizeBuffers();
  }
  Reset();
}

void IPlugBase::SetInputChannelConnections(int nConnected) {
  for (int c = 0; c < NInChannels(); ++c) mInConnected[c] = c < nConnected;
}

void IPlugBase::SetOutputChannelConnections(int nConnected) {
  for (int c = 0; c < NOutChannels(); ++c) mOutConnected[c] = c < nConnected;
}

// --- Processing ---

void IPlugBase::ResizeBuffers() {
  // Fresh buffers of exactly the block size, so an overrun shows under the sanitizers.
  mInData.clear();
  mOutData.clear();
  mInData.assign(NInChannels(), std::vector<double>(mBlockSize, 0.0));
  mOutData.assign(NOutChannels(), std::vector<double>(mBlockSize, 0.0));
  mInPtrs.resize(NInChannels());
  mOutPtrs.resize(NOutChannels());
  for (int c = 0; c < NInChannels(); ++c) mInPtrs[c] = mInData[c].data();
  for (int c = 0; c < NOutChannels(); ++c) mOutPtrs[c] = mOutData[c].data();
}

void IPlugBase::ProcessBuffers(double** inputs, double** outputs, int nFrames) {
  if (nFrames <= 0 || !outputs || (!inputs && NInChannels() > 0)) return;
  if (mParamsReady) ProcessDoubleReplacing(inputs, outputs, nFrames);
}

void IPlugBase::ProcessBuffers(float** inputs, float** outputs, int nFrames) {
  for (int offset = 0; offset < nFrames; offset += mBlockSize) {
    int n = nFrames - offset < mBlockSize ? nFrames - offset : mBlockSize;
    ProcessFloatSlice(inputs, outputs, offset, n, false);
  }
}

void IPlugBase::ProcessBuffersAccumulating(float** inputs, float** outputs, int nFrames) {
  for (int offset = 0; offset < nFrames; offset += mBlockSize) {
    int n = nFrames - offset < mBlockSize ? nFrames - offset : mBlockSize;
    ProcessFloatSlice(inputs, outputs, offset, n, true);
  }
}

void IPlugBase::ProcessFloatSlice(float** inputs, float** outputs, int offset, int nFrames, bool accumulate) {
  for (int c = 0; c < NInChannels(); ++c) {
    double* in = mInPtrs[c];
    const float* hostIn = inputs && inputs[c] && mInConnected[c] ? inputs[c] + offset : nullptr;
    for (int i = 0; i < nFrames; ++i) in[i] = hostIn ? hostIn[i] : 0.0;
  }
  if (mParamsReady) ProcessDoubleReplacing(mInPtrs.data(), mOutPtrs.data(), nFrames);
  if (!outputs) return;
  for (int c = 0; c < NOutChannels(); ++c) {
    if (!outputs[c] || !mOutConnected[c]) continue;
    const double* out = mOutPtrs[c];
    float* hostOut = outputs[c] + offset;
    if (accumulate) {
      for (int i = 0; i < nFrames; ++i) hostOut[i] += (float)out[i];
    } else {
      for (int i = 0; i < nFrames; ++i) hostOut[i] = (float)out[i];
    }
  }
}

// --- Programs ---

void IPlugBase::MakeDefaultPreset(const char* name, int nPresets) {
  for (int made = 0; made < nPresets; ++made) {
    IPreset* slot = nullptr;
    for (IPreset& preset : mPresets) {
      if (!preset.mInitialized) {
        slot = &preset;
        break;
      }
    }
    if (!slot) return;
    slot->mInitialized = true;
    CopyName(slot->mName, name ? name : "Default", kIPresetNameMax);
    slot->mChunk.Clear();
  }
}

// An int taken from a value given for a bool, int or enum parameter.
static double PresetIntValue(const IPresetValue& value) {
  if (value.isInt) return value.intValue;
  double v = value.doubleValue;
  if (!isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return v;
  return (double)(int32_t)v;
}

void IPlugBase::MakePresetFromList(const char* name, const IPresetValue* values, int count) {
  IMutexLock lock(&mMutex);
  IPreset* slot = nullptr;
  for (IPreset& preset : mPresets) {
    if (!preset.mInitialized) {
      slot = &preset;
      break;
    }
  }
  if (!slot) return;
  slot->mInitialized = true;
  CopyName(slot->mName, name, kIPresetNameMax);
  slot->mChunk.Clear();
  for (int i = 0; i < NParams(); ++i) {
    const IParam& param = mParams[i];
    double v = param.Value();  // a value missing from the list keeps the parameter's default
    if (i < count) {
      bool isIntType = param.Type() == IParam::kTypeBool || param.Type() == IParam::kTypeInt ||
                       param.Type() == IParam::kTypeEnum;
      v = isIntType ? PresetIntValue(values[i]) : values[i].doubleValue;
    }
    slot->mChunk.Put(&v);
  }
  for (int e = 0; e < mParamStrings.count; ++e) slot->mChunk.PutStr(mParamStrings.Text(e));
}

void IPlugBase::EnsureDefaultPreset() {
  if (!mPresets.empty()) return;
  mPresets.resize(1);
  MakeDefaultPreset("Default", 1);
}

const char* IPlugBase::GetPresetName(int presetIdx) const {
  const IPreset* preset = GetPreset(presetIdx);
  return preset ? preset->mName : "";
}

const IPreset* IPlugBase::GetPreset(int presetIdx) const {
  return presetIdx >= 0 && presetIdx < NPresets() ? &mPresets[presetIdx] : nullptr;
}

void IPlugBase::ModifyCurrentPreset(const char* name) {
  IMutexLock lock(&mMutex);
  if (mCurrentPresetIdx < 0 || mCurrentPresetIdx >= NPresets()) return;
  IPreset& preset = mPresets[mCurrentPresetIdx];
  preset.mChunk.Clear();
  SerializeParams(&preset.mChunk);
  if (name && name[0]) CopyName(preset.mName, name, kIPresetNameMax);
}

bool IPlugBase::RestorePreset(int presetIdx) {
  IMutexLock lock(&mMutex);
  if (presetIdx < 0 || presetIdx >= NPresets()) return false;
  IPreset& preset = mPresets[presetIdx];
  if (!preset.mInitialized) {
    int n = 1;
    for (const IPreset& other : mPresets) {
      if (strstr(other.mName, "user preset")) ++n;
    }
    preset.mInitialized = true;
    snprintf(preset.mName, sizeof(preset.mName), "%s %d", "user preset", n);
    mCurrentPresetIdx = presetIdx;
    if (mEditor) mEditor->RefreshParamControls();
    return true;
  }
  mCurrentPresetIdx = presetIdx;
  int pos = UnserializeParams(&preset.mChunk, 0);
  if (pos <= 0) return false;
  if (mEditor) mEditor->RefreshParamControls();
  return true;
}

// --- State ---

bool IPlugBase::SerializeParams(ByteChunk* chunk) {
  IMutexLock lock(&mMutex);
  bool ok = true;
  for (int i = 0; i < NParams() && ok; ++i) {
    double v = mParams[i].Value();
    ok = chunk->Put(&v) > 0;
  }
  for (int e = 0; e < mParamStrings.count && ok; ++e) {
    char* text = mParamStrings.Text(e);
    if (!text[0]) strcpy(text, "0");  // an empty text state is kept as "0", which a restore skips
    ok = chunk->PutStr(text) > 0;
  }
  return ok;
}

int IPlugBase::UnserializeParams(const ByteChunk* chunk, int startPos) {
  IMutexLock lock(&mMutex);
  int pos = startPos;
  for (int i = 0; i < NParams() && pos >= 0; ++i) {
    double v = 0.0;
    pos = chunk->Get(&v, pos);
    if (pos < 0) v = 0.0;
    if (AllowParamRestore(i, mCurrentPresetIdx)) {
      if (!isfinite(v)) continue;  // a damaged value is not applied
      mParams[i].Set(v);
      OnParamChange(i);
    }
  }
  for (int e = 0; e < mParamStrings.count && pos >= 0; ++e) {
    int32_t length = 0;
    int textPos = chunk->Get(&length, pos);
    if (textPos < 0 || length < 0) {
      pos = -1;
      break;
    }
    long long next = (long long)textPos + length;
    pos = next > 0x7FFFFFFF ? 0x7FFFFFFF : (int)next;
    if (length == 0 || next > chunk->Size()) continue;
    const char* text = (const char*)chunk->GetBytes() + textPos;
    if (length == 1 && text[0] == '0') continue;
    int maxLength = mParamStrings.MaxLength(e);
    int n = length < maxLength ? length : maxLength;
    char* entry = mParamStrings.Text(e);
    memcpy(entry, text, n);
    entry[n] = 0;
    OnParamStringChange(e, 0);
  }
  return pos;
}

// --- Text states ---

void IPlugBase::InitParamStrings(int count, int fixedMaxLength, const int* maxLengths) {
  IMutexLock lock(&mMutex);
  if (count < 0) count = 0;
  mParamStrings.count = count;
  mParamStrings.fixedMaxLength = fixedMaxLength > 0 ? fixedMaxLength : 0;
  mParamStrings.maxLengths.assign(count, 0);
  mParamStrings.entries.clear();
  for (int e = 0; e < count; ++e) {
    int maxLength = mParamStrings.fixedMaxLength;
    if (!maxLength) maxLength = maxLengths && maxLengths[e] > 0 ? maxLengths[e] : 1;
    mParamStrings.maxLengths[e] = maxLength;
    // room for the "0" an empty entry is stored as
    mParamStrings.entries.push_back(std::vector<char>(maxLength + 2, 0));
  }
}

// --- Editor seam ---

void IPlugBase::AttachEditor(IPlugEditor* editor) {
  if (editor == mEditor) return;
  delete mEditor;
  mEditor = editor;
  mEditRect.top = 0;
  mEditRect.left = 0;
  mEditRect.bottom = editor ? (int16_t)editor->Height() : 0;
  mEditRect.right = editor ? (int16_t)editor->Width() : 0;
}

// --- Host names ---

int LookUpHost(const char* productText) {
  static const struct {
    const char* name;
    int code;
  } kHosts[] = {
      {"sonorel", 29},   {"cubase", 3},     {"reaper", 1},      {"nuendo", 4},    {"cakewalk", 5},
      {"samplitude", 8}, {"fruity", 7},     {"live", 9},        {"melodyne", 12}, {"vstmanlib", 13},
      {"aulab", 14},     {"forte", 15},     {"chainer", 16},    {"audition", 17}, {"orion", 18},
      {"sawstudio", 20}, {"logic", 21},     {"digital", 22},    {"audiomulch", 23}, {"presonus", 24},
      {"acoustica", 25}, {"garageband", 26}, {"ardour", 27},    {"wavelab", 28},  {"velk", 30},
  };
  char lower[256];
  int n = 0;
  if (productText) {
    for (; n < 255 && productText[n]; ++n) {
      char ch = productText[n];
      lower[n] = ch >= 'A' && ch <= 'Z' ? (char)(ch - 'A' + 'a') : ch;
    }
  }
  lower[n] = 0;
  for (const auto& host : kHosts) {
    if (strstr(lower, host.name)) return host.code;
  }
  return 0;
}
