// The editor's control base and the kit's stock controls the plug-ins build on.
#pragma once

#include "IGraphicsStructs.h"

class IGraphics;
class IPlugBase;
class IParam;

class IControl {
 public:
  IControl(IPlugBase* plug, const IRECT& rect, int paramIdx = -1, IChannelBlend blend = IChannelBlend());
  virtual ~IControl() {}
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // --- Mouse, in the order of the kit's slots ---
  // Right button: the list popup or the text entry; any other button: forgets a closed popup.
  virtual void OnMouseDown(int x, int y, IMouseMod* mod);
  virtual void OnMouseUp(int x, int y, IMouseMod* mod) { (void)x, (void)y, (void)mod; }
  virtual void OnMouseDrag(int x, int y, int dx, int dy, IMouseMod* mod) {
    (void)x, (void)y, (void)dx, (void)dy, (void)mod;
  }
  // Back to the default value, when one is known.
  virtual void OnMouseDblClick(int x, int y, IMouseMod* mod);
  // Steps the parameter: 1 % of the range, or half a list position, per notch; a tenth with Ctrl/Shift.
  virtual void OnMouseWheel(int x, int y, IMouseMod* mod, int notches);
  virtual void OnMouseOver(int x, int y, IMouseMod* mod) { (void)x, (void)y, (void)mod; }
  virtual void OnMouseOut() {}

  virtual bool Draw(IGraphics* graphics) = 0;

  // The plug-in's value (normalized); the first one also becomes the default.
  virtual void SetValueFromPlug(double value);
  // A value the user chose outside a drag (popup, text entry): always sent to the plug-in.
  virtual void SetValueFromUserInput(double value);
  // The popup's answer to its owner: (text, item), or ("", -1) when it closed without a choice.
  virtual void TextFromPopup(const char* text, int item) { (void)text, (void)item; }

  virtual void Hide(bool hide);
  virtual void GrayOut(bool gray);
  virtual bool IsHit(int x, int y) { return mTargetRECT.Contains(x, y); }
  // Clamps the value and marks the control for redraw; with push the value goes to the plug-in.
  virtual void SetDirty(bool pushParamToPlug = true);
  virtual void SetClean() {
    mDirty = mRedraw;
    mRedraw = false;
  }
  virtual bool IsDirty() { return mDirty; }

  // The prompt for the parameter: the list popup for a list parameter, else the text entry.
  void OpenPromptPopup();

  int ParamIdx() const { return mParamIdx; }
  IParam* GetParam();
  IPlugBase* GetPlug() { return mPlug; }
  IGraphics* GetGUI() { return mGraphics; }
  double GetValue() const { return mValue; }
  const IRECT* GetRECT() const { return &mRECT; }
  const IRECT* GetTargetRECT() const { return &mTargetRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  bool IsHidden() const { return mHide; }
  bool IsGrayed() const { return mGrayed; }
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  double GetDefaultValue() const { return mDefaultValue; }

  // Set by IGraphics::AttachControl.
  void SetGUI(IGraphics* graphics) { mGraphics = graphics; }

  IControl* mOwner = nullptr;  // the control that opened this one (the list popup), else null

 protected:
  IPlugBase* mPlug;
  IGraphics* mGraphics = nullptr;
  IRECT mRECT, mTargetRECT;
  int mParamIdx;
  double mValue = 0.0;
  double mDefaultValue = -1.0;
  double mClampLo = 0.0, mClampHi = 1.0;
  bool mDirty = true, mHide = false, mGrayed = false, mRedraw = false, mDisablePrompt = false;
  IChannelBlend mBlend;
};

// What the kit asks of the list popup; the plug-ins' shared code supplies the popup itself.
class IPopupControl : public IControl {
 public:
  using IControl::IControl;
  virtual void AddPopupItem(const char* text) = 0;
  // Selects the item of the parameter's value, records the owner and shows the popup.
  virtual void SetOwner(int paramIdx, IControl* owner) = 0;
};

// Drag handling of every knob: vertical (direction 0) or horizontal, value per pixel by gearing.
class IKnobControl : public IControl {
 public:
  IKnobControl(IPlugBase* plug, const IRECT& rect, int paramIdx, int direction = 0, double gearing = 4.0)
      : IControl(plug, rect, paramIdx), mDirection(direction), mGearing(gearing) {}
  void OnMouseDrag(int x, int y, int dx, int dy, IMouseMod* mod) override;

 protected:
  int mDirection;  // 0 vertical, otherwise horizontal
  double mGearing;
};

// A fixed line of text.
class ITextControl : public IControl {
 public:
  ITextControl(IPlugBase* plug, const IRECT& rect, const IText* text, const char* str = "");
  void SetTextFromPlug(const char* str);
  const char* GetText() const { return mStr; }
  bool Draw(IGraphics* graphics) override;

 protected:
  IText mText;
  char mStr[128];
};
