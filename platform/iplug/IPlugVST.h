// The VST 2 wrapper of the plug-in base: the AEffect record, its entry functions and the
// dispatcher, including the vendor-specific sub-requests and the state chunks.
#pragma once

#include "IPlugBase.h"
#include "Vst2.h"

// Cockos-extension bits, set by the capability queries.
const int kIPlugCockosExtensions = 1;
const int kIPlugCockosViewAsConfig = 2;

class IPlugVST : public IPlugBase {
 public:
  IPlugVST(IPlugInstanceInfo instanceInfo, int nParams, const char* channelIOStr, int nPresets,
           const char* effectName, const char* productName, const char* mfrName, int vendorVersion, int uniqueID,
           int mfrID, int latency = 0, bool plugDoesMidi = false, bool plugDoesChunks = false,
           bool plugIsInst = false);
  ~IPlugVST() override;

  AEffect* GetAEffect() { return &mAEffect; }
  // The plug-in object behind a record, or null.
  static IPlugVST* FromAEffect(AEffect* effect);

  // The record's entry functions.
  // Audio thread: the three process entries, and the dispatcher for effSetSampleRate.
  static VstIntPtr VSTCALLBACK VSTDispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr, float opt);
  static void VSTCALLBACK VSTProcess(AEffect* effect, float** inputs, float** outputs, VstInt32 nFrames);
  static void VSTCALLBACK VSTProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 nFrames);
  static void VSTCALLBACK VSTProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs,
                                                    VstInt32 nFrames);
  static float VSTCALLBACK VSTGetParameter(AEffect* effect, VstInt32 index);
  static void VSTCALLBACK VSTSetParameter(AEffect* effect, VstInt32 index, float value);

  void AttachEditor(IPlugEditor* editor) override;
  int GetCockosBits() const { return mCockosBits; }

 protected:
  // Audio thread: the time request during processing.
  VstIntPtr HostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

 private:
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  // effEditOpen and effEditClose: the window work outside the instance lock, the hooks inside it.
  VstIntPtr OpenEditor(void* parent);
  VstIntPtr CloseEditor();
  VstIntPtr VendorSpecific(VstInt32 subRequest, VstIntPtr value, void* ptr, float opt);
  VstIntPtr GetChunk(void** data, bool isBank);
  VstIntPtr SetChunk(const void* data, VstIntPtr size, bool isBank);
  VstIntPtr CanDo(const char* capability);

  AEffect mAEffect;
  audioMasterCallback mHostCallback;
  int mCockosBits = 0;
  ByteChunk mBankChunk;
  ByteChunk mPresetChunk;
  VstSpeakerArrangement mInputSpkrArr;
  VstSpeakerArrangement mOutputSpkrArr;
};
