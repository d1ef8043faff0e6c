// The control base with the plug-ins' prompt and wheel handling, and the kit's stock controls.
#include "IControl.h"

#include <stdio.h>

#include <algorithm>

#include "IGraphics.h"
#include "IPlugBase.h"

// Keeps each control's value in step with the plug-in and turns mouse input into changes of it.
// User edits set mValue and call SetDirty(true), which clamps the value, marks the control dirty
// and sends it to the plug-in; values arriving from the plug-in pass through SetDirty(false), so
// they are not sent back. A right press leads to the list popup or the text entry, and the popup
// pointer kept in the shared IGraphics tells the next press that a list was open.
IControl::IControl(IPlugBase* plug, const IRECT& rect, int paramIdx, IChannelBlend blend)
    : mPlug(plug), mRECT(rect), mTargetRECT(rect), mParamIdx(paramIdx), mBlend(blend) {}

IParam* IControl::GetParam() { return mPlug && mParamIdx >= 0 ? mPlug->GetParam(mParamIdx) : nullptr; }

void IControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  (void)x, (void)y;
  if (mod && mod->R) {
    if (mParamIdx < 0 || mDisablePrompt) return;
    if (mGraphics && mGraphics->mPromptPopup) {
      // The press that closed a list only forgets it.
      mGraphics->mPromptPopup = nullptr;
      return;
    }
    OpenPromptPopup();
  } else if (mGraphics) {
    mGraphics->mPromptPopup = nullptr;
  }
}

void IControl::OnMouseDblClick(int x, int y, IMouseMod* mod) {
  (void)x, (void)y, (void)mod;
  // A negative default means the plug-in has not supplied a value yet, so there is nothing to
  // return to.
  if (mDefaultValue >= 0.0) {
    mValue = mDefaultValue;
    SetDirty(true);
  }
}

void IControl::OnMouseWheel(int x, int y, IMouseMod* mod, int notches) {
  (void)x, (void)y;
  IParam* param = GetParam();
  if (!param) return;
  float step = 0.01f;
  if (param->Type() == IParam::kTypeEnum || param->Type() == IParam::kTypeBool) {
    int n = param->GetNDisplayTexts();
    // Without texts, half a position of the value range.
    if (n <= 0) n = std::max(1, (int)(param->GetMax() - param->GetMin()) + 1);
    // Four texts give 0.5 / 4 = 0.125 a notch, so two notches cover a quarter of the range.
    step = 0.5f / (float)n;
  }
  float delta = (mod && (mod->C || mod->S)) ? step * 0.1f * (float)notches : step * (float)notches;
  mValue += delta;
  SetDirty(true);
}

void IControl::SetValueFromPlug(double value) {
  // -1 marks the default as unset; only the first non-negative value is kept.
  if (mDefaultValue < 0.0) mDefaultValue = value;
  if (mValue != value) {
    mValue = value;
    SetDirty(false);
    // SetClean copies mRedraw into mDirty, so the control stays dirty for one more pass.
    mRedraw = true;
  }
}

void IControl::SetValueFromUserInput(double value) {
  mValue = value;
  SetDirty(true);
  mRedraw = true;
}

void IControl::Hide(bool hide) {
  mHide = hide;
  mRedraw = true;
  SetDirty(false);
}

void IControl::GrayOut(bool gray) {
  mGrayed = gray;
  mBlend.mWeight = gray ? 0.25f : 1.0f;
  SetDirty(false);
}

void IControl::SetDirty(bool pushParamToPlug) {
  // Clamping comes before the push, so callers may overshoot the range freely.
  mValue = std::min(std::max(mValue, mClampLo), mClampHi);
  mDirty = true;
  if (pushParamToPlug && mPlug && mParamIdx >= 0) mPlug->SetParameterFromGUI(mParamIdx, mValue);
}

void IControl::OpenPromptPopup() {
  IParam* param = GetParam();
  if (!param || mDisablePrompt || !mGraphics) return;
  int n = param->GetNDisplayTexts();
  bool isList = param->Type() == IParam::kTypeEnum || param->Type() == IParam::kTypeBool;
  IPopupControl* popup = (n > 0 && isList) ? mGraphics->NewPromptPopup(mRECT.L, mRECT.T, 70, 1) : nullptr;
  // Also taken when no popup could be had for a list parameter.
  if (!popup) {
    mGraphics->PromptUserInput(this, param, &mRECT);
    mRedraw = true;
    return;
  }
  for (int i = 0; i < n; ++i) popup->AddPopupItem(param->GetDisplayTextAtIdx(i));
  // Centred on the control, then kept 6 pixels inside the editor, left and top first.
  const IRECT* pr = popup->GetRECT();
  int pw = pr->W(), ph = pr->H();
  // dx and dy are shifts from the popup's present place, not positions: a 100 wide list on a 40
  // wide control gets dx = -30.
  int dx = (int)((double)(mRECT.W() - pw) * 0.5), dy = (int)((double)(mRECT.H() - ph) * 0.5);
  int ew = mGraphics->Width(), eh = mGraphics->Height();
  if (pr->L + dx < 6) dx = 6 - pr->L;
  else if (pr->L + dx + pw > ew - 6) dx = ew - pr->L - pw - 6;
  if (pr->T + dy < 6) dy = 6 - pr->T;
  else if (pr->T + dy + ph > eh - 6) dy = eh - pr->T - ph - 6;
  // A list larger than the editor keeps its start visible: the left and top bounds win.
  if (pr->L + dx < 6) dx = 6 - pr->L;
  if (pr->T + dy < 6) dy = 6 - pr->T;
  popup->SetRECT(IRECT(pr->L + dx, pr->T + dy, pr->R + dx, pr->B + dy));
  const IRECT* tr = popup->GetTargetRECT();
  // The hit area takes the same shift as the drawn one, so clicks still match the items.
  popup->SetTargetRECT(IRECT(tr->L + dx, tr->T + dy, tr->R + dx, tr->B + dy));
  popup->SetOwner(mParamIdx, this);
  mRedraw = true;
}

// --- IKnobControl ---

void IKnobControl::OnMouseDrag(int x, int y, int dx, int dy, IMouseMod* mod) {
  (void)x, (void)y;
  double gearing = mGearing;
  if (mod && (mod->C || mod->S)) gearing *= 10.0;
  if (mDirection == 0) {
    // T - B is negative, so dragging up raises the value: 10 pixels up on a 50 pixel knob at
    // gearing 4 adds 0.05.
    mValue += (double)dy / (double)(mRECT.T - mRECT.B) / gearing;
  } else {
    mValue += (double)dx / (double)(mRECT.R - mRECT.L) / gearing;
  }
  SetDirty(true);
}

// --- ITextControl ---

ITextControl::ITextControl(IPlugBase* plug, const IRECT& rect, const IText* text, const char* str)
    : IControl(plug, rect), mText(*text) {
  snprintf(mStr, sizeof(mStr), "%s", str ? str : "");
}

void ITextControl::SetTextFromPlug(const char* str) {
  // Text beyond 127 bytes is cut, and null becomes an empty line.
  snprintf(mStr, sizeof(mStr), "%s", str ? str : "");
  SetDirty(false);
}

bool ITextControl::Draw(IGraphics* graphics) { return graphics->DrawIText(&mText, mStr, &mRECT); }
