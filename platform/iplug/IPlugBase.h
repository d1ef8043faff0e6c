// The plug-in base: parameters, programs, the parameter state, the parameters-ready gate,
// the processing buffers and the reports to the host. Plug-in classes derive from IPlugVST.
// Names follow the rule for platform/ at the top of Vst2.h.
#pragma once

#include <stdint.h>

#include <vector>

#include "ByteChunk.h"
#include "IMutex.h"
#include "IParam.h"
#include "IPlugEditor.h"
#include "Vst2.h"

// What the entry point hands a plug-in constructor.
struct IPlugInstanceInfo {
  audioMasterCallback mVSTHostCallback;
};

// Longest program name, without the terminator; longer names are cut.
const int kIPresetNameMax = 255;
// Longest effect, product or vendor name, without the terminator.
const int kIPlugNameMax = 127;
// Block size of the internal buffers until the host announces one.
const int kIPlugDefaultBlockSize = 1024;

// One program slot.
struct IPreset {
  bool mInitialized = false;
  char mName[kIPresetNameMax + 1] = {0};
  ByteChunk mChunk;
};

// The text-state table (sub-request 56 gets and sets entries; states append them).
struct IParamStrings {
  int count = 0;
  std::vector<std::vector<char>> entries;  // each sized to its maximum length + 1
  int fixedMaxLength = 0;                   // when not 0, the maximum length of every entry
  std::vector<int> maxLengths;              // per entry, used when fixedMaxLength is 0
  int MaxLength(int index) const { return fixedMaxLength ? fixedMaxLength : maxLengths[index]; }
  char* Text(int index) { return entries[index].data(); }
};

// One value of a factory preset: given as an int for bool, int and enum parameters,
// as a double for double parameters; both give the same state bytes.
struct IPresetValue {
  IPresetValue(int value) : isInt(true), intValue(value), doubleValue(value) {}
  IPresetValue(double value) : isInt(false), intValue(0), doubleValue(value) {}
  bool isInt;
  int32_t intValue;
  double doubleValue;
};

class IPlugBase {
 public:
  // channelIOStr is "inputs-outputs", e.g. "2-2". vendorVersion is packed major << 16 |
  // minor << 8 | patch. IDs are four-character codes.
  IPlugBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName, const char* productName,
            const char* mfrName, int vendorVersion, int uniqueID, int mfrID, int latency, bool plugDoesMidi,
            bool plugDoesChunks, bool plugIsInst);
  virtual ~IPlugBase();
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // --- Overrides of a plug-in class (this order is the order of the virtual slots) ---
  // Sample rate or block size changed, or the plug-in was switched off.
  // Audio thread: a host may set the sample rate from its processing.
  virtual void Reset();
  // A parameter's value changed (host, editor, program, state, open).
  virtual void OnParamChange(int paramIdx);
  // Audio thread: one block in 64-bit samples; runs only once the parameters-ready gate is
  // open. The default copies inputs to outputs.
  virtual void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames);

  // --- Hooks with lock-only defaults ---
  virtual void OnActivate(bool active);
  virtual void OnGUIOpen();
  virtual void OnGUIClose();
  virtual void OnClose();
  virtual void ProcessMidiMsg(int deltaFrames, uint8_t status, uint8_t data1, uint8_t data2);
  virtual void ProcessSysEx(int deltaFrames, int size, const uint8_t* data);
  // Fills name (at least 64 bytes) and answers true when the key has a name.
  virtual bool MidiNoteName(int noteNumber, char* name);
  virtual void OnParamStringChange(int index, int flags);
  virtual void OnStateVersion(int version);
  virtual bool AllowParamRestore(int paramIdx, int presetIdx);
  // Delivers every parameter to OnParamChange in index order.
  virtual void OnParamReset();

  // --- Parameters ---
  int NParams() const { return (int)mParams.size(); }
  IParam* GetParam(int paramIdx) { return paramIdx >= 0 && paramIdx < NParams() ? &mParams[paramIdx] : nullptr; }
  // An editor control changed a parameter: set it, tell the host, run OnParamChange.
  void SetParameterFromGUI(int paramIdx, double normalizedValue);

  // --- Host and stream facts ---
  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  // Audio thread: sample rate * 60 / tempo, from the host's time information; 0 without a
  // valid tempo.
  double GetSamplesPerBeat();
  // Host code from LookUpHost (-1 until the first open or query) and its packed version.
  int GetHost();
  int GetHostVersion() const { return mHostVersion; }
  int GetEffectVersion(bool decimal) const;
  const char* GetEffectName() const { return mEffectName; }
  const char* GetProductName() const { return mProductName; }
  const char* GetMfrName() const { return mMfrName; }
  int NInChannels() const { return (int)mInConnected.size(); }
  int NOutChannels() const { return (int)mOutConnected.size(); }
  bool IsInChannelConnected(int channel) const;
  bool IsOutChannelConnected(int channel) const;

  // --- Reports to the host ---
  void InformHostOfParamChange(int paramIdx, double normalizedValue);  // automation
  void BeginInformHostOfParamChange(int paramIdx);                      // begin edit
  void EndInformHostOfParamChange(int paramIdx);                        // end edit

  // --- Programs ---
  // Fills the next nPresets unfilled slots under name ("Default" when null) with empty states.
  void MakeDefaultPreset(const char* name = nullptr, int nPresets = 1);
  // Fills the next unfilled slot with one value per parameter in index order.
  template <class... Values>
  void MakePreset(const char* name, Values... values) {
    const IPresetValue list[] = {IPresetValue(values)...};
    MakePresetFromList(name, list, (int)sizeof...(Values));
  }
  void MakePresetFromList(const char* name, const IPresetValue* values, int count);
  // Adds one "Default" slot when the plug-in has none (entry point).
  void EnsureDefaultPreset();
  int NPresets() const { return (int)mPresets.size(); }
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  // Name of slot presetIdx; "" outside the slots.
  const char* GetPresetName(int presetIdx) const;
  const IPreset* GetPreset(int presetIdx) const;
  // Stores the current state into the current program; renames it when name is not empty.
  void ModifyCurrentPreset(const char* name = nullptr);
  // Makes presetIdx current and applies its state; false outside the slots or on a bad state.
  bool RestorePreset(int presetIdx);

  // --- State ---
  // Appends the values (8-byte doubles in index order) and the text states.
  bool SerializeParams(ByteChunk* chunk);
  // Reads them back from startPos; answers the position after the state, or -1 when the
  // string ended first (the cut-off parameter gets 0.0 clamped).
  int UnserializeParams(const ByteChunk* chunk, int startPos);

  // --- Text states ---
  // Declares count text states, each at most fixedMaxLength characters, or maxLengths[i]
  // when fixedMaxLength is 0.
  void InitParamStrings(int count, int fixedMaxLength, const int* maxLengths);

  // --- Editor seam ---
  // Takes ownership; sets the has-editor flag and the editor rectangle.
  virtual void AttachEditor(IPlugEditor* editor);
  IPlugEditor* GetEditor() const { return mEditor; }

  // --- Processing entries (called by the wrapper with the instance lock held) ---
  // Audio thread: double form; the host's buffers are the plug-in's buffers.
  void ProcessBuffers(double** inputs, double** outputs, int nFrames);
  // Audio thread: float forms; host floats through the internal double buffers, at most the
  // block size per call; larger blocks are processed in slices, nFrames <= 0 does nothing.
  void ProcessBuffers(float** inputs, float** outputs, int nFrames);
  void ProcessBuffersAccumulating(float** inputs, float** outputs, int nFrames);

  IMutex* GetMutex() { return &mMutex; }

  // The parameters-ready gate: processing runs only once this is true; never cleared.
  bool mParamsReady = false;
  // The text-state table.
  IParamStrings mParamStrings;

 protected:
  // Sets the rate (values <= 0 or not finite are ignored) and resizes the buffers
  // (block sizes <= 0 are ignored); both then Reset.
  // Audio thread: SetSampleRate, which a host may call from its processing.
  void SetSampleRate(double sampleRate);
  void SetBlockSize(int blockSize);
  // Connects channels 0..n-1 of the inputs or outputs and disconnects the rest.
  void SetInputChannelConnections(int nConnected);
  void SetOutputChannelConnections(int nConnected);
  // Requests to the host; the wrapper fills this in.
  // Audio thread: the time request during processing.
  virtual VstIntPtr HostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  // Asks the host's product and version once and sets the host code.
  void SetHost();

  IMutex mMutex;
  std::vector<IParam> mParams;
  std::vector<IPreset> mPresets;
  int mCurrentPresetIdx = 0;
  char mEffectName[kIPlugNameMax + 1];
  char mProductName[kIPlugNameMax + 1];
  char mMfrName[kIPlugNameMax + 1];
  int mUniqueID;
  int mMfrID;
  int mVersion;  // packed
  int mLatency;
  bool mDoesMidi;
  bool mDoesChunks;
  bool mIsInst;
  double mSampleRate = 44100.0;
  int mBlockSize = kIPlugDefaultBlockSize;
  int mHost = -1;
  int mHostVersion = 0;
  IPlugEditor* mEditor = nullptr;
  ERect mEditRect = {0, 0, 0, 0};

 private:
  void ProcessFloatSlice(float** inputs, float** outputs, int offset, int nFrames, bool accumulate);
  void ResizeBuffers();

  std::vector<bool> mInConnected;
  std::vector<bool> mOutConnected;
  std::vector<std::vector<double>> mInData;   // internal double buffers, block size each
  std::vector<std::vector<double>> mOutData;
  std::vector<double*> mInPtrs;
  std::vector<double*> mOutPtrs;
};

// Host code from a host's product text (0 when none of the known names is in it).
int LookUpHost(const char* productText);

// Four-character code as an int, e.g. IPlugFourCC('b','1','g','Q').
constexpr int IPlugFourCC(char a, char b, char c, char d) {
  return ((int)(unsigned char)a << 24) | ((int)(unsigned char)b << 16) | ((int)(unsigned char)c << 8) |
         (int)(unsigned char)d;
}
