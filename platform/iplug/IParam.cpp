// One plug-in parameter: range, shape, display texts and the value/text conversions.
#include "IParam.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Cuts text to kIParamTextMax characters and terminates it; null becomes an empty string. dest
// must hold kIParamTextMax + 1 bytes.
static void CopyText(char* dest, const char* text) {
  snprintf(dest, kIParamTextMax + 1, "%s", text ? text : "");
}

IParam::IParam()
    : mType(kTypeNone),
      mValue(0.0),
      mDefault(0.0),
      mMin(0.0),
      mMax(1.0),
      mStep(1.0),
      mShape(1.0),
      mDisplayPrecision(0),
      mNegateDisplay(false) {
  mName[0] = 0;
  mLabel[0] = 0;
}

// Shared by the four typed Inits. The range is set first because the default is clamped into it.
// Shape, display precision and negation keep their earlier settings.
void IParam::Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label) {
  mType = type;
  mMin = minVal;
  // A reversed range collapses to the single value minVal, for which GetNormalized answers 0.
  mMax = maxVal < minVal ? minVal : maxVal;
  mStep = step;
  mDefault = defaultVal < mMin ? mMin : defaultVal > mMax ? mMax : defaultVal;
  StoreValue(mDefault);
  CopyText(mName, name);
  CopyText(mLabel, label);
  mDisplayTexts.clear();
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label) {
  Init(kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label);
}

void IParam::InitEnum(const char* name, int defaultVal, int nEnums, const char* label) {
  // Five entries give the range 0 to 4; a count of one or less leaves only 0.
  Init(kTypeEnum, name, defaultVal, 0.0, nEnums > 1 ? nEnums - 1 : 0, 1.0, label);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label) {
  Init(kTypeInt, name, defaultVal, minVal, maxVal, 1.0, label);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label) {
  Init(kTypeDouble, name, defaultVal, minVal, maxVal, step, label);
}

// Rows are appended without a duplicate check; for a repeated value, GetDisplayText finds the row
// added first.
void IParam::SetDisplayText(int value, const char* text) {
  DisplayText row;
  row.value = value;
  CopyText(row.text, text);
  mDisplayTexts.push_back(row);
}

void IParam::SetShape(double shape) {
  // GetNormalized divides by the shape, so zero must never be stored; a rejected shape leaves the
  // old one in place.
  if (shape > 0.0 && isfinite(shape)) mShape = shape;
}

void IParam::Set(double value) {
  if (!isfinite(value)) return;  // a NaN would pass any clamp and poison the plug-in
  StoreValue(value < mMin ? mMin : value > mMax ? mMax : value);
}

void IParam::SetNormalized(double normalizedValue) {
  if (!isfinite(normalizedValue)) return;
  // Clamped before the mapping, since pow of a negative base with a fractional shape gives NaN.
  if (normalizedValue < 0.0) normalizedValue = 0.0;
  if (normalizedValue > 1.0) normalizedValue = 1.0;
  Set(GetNonNormalized(normalizedValue));
}

// The factor is ln(10) / 20, so a value of 20 gives about 10 and 0 gives 1.
double IParam::DBToAmp() const { return exp(LoadValue() * 0.11512925464970228); }

// Inverse of GetNonNormalized: with range 0 to 100 and shape 2, 25 becomes 0.25^(1/2) = 0.5, and
// 0.5 maps back to 100 * 0.5^2 = 25.
double IParam::GetNormalized(double plainValue) const {
  if (!(mMax > mMin)) return 0.0;
  double v = plainValue < mMin ? mMin : plainValue > mMax ? mMax : plainValue;
  return pow((v - mMin) / (mMax - mMin), 1.0 / mShape);
}

double IParam::GetNonNormalized(double normalizedValue) const {
  return mMin + (mMax - mMin) * pow(normalizedValue, mShape);
}

void IParam::GetDisplayForHost(double value, bool normalized, char* text) const {
  if (!isfinite(value)) value = normalized ? GetNormalized() : LoadValue();  // show the current value instead
  double x = normalized ? GetNonNormalized(value) : value;
  // Rows are keyed by whole numbers, so 2.4 shows the row for 2. An empty row falls through to the
  // number.
  int r = IRoundHalfAway(x);
  const char* row = GetDisplayText(r);
  if (row && row[0]) {
    strcpy(text, row);
  } else if (x == 0.0) {
    // Zero has no decimals at any precision, and a negated display never shows it as "-0.00".
    strcpy(text, "0");
  } else if (mDisplayPrecision > 0) {
    snprintf(text, 64, "%.*f", mDisplayPrecision, mNegateDisplay ? -x : x);
  } else {
    snprintf(text, 64, "%d", mNegateDisplay ? -r : r);
  }
}

bool IParam::MapDisplayText(const char* text, double* plainValue) const {
  if (!text) return false;
  // Rows win over numbers: a row "10" with value 3 yields 3. The result isn't clamped here; Set
  // does that.
  for (const DisplayText& row : mDisplayTexts) {
    if (strcmp(row.text, text) == 0) {
      *plainValue = row.value;
      return true;
    }
  }
  double v = strtod(text, nullptr);  // text that is no number reads as 0, as atof does
  if (!isfinite(v)) return false;    // "nan", "inf", "1e999"
  *plainValue = mNegateDisplay ? -v : v;
  return true;
}

const char* IParam::GetDisplayTextAtIdx(int index, int* value) const {
  if (index < 0 || index >= (int)mDisplayTexts.size()) return nullptr;
  if (value) *value = mDisplayTexts[index].value;
  return mDisplayTexts[index].text;
}

const char* IParam::GetDisplayText(int value) const {
  for (const DisplayText& row : mDisplayTexts) {
    if (row.value == value) return row.text;
  }
  return nullptr;
}
