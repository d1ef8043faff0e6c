// The VST 2 wrapper's capability answers, vendor-specific sub-requests and state chunks.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "IPlugVST.h"

// Answers the host's capability queries and vendor-specific requests, and saves and restores
// plug-in state as byte chunks. GetChunk writes the effect version ahead of the parameters, and
// SetChunk reads them back in that order, passing the version to OnStateVersion before the
// parameters are unpacked. The two share one member buffer for banks and one for presets.
static const VstInt32 kCockosWheelRequest = IPlugFourCC('s', 't', 'C', 'A');
static const VstIntPtr kCockosWheelValue = IPlugFourCC('W', 'h', 'e', 'e');

// Limits instead of truncating: where VstIntPtr has 64 bits, a plain cast would turn 0x100000001
// into 1.
static int ClampToInt(VstIntPtr value) {
  if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (value < -0x7FFFFFFF) return -0x7FFFFFFF;
  return (int)value;
}

VstIntPtr IPlugVST::CanDo(const char* capability) {
  if (!strcmp(capability, "receiveVstTimeInfo")) return 1;
  // This query has a side effect: the bit set here is what GetCockosBits reports later.
  if (!strcmp(capability, "hasCockosExtensions")) {
    mCockosBits |= kIPlugCockosExtensions;
    return kVendorCanDoAnswer;
  }
  // A Linux host that reads this hands the editor something other than an X11 window.
  if (!strcmp(capability, "hasCockosViewAsConfig")) return 0;
  if (!strcmp(capability, "sendVstEvents") || !strcmp(capability, "sendVstMidiEvent") ||
      !strcmp(capability, "receiveVstEvents") || !strcmp(capability, "receiveVstMidiEvent")) {
    return mDoesMidi ? 1 : 0;
  }
  return 0;
}

VstIntPtr IPlugVST::VendorSpecific(VstInt32 subRequest, VstIntPtr value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  // value is an index only for some requests, so param may be null here and the cases that use it
  // test it. The range check comes before the cast to int, so a large value can't wrap into a
  // valid index.
  IParam* param = value >= 0 && value < NParams() ? GetParam((int)value) : nullptr;
  switch (subRequest) {
    case kVendorParamDisplay:
      if (!text) return 0;
      if (param) {
        char display[64];
        param->GetDisplayForHost(opt, true, display);
        strcpy(text, display);
      }
      return kVendorHandled;
    case kVendorParamSteps:
      if (!param || (param->Type() != IParam::kTypeBool && param->Type() != IParam::kTypeEnum)) return 0;
      if (ptr) *static_cast<VstInt32*>(ptr) = param->GetNDisplayTexts();
      return kVendorHandled;
    case kVendorString2Param: {
      if (!text || !param) return 0;
      if (!text[0]) return kVendorHandled;
      double v = 0.0;
      if (!param->MapDisplayText(text, &v)) return 0;  // "nan", "inf": the text stays
      snprintf(text, 32, "%.17f", param->GetNormalized(v));
      return kVendorHandled;
    }
    case kVendorParamString: {
      if (value < 0 || !text || value >= mParamStrings.count) return 0;
      int e = (int)value;
      char* entry = mParamStrings.Text(e);
      // The first character picks the direction: non-empty text is stored, cut to the entry's
      // maximum length, and empty text asks for the stored string. An entry therefore can't be
      // emptied through this request.
      if (text[0]) {
        int maxLength = mParamStrings.MaxLength(e);
        int n = (int)strnlen(text, maxLength);
        memcpy(entry, text, n);
        entry[n] = 0;
        OnParamStringChange(e, 0);
      } else {
        strcpy(text, entry);
      }
      return kVendorHandled;
    }
    case kVendorStateVersion:
      OnStateVersion(ClampToInt(value));
      return 0;
    case kCockosWheelRequest:
      if (value == kCockosWheelValue && mEditor) return mEditor->OnHostWheel(opt);
      return 0;
    default:
      return 0;
  }
}

// The host receives a pointer into the member buffer, not a copy. The next save or load of the
// same kind clears that buffer.
VstIntPtr IPlugVST::GetChunk(void** data, bool isBank) {
  ByteChunk* chunk = isBank ? &mBankChunk : &mPresetChunk;
  chunk->Clear();
  int32_t version = GetEffectVersion(true);
  chunk->Put(&version);
  if (isBank) ModifyCurrentPreset();
  if (!SerializeParams(chunk) || chunk->Size() <= 0) return 0;
  *data = chunk->GetBytes();
  return chunk->Size();
}

VstIntPtr IPlugVST::SetChunk(const void* data, VstIntPtr size, bool isBank) {
  // The size is cast to int below, so anything that would not fit is refused before the buffer is
  // touched.
  if (size < 0 || size > 0x7FFFFFFF) return 0;
  ByteChunk* chunk = isBank ? &mBankChunk : &mPresetChunk;
  chunk->Clear();
  chunk->PutBytes(data, (int)size);
  int32_t version = 0;
  int pos = chunk->Get(&version, 0);
  if (pos < 0) version = 0;
  OnStateVersion(version);
  pos = UnserializeParams(chunk, pos);
  if (pos <= 0) return 0;
  if (mEditor) mEditor->RefreshParamControls();
  return 1;
}
