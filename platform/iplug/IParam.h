// One plug-in parameter: type, plain value and range, shape, display texts and precision,
// and the conversions between plain values, normalized values and texts.
#pragma once

#include <stdint.h>

#include <vector>

// Longest name, label or display text a parameter keeps, without the terminator.
const int kIParamTextMax = 31;

class IParam {
 public:
  enum EParamType { kTypeNone = 0, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };

  struct DisplayText {
    int32_t value;
    char text[kIParamTextMax + 1];
  };

  IParam();

  // Each Init sets the type, range, default (also the current value) and label, and
  // clears the display texts. An enum runs from 0 to nEnums - 1.
  void InitBool(const char* name, bool defaultVal, const char* label = "");
  void InitEnum(const char* name, int defaultVal, int nEnums, const char* label = "");
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "");
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "");

  // Adds a display-text row (bool and enum parameters get one per value).
  void SetDisplayText(int value, const char* text);
  // Normalized n maps to min + (max - min) * n^shape; shape must be above 0.
  void SetShape(double shape);
  void SetDisplayPrecision(int precision) { mDisplayPrecision = precision < 0 ? 0 : precision; }
  void NegateDisplay() { mNegateDisplay = true; }
  bool DisplayIsNegated() const { return mNegateDisplay; }

  // Plain value, clamped into the range; a non-finite value is ignored.
  void Set(double value);
  // Normalized value 0..1, mapped through the shape; a non-finite value is ignored.
  void SetNormalized(double normalizedValue);

  double Value() const { return LoadValue(); }
  int Int() const { return (int)LoadValue(); }
  bool Bool() const { return LoadValue() >= 0.5; }
  double DBToAmp() const;
  double GetNormalized() const { return GetNormalized(LoadValue()); }
  double GetNormalized(double plainValue) const;
  double GetNonNormalized(double normalizedValue) const;

  // Display text at the current value, or at value (normalized when `normalized`).
  // A number can be longer than a row text: callers pass at least 64 bytes.
  void GetDisplayForHost(char* text) const { GetDisplayForHost(LoadValue(), false, text); }
  void GetDisplayForHost(double value, bool normalized, char* text) const;
  // Text to plain value: an exact display-text match first, else the text as a number
  // (negated for a negated display). Answers false for "nan"/"inf" or text that is no number.
  bool MapDisplayText(const char* text, double* plainValue) const;

  const char* GetNameForHost() const { return mName; }
  const char* GetLabelForHost() const { return mLabel; }
  int GetNDisplayTexts() const { return (int)mDisplayTexts.size(); }
  // Text of row index (not value); null outside the rows.
  const char* GetDisplayTextAtIdx(int index, int* value = nullptr) const;
  // Text of the first row with this value; null when there is none.
  const char* GetDisplayText(int value) const;

  EParamType Type() const { return mType; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }
  double GetShape() const { return mShape; }
  double GetDefault() const { return mDefault; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }

 private:
  void Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal, double step,
            const char* label);
  // The value is set under the instance lock by any thread (host, automation, processing) while
  // the editor reads it in its drawing without the lock: it is read and written whole. A plain
  // double keeps the parameter copyable for the kit's list.
  double LoadValue() const {
    double value;
    __atomic_load(&mValue, &value, __ATOMIC_RELAXED);
    return value;
  }
  void StoreValue(double value) { __atomic_store(&mValue, &value, __ATOMIC_RELAXED); }

  EParamType mType;
  double mValue;
  double mDefault;
  double mMin;
  double mMax;
  double mStep;
  double mShape;
  int mDisplayPrecision;
  bool mNegateDisplay;
  char mName[kIParamTextMax + 1];
  char mLabel[kIParamTextMax + 1];
  std::vector<DisplayText> mDisplayTexts;
};

// Half away from zero, as every plug-in rounds parameter values.
// Out-of-range values saturate instead of overflowing.
inline int IRoundHalfAway(double value) {
  double rounded = value >= 0.0 ? value + 0.5 : value - 0.5;
  if (!(rounded > -2147483648.0)) return value != value ? 0 : (int)-2147483647 - 1;
  if (rounded >= 2147483647.0) return 2147483647;
  return (int)rounded;
}
