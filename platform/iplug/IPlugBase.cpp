// The plug-in base: parameters, host facts and reports, gated processing, the editor seam.
#include "IPlugBase.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Keeps a plug-in's channel flags, host facts and buffers, and brings host blocks to
// ProcessDoubleReplacing. Float blocks pass through the internal double buffers in slices of at
// most mBlockSize, while 64-bit blocks reach the plug-in in the host's own memory. Both paths
// leave the plug-in uncalled until mParamsReady is true. Reports and queries to the host go
// through HostCallback, which answers 0 here until a derived class overrides it. Hooks such as
// OnParamChange lock mMutex even when their caller holds it, so the mutex must allow re-entry by
// its own thread.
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
  // Names run "- 1 -", "- 2 -" and so on, but mInitialized stays false, so the preset makers still
  // see these slots as free.
  for (int k = 0; k < NPresets(); ++k) snprintf(mPresets[k].mName, sizeof(mPresets[k].mName), "- %d -", k + 1);

  int nIn = 0, nOut = 0;
  // Both numbers must parse: "2-2" gives two inputs and two outputs, while "2" alone or null gives
  // no channels at all.
  if (!channelIOStr || sscanf(channelIOStr, "%d-%d", &nIn, &nOut) != 2) nIn = nOut = 0;
  if (nIn < 0) nIn = 0;
  if (nOut < 0) nOut = 0;
  // The lengths of these two vectors are the channel counts that NInChannels and NOutChannels
  // report, so they must be set before ResizeBuffers uses them.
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
    // With 2 inputs and 4 outputs, outputs 0 and 1 get copies and outputs 2 and 3 are zeroed; a
    // null output is skipped.
    if (!outputs[c]) continue;
    if (c < n && inputs[c]) {
      // A host may process in place: the same pointer needs no copy, and memmove allows buffers
      // that partly overlap.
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
  // Refused before anything changes, so neither the host nor OnParamChange hears of a bad index or
  // a NaN.
  if (!param || !isfinite(normalizedValue)) return;
  param->SetNormalized(normalizedValue);
  // The value is read back from the parameter, so the host is told what was really stored, not
  // what was asked for.
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx);
}

double IPlugBase::GetSamplesPerBeat() {
  VstTimeInfo* info = (VstTimeInfo*)HostCallback(audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f);
  // The host shares one record between its threads and refreshes it word by word while another
  // thread's plug-in may read it: each field is read whole, once.
  double tempo = 0.0;
  VstInt32 flags = 0;
  if (info) {
    flags = __atomic_load_n(&info->flags, __ATOMIC_RELAXED);
    __atomic_load(&info->tempo, &tempo, __ATOMIC_RELAXED);
  }
  // The negated comparison also catches NaN, and a missing record leaves flags at 0, so both end
  // as "no tempo". At 44100 Hz and 120 beats per minute the result is 22050 samples.
  if (!(flags & kVstTempoValid) || !(tempo >= 0.0) || !isfinite(tempo)) tempo = 0.0;
  return tempo > 0.0 ? mSampleRate * 60.0 / tempo : 0.0;
}

int IPlugBase::GetHost() {
  // -1 means not asked yet. An unknown host gets code 0, so it is not queried again.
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
    // The range test comes before the cast to int; a refused answer leaves the version at 0.
    if (decimal > 0 && decimal < 0x7FFFFFFF) {
      int v = (int)decimal;
      // Two decimal digits go into each byte: 12345 splits into 1, 23 and 45 and becomes 0x01172D.
      mHostVersion = ((v / 10000) << 16) | (((v / 100) % 100) << 8) | (v % 100);
    }
  }
  mHost = LookUpHost(product);
  // For these LookUpHost codes, inputs from the third on count as unconnected and are fed zeros in
  // the float path, while outputs from the third on count as connected and are written. The first
  // two channels keep their flags.
  if (mHost == 15 || mHost == 17 || mHost == 18 || mHost == 20) {
    for (int c = 2; c < NInChannels(); ++c) mInConnected[c] = false;
    for (int c = 2; c < NOutChannels(); ++c) mOutConnected[c] = true;
  }
}

int IPlugBase::GetEffectVersion(bool decimal) const {
  if (!decimal) return mVersion;
  // The reverse of the packing in SetHost: 0x00010203 becomes 10203.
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
  // Written as a negation so that NaN is refused too; a refused rate also skips Reset.
  if (!(sampleRate > 0.0) || !isfinite(sampleRate)) return;
  mSampleRate = sampleRate;
  Reset();
}

void IPlugBase::SetBlockSize(int blockSize) {
  if (blockSize <= 0) return;
  // An unchanged size keeps the buffers and their contents, but Reset runs either way.
  if (blockSize != mBlockSize) {
    mBlockSize = blockSize;
    ResizeBuffers();
  }
  Reset();
}

void IPlugBase::SetInputChannelConnections(int nConnected) {
  // A count of 0 or less disconnects all inputs, and one above the channel count connects them all
  // without adding channels.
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
  // The assignments above may move the samples, so the pointers must be taken again; processing
  // must not run meanwhile, which the wrapper ensures with the instance lock.
  for (int c = 0; c < NInChannels(); ++c) mInPtrs[c] = mInData[c].data();
  for (int c = 0; c < NOutChannels(); ++c) mOutPtrs[c] = mOutData[c].data();
}

void IPlugBase::ProcessBuffers(double** inputs, double** outputs, int nFrames) {
  if (nFrames <= 0 || !outputs || (!inputs && NInChannels() > 0)) return;
  if (mParamsReady) ProcessDoubleReplacing(inputs, outputs, nFrames);
}

void IPlugBase::ProcessBuffers(float** inputs, float** outputs, int nFrames) {
  // 2500 frames with a block size of 1024 run as 1024, 1024 and 452. The loop ends only because
  // mBlockSize is above 0, which SetBlockSize enforces.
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
    // A null or disconnected input becomes zeros, so the plug-in finds a full buffer for each of
    // its input channels.
    const float* hostIn = inputs && inputs[c] && mInConnected[c] ? inputs[c] + offset : nullptr;
    for (int i = 0; i < nFrames; ++i) in[i] = hostIn ? hostIn[i] : 0.0;
  }
  // Before the gate opens, the output buffers still hold the zeros from ResizeBuffers, so the host
  // receives silence or has nothing added.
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

// --- Editor seam ---

void IPlugBase::AttachEditor(IPlugEditor* editor) {
  // Attaching the current editor again must return here, or the delete below would destroy the
  // object about to be stored.
  if (editor == mEditor) return;
  delete mEditor;
  mEditor = editor;
  mEditRect.top = 0;
  mEditRect.left = 0;
  mEditRect.bottom = editor ? (int16_t)editor->Height() : 0;
  mEditRect.right = editor ? (int16_t)editor->Width() : 0;
}
