// Programs, the parameter state (values and text states) and factory presets of the plug-in base.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "IPlugBase.h"

// Writes and reads the plug-in's state as one byte string: a raw double per parameter in index
// order, then a text with its length in front per text state. Preset slots hold such strings,
// whether built from a value list or taken from the live parameters, and RestorePreset reads them
// back through UnserializeParams. The string carries no names or indexes, so parameters and text
// states must have the same number and order when written and when read.
static void CopyName(char* dest, const char* text, int maxLength) {
  snprintf(dest, maxLength + 1, "%s", text ? text : "");
}

// --- Programs ---

// The first program no preset has filled yet; null when all are taken.
static IPreset* FirstFreePreset(std::vector<IPreset>& presets) {
  for (IPreset& preset : presets)
    if (!preset.mInitialized) return &preset;
  return nullptr;
}

void IPlugBase::MakeDefaultPreset(const char* name, int nPresets) {
  for (int made = 0; made < nPresets; ++made) {
    IPreset* slot = FirstFreePreset(mPresets);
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
  // Only values whose whole part fits an int32 are cut, as 2.9 to 2 and -2.9 to -2. Casting others
  // would be undefined, so they pass through unchanged.
  if (!isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return v;
  return (double)(int32_t)v;
}

void IPlugBase::MakePresetFromList(const char* name, const IPresetValue* values, int count) {
  IMutexLock lock(&mMutex);
  IPreset* slot = FirstFreePreset(mPresets);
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
      // A whole number given for a double parameter works too, because IPresetValue fills
      // doubleValue in both forms.
      v = isIntType ? PresetIntValue(values[i]) : values[i].doubleValue;
    }
    slot->mChunk.Put(&v);
  }
  // Uses the texts as they stand now, so InitParamStrings has to run before presets are made;
  // otherwise the string ends too early and RestorePreset answers false.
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
  // An unfilled slot has no state to read: the parameters keep their present values and the slot
  // just gets a name.
  if (!preset.mInitialized) {
    int n = 1;
    for (const IPreset& other : mPresets) {
      // The number is one more than the names already containing the text, so the first such slot
      // becomes "user preset 1".
      if (strstr(other.mName, "user preset")) ++n;
    }
    preset.mInitialized = true;
    snprintf(preset.mName, sizeof(preset.mName), "%s %d", "user preset", n);
    mCurrentPresetIdx = presetIdx;
    if (mEditor) mEditor->RefreshParamControls();
    return true;
  }
  // Set before the read because UnserializeParams passes this index to AllowParamRestore; it stays
  // changed even when the state turns out bad.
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
    // The value's bytes are consumed before this question, so a refused parameter does not shift
    // the ones after it.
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
    // Added in 64 bits because a damaged length near 0x7FFFFFFF would overflow an int; the
    // position is then capped at that limit.
    long long next = (long long)textPos + length;
    pos = next > 0x7FFFFFFF ? 0x7FFFFFFF : (int)next;
    // An empty text, or one running past the end of the string, leaves the entry as it was.
    if (length == 0 || next > chunk->Size()) continue;
    const char* text = (const char*)chunk->GetBytes() + textPos;
    if (length == 1 && text[0] == '0') continue;
    int maxLength = mParamStrings.MaxLength(e);
    // Longer text is cut: 10 bytes for an entry of at most 4 keep the first 4, with the terminator
    // at index 4.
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
    // Without a fixed length, a missing or non-positive limit becomes 1, so there is always room
    // for one character.
    if (!maxLength) maxLength = maxLengths && maxLengths[e] > 0 ? maxLengths[e] : 1;
    mParamStrings.maxLengths[e] = maxLength;
    // room for the "0" an empty entry is stored as
    mParamStrings.entries.push_back(std::vector<char>(maxLength + 2, 0));
  }
}
