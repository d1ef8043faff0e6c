// The editor's drawing surface, control list and mouse dispatch (the backend only adds a window).
#include "IGraphics.h"

#include <dlfcn.h>
#include <errno.h>
#include <math.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>

#include "IDeferredBitmap.h"
#include "IPlugBase.h"
#include "Lice.h"

extern char** environ;

namespace {

// The background image as control 0.
class IBackgroundControl : public IControl {
 public:
  IBackgroundControl(IPlugBase* plug, const IRECT& rect, IBitmap bitmap) : IControl(plug, rect), mBitmap(bitmap) {}
  bool Draw(IGraphics* graphics) override { return graphics->DrawBitmap(&mBitmap, &mRECT, 1, &mBlend); }

 private:
  IBitmap mBitmap;
};

// The one-line text entry of a parameter without a list: typed text, Enter applies, Escape
// or a press elsewhere cancels.
class ITextEntryControl : public IControl {
 public:
  ITextEntryControl(IPlugBase* plug, const IRECT& rect, IControl* target, const char* initial)
      : IControl(plug, rect), mTarget(target) {
    snprintf(mStr, sizeof(mStr), "%s", initial);
    mReplaceAll = true;
  }
  bool Draw(IGraphics* graphics) override {
    IColor back(255, 30, 30, 30), frame(255, 200, 200, 200);
    graphics->FillIRect(&back, &mRECT);
    IRECT outline(mRECT.L, mRECT.T, mRECT.R - 1, mRECT.B - 1);
    graphics->DrawLine(&frame, (float)outline.L, (float)outline.T, (float)outline.R, (float)outline.T, nullptr, false);
    graphics->DrawLine(&frame, (float)outline.L, (float)outline.B, (float)outline.R, (float)outline.B, nullptr, false);
    graphics->DrawLine(&frame, (float)outline.L, (float)outline.T, (float)outline.L, (float)outline.B, nullptr, false);
    graphics->DrawLine(&frame, (float)outline.R, (float)outline.T, (float)outline.R, (float)outline.B, nullptr, false);
    IText text = graphics->mPromptPopupText;
    text.mAlign = IText::kAlignCenter;
    IRECT inner(mRECT.L + 2, mRECT.T + 2, mRECT.R - 2, mRECT.B - 1);
    return graphics->DrawIText(&text, mStr, &inner);
  }
  void OnMouseDown(int, int, IMouseMod*) override {}
  void OnMouseWheel(int, int, IMouseMod*, int) override {}
  // Typed characters; true when the key was used.
  bool Key(int key, const char* typed) {
    if (key == 8) {  // backspace
      size_t n = mReplaceAll ? 0 : strlen(mStr);
      mStr[n > 0 ? n - 1 : 0] = 0;
    } else if (typed && typed[0] && (unsigned char)typed[0] >= 32) {
      if (mReplaceAll) mStr[0] = 0;
      size_t n = strlen(mStr), add = strlen(typed);
      if (n + add < sizeof(mStr)) memcpy(mStr + n, typed, add + 1);
    } else {
      return false;
    }
    mReplaceAll = false;
    SetDirty(false);
    return true;
  }
  IControl* mTarget;
  char mStr[64];
  bool mReplaceAll;
};

// A display text of the parameter, or text that starts with a number; anything else keeps the
// value (the host's text path reads it as 0).
bool EntryIsValue(const IParam* param, const char* text) {
  for (int i = 0; i < param->GetNDisplayTexts(); ++i)
    if (!strcmp(param->GetDisplayTextAtIdx(i), text)) return true;
  char* end = nullptr;
  strtod(text, &end);
  return end != text;
}

// The text libraries register types in GLib's process-wide tables. When a host unloads the
// module and they leave with it, a later load finds those tables pointing into freed code; so
// they stay loaded for the life of the process once an editor exists.
void KeepTextLibrariesLoaded() {
  static bool kept = false;
  if (kept) return;
  kept = true;
  if (!dlopen("libpangocairo-1.0.so.0", RTLD_NOW | RTLD_NODELETE))
    fprintf(stderr, "editor: text library not kept loaded: %s\n", dlerror());
}

// Host threads walk the control list under the instance lock to show values, while the
// editor runs outside it: the list changes only under that lock.
struct ControlListLock {
  explicit ControlListLock(IPlugBase* plug) : mutex(plug ? plug->GetMutex() : nullptr) {
    if (mutex) mutex->Enter();
  }
  ~ControlListLock() {
    if (mutex) mutex->Leave();
  }
  IMutex* mutex;
};

// Whether two rectangles share a pixel (right and bottom edges excluded, as drawn).
bool Overlaps(const IRECT& a, const IRECT& b) { return a.L < b.R && b.L < a.R && a.T < b.B && b.T < a.B; }

int LiceMode(const IChannelBlend* blend) {
  int mode = blend && blend->mMethod == IChannelBlend::kBlendAdd ? LICE_BLIT_MODE_ADD : LICE_BLIT_MODE_COPY;
  return mode | LICE_BLIT_USE_ALPHA;
}

float Weight(const IChannelBlend* blend) { return blend ? blend->mWeight : 1.0f; }

LICE_pixel Opaque(const IColor* c) { return LICE_RGBA(c->R, c->G, c->B, 255); }

float ColorAlpha(const IColor* c, const IChannelBlend* blend) {
  return (float)std::min(std::max(c->A, 0), 255) / 255.0f * Weight(blend);
}

}  // namespace

IRECT IRECT::Union(const IRECT& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
}

IGraphics::IGraphics(IPlugBase* plug, int width, int height, int fps)
    : mPlug(plug), mWidth(width), mHeight(height), mFps(fps), mEditorThread(std::this_thread::get_id()) {
  KeepTextLibrariesLoaded();
  // Room for every control an editor attaches, so the list is not moved while a host thread
  // walks it to show a parameter.
  mControls.reserve(64);
  // Both take their pixels at the first drawing (see PrepareDrawBitmap).
  mDrawBitmap = new LICE_MemBitmap();
  mScratch = new LICE_MemBitmap();
  mTarget = mDrawBitmap;
  mClip = IRECT(0, 0, width, height);
  mLastMessage[0] = 0;
  mURLError[0] = 0;
  snprintf(mURLOpener, sizeof(mURLOpener), "%s", "xdg-open");
  InitPromptPopupStyle();
}

IGraphics::~IGraphics() {
  for (IControl* control : mControls) delete control;
  mControls.clear();
  for (CachedBitmap& cached : mBitmapCache) delete cached.bitmap;
  delete mDrawBitmap;
  delete mScratch;
  ReapChildren();
}

bool IGraphics::OpenWindow(void* parent) {
  (void)parent;
  return false;
}

void IGraphics::CloseWindow() { mWindowOpen = false; }

void IGraphics::OnIdle() {
  ReapChildren();
  if (DrawScreen()) ShowDirtyBitmap();
  mDirtyRect = IRECT();
}

VstIntPtr IGraphics::OnHostWheel(float delta) {
  if (mLastMouseX < 0) return 0;
  // A host may send window deltas (120 a notch) or whole notches.
  int notches = fabsf(delta) >= 120.0f ? (int)(delta / 120.0f) : (int)delta;
  IMouseMod mod;
  OnMouseWheel(mLastMouseX, mLastMouseY, &mod, notches);
  return 1;
}

void IGraphics::SetParameterFromPlug(int paramIdx, double value, bool normalized) {
  if (!OnEditorThread()) {
    // The caller stored the parameter's value before: the release pairs with the drawing's acquire.
    mParamsChangedElsewhere.store(true, std::memory_order_release);
    return;
  }
  IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  if (!param) return;
  double v = normalized ? value : param->GetNormalized(value);
  for (IControl* control : mControls)
    if (control->ParamIdx() == paramIdx) control->SetValueFromPlug(v);
}

void IGraphics::RefreshParamControls() {
  if (!OnEditorThread()) {
    mParamsChangedElsewhere.store(true, std::memory_order_release);
    return;
  }
  // Every value set elsewhere so far is read here (the acquire pairs with the setter's release).
  mParamsChangedElsewhere.exchange(false, std::memory_order_acquire);
  for (IControl* control : mControls) {
    IParam* param = control->GetParam();
    if (param) control->SetValueFromPlug(param->GetNormalized());
  }
}

void IGraphics::TakeParamChangesFromOtherThreads() {
  if (mParamsChangedElsewhere.load(std::memory_order_relaxed)) RefreshParamControls();
}

// --- Bitmaps ---

IBitmap IGraphics::LoadIBitmap(int id, const char* name, int nStates) {
  for (CachedBitmap& cached : mBitmapCache) {
    if (cached.id == id && !strcmp(cached.name, name ? name : "")) {
      return IBitmap(cached.bitmap, cached.bitmap->getWidth(), cached.bitmap->getHeight(), nStates, 0);
    }
  }
  // Only the size is read now; the pixels are decoded when the image is first drawn.
  LICE_IBitmap* bitmap = IDeferredBitmap::FromResource(id);
  if (!bitmap) {
    fprintf(stderr, "%s: image %d (%s) is missing; drawn empty\n", mPlug ? mPlug->GetEffectName() : "editor", id,
            name ? name : "");
    bitmap = new LICE_MemBitmap(1, 1);
    LICE_Clear(bitmap, 0);
  }
  CachedBitmap cached;
  cached.id = id;
  snprintf(cached.name, sizeof(cached.name), "%s", name ? name : "");
  cached.bitmap = bitmap;
  mBitmapCache.push_back(cached);
  return IBitmap(bitmap, bitmap->getWidth(), bitmap->getHeight(), nStates, 0);
}

void IGraphics::SplitBitmap(IBitmap* out, IBitmap* inOut, float fraction) {
  int w = inOut->W, h = inOut->H;
  int lw = (int)((float)w * fraction);
  int rw = (int)((1.0f - fraction) * (float)w);
  IDeferredBitmap* left = new IDeferredBitmap(inOut->mData, 0, lw, h);
  --mSplitBitmapId;
  CachedBitmap cached;
  cached.id = mSplitBitmapId;
  cached.name[0] = 0;
  cached.bitmap = left;
  mBitmapCache.push_back(cached);
  *out = IBitmap(left, lw, h, 1, 0);
  IDeferredBitmap* right = new IDeferredBitmap(inOut->mData, lw, rw, h);
  // The right half is owned by the cache too (under no id a lookup can find).
  cached.id = 0;
  snprintf(cached.name, sizeof(cached.name), "%s", "(split right)");
  cached.bitmap = right;
  mBitmapCache.push_back(cached);
  *inOut = IBitmap(right, rw, h, 1, mSplitBitmapId);
}

LICE_IBitmap* IGraphics::FindSplitBitmap(int id) {
  if (id >= -1) return nullptr;
  for (CachedBitmap& cached : mBitmapCache)
    if (cached.id == id) return cached.bitmap;
  return nullptr;
}

// --- Controls ---

void IGraphics::AttachBackground(int id, const char* name) {
  IBitmap bg = LoadIBitmap(id, name, 1);
  IControl* control = new IBackgroundControl(mPlug, IRECT(0, 0, mWidth, mHeight), bg);
  mControls.insert(mControls.begin(), control);
  control->SetGUI(this);
}

int IGraphics::AttachControl(IControl* control) {
  {
    ControlListLock lock(mPlug);
    mControls.push_back(control);
  }
  control->SetGUI(this);
  IParam* param = control->GetParam();
  if (param) control->SetValueFromPlug(param->GetNormalized());
  return NControls() - 1;
}

int IGraphics::FindControl(const IControl* control) const {
  for (int i = 0; i < NControls(); ++i)
    if (mControls[i] == control) return i;
  return -1;
}

void IGraphics::RemoveControlFromList(IControl* control) {
  int idx = FindControl(control);
  if (idx < 0) return;
  {
    ControlListLock lock(mPlug);
    mControls.erase(mControls.begin() + idx);
  }
  // Indices above the removed one move down.
  if (mMouseCapture == idx) mMouseCapture = -1;
  else if (mMouseCapture > idx) --mMouseCapture;
  if (mMouseOver == idx) mMouseOver = -1;
  else if (mMouseOver > idx) --mMouseOver;
}

// --- Drawing ---

bool IGraphics::DrawBitmap(IBitmap* bitmap, const IRECT* dest, int frame, const IChannelBlend* blend) {
  if (!bitmap || !bitmap->mData) return false;
  int n = bitmap->N > 0 ? bitmap->N : 1;
  int srcY = bitmap->H / n * (std::min(std::max(frame, 1), n) - 1);
  return DrawLiceBitmap(bitmap->mData, dest, 0, srcY, blend);
}

bool IGraphics::DrawBitmap(IBitmap* bitmap, const IRECT* dest, int srcX, int srcY, const IChannelBlend* blend) {
  if (!bitmap || !bitmap->mData) return false;
  return DrawLiceBitmap(bitmap->mData, dest, srcX, srcY, blend);
}

bool IGraphics::DrawLiceBitmap(LICE_IBitmap* bitmap, const IRECT* dest, int srcX, int srcY,
                               const IChannelBlend* blend) {
  if (!bitmap || dest->W() <= 0 || dest->H() <= 0) return false;
  // Plain blits are cut to the region being redrawn; nothing outside it is copied anyway.
  int l = std::max(dest->L, mClip.L), t = std::max(dest->T, mClip.T);
  int r = std::min(dest->R, mClip.R), b = std::min(dest->B, mClip.B);
  if (r <= l || b <= t) return true;
  LICE_Blit(mTarget, bitmap, l, t, srcX + (l - dest->L), srcY + (t - dest->T), r - l, b - t, Weight(blend),
            LiceMode(blend));
  return true;
}

bool IGraphics::DrawRotatedBitmap(LICE_IBitmap* bitmap, int centerX, int centerY, double angle,
                                  const IChannelBlend* blend, float shiftX, float shiftY) {
  if (!bitmap) return false;
  LICE_RotatedBlit(mTarget, bitmap, (float)centerX, (float)centerY, (float)angle, Weight(blend),
                   LiceMode(blend), shiftX, shiftY);
  return true;
}

bool IGraphics::FillIRect(const IColor* color, const IRECT* rect, const IChannelBlend* blend) {
  int l = std::max(rect->L, mClip.L), t = std::max(rect->T, mClip.T);
  int r = std::min(rect->R, mClip.R), b = std::min(rect->B, mClip.B);
  if (r > l && b > t) LICE_FillRect(mTarget, l, t, r - l, b - t, Opaque(color), ColorAlpha(color, blend), LICE_BLIT_MODE_COPY);
  return true;
}

bool IGraphics::FillRoundRect(const IColor* color, const IRECT* rect, const IChannelBlend* blend, int radius, bool aa) {
  LICE_FillRoundRect(mTarget, rect->L, rect->T, rect->W(), rect->H(), radius, Opaque(color),
                     ColorAlpha(color, blend), LICE_BLIT_MODE_COPY, aa);
  return true;
}

bool IGraphics::RoundRect(const IColor* color, const IRECT* rect, const IChannelBlend* blend, int radius, bool aa) {
  LICE_RoundRect(mTarget, rect->L, rect->T, rect->W(), rect->H(), radius, Opaque(color), ColorAlpha(color, blend),
                 LICE_BLIT_MODE_COPY, aa);
  return true;
}

bool IGraphics::DrawLine(const IColor* color, float x1, float y1, float x2, float y2, const IChannelBlend* blend,
                         bool aa) {
  LICE_FLine(mTarget, x1, y1, x2, y2, Opaque(color), ColorAlpha(color, blend), LICE_BLIT_MODE_COPY, aa);
  return true;
}

bool IGraphics::DrawIText(const IText* text, const char* str, const IRECT* rect) {
  if (!str || !str[0] || text->mSize <= 0) return true;
  LICE_TextStyle style;
  style.face = text->mFont;
  style.size = text->mSize;
  style.weight = text->mStyle == IText::kStyleBold ? 700 : 400;
  style.italic = text->mStyle == IText::kStyleItalic;
  style.color = LICE_RGBA(text->mColor.R, text->mColor.G, text->mColor.B, std::min(std::max(text->mColor.A, 0), 255));
  style.align = (text->mAlign == IText::kAlignCenter ? LICE_TEXT_CENTER
                 : text->mAlign == IText::kAlignFar  ? LICE_TEXT_RIGHT
                                                     : LICE_TEXT_LEFT) |
                LICE_TEXT_TOP;
  LICE_DrawText(mTarget, rect->L, rect->T, rect->W(), rect->H(), str, style, 1.0f);
  return true;
}

bool IGraphics::PrepareDrawBitmap() {
  if (mDrawBitmap->getWidth() == mWidth && mDrawBitmap->getHeight() == mHeight) return false;
  mDrawBitmap->resize(mWidth, mHeight);
  return true;
}

bool IGraphics::DrawScreen(bool force) {
  TakeParamChangesFromOtherThreads();
  IRECT dirty;
  PrepareDrawBitmap();
  bool any = force;
  for (IControl* control : mControls) {
    if (control->IsDirty()) {
      any = true;
      dirty = dirty.Union(*control->GetRECT());
    }
  }
  if (!any) return false;
  IRECT full(0, 0, mWidth, mHeight);
  // A pixel of margin for antialiased edges, then inside the editor.
  dirty = IRECT(std::max(dirty.L - 1, 0), std::max(dirty.T - 1, 0), std::min(dirty.R + 1, mWidth),
                std::min(dirty.B + 1, mHeight));
  if (force || mLastMessage[0] || dirty.Empty()) dirty = full;
  if (dirty == full) {
    mTarget = mDrawBitmap;
    LICE_Clear(mDrawBitmap, LICE_RGBA(0, 0, 0, 255));
    for (IControl* control : mControls)
      if (!control->IsHidden()) control->Draw(this);
  } else {
    // Every control touching the region is drawn whole into the scratch bitmap; only the region
    // is copied, so the controls around it stay as they are.
    mScratch->resize(mWidth, mHeight);  // once, at the first partial redraw
    mTarget = mScratch;
    mClip = dirty;
    LICE_FillRect(mScratch, dirty.L, dirty.T, dirty.W(), dirty.H(), LICE_RGBA(0, 0, 0, 255), 1.0f, LICE_BLIT_MODE_COPY);
    for (IControl* control : mControls)
      if (!control->IsHidden() && Overlaps(*control->GetRECT(), dirty)) control->Draw(this);
    LICE_Blit(mDrawBitmap, mScratch, dirty.L, dirty.T, dirty.L, dirty.T, dirty.W(), dirty.H(), 1.0f,
              LICE_BLIT_MODE_COPY);
  }
  mTarget = mDrawBitmap;
  mClip = full;
  for (IControl* control : mControls) control->SetClean();
  if (mLastMessage[0]) {
    // A message stays over the bottom of the editor until the next press.
    IRECT strip(0, mHeight - 22, mWidth, mHeight);
    IColor back(230, 120, 20, 20);
    FillIRect(&back, &strip);
    IText text(13, nullptr, "Arial");
    text.mColor = IColor(255, 255, 255, 255);
    IRECT inner(4, mHeight - 19, mWidth - 4, mHeight);
    DrawIText(&text, mLastMessage, &inner);
  }
  mLastDrawnRect = dirty;
  mDirtyRect = mDirtyRect.Union(dirty);
  return true;
}

// --- Mouse ---

int IGraphics::GetMouseControlIdx(int x, int y) {
  for (int i = NControls() - 1; i >= 0; --i) {
    IControl* control = mControls[i];
    if (!control->IsHidden() && !control->IsGrayed() && control->IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphics::ReleaseMouseCapture() {
  mMouseCapture = -1;
  mMouseX = mMouseY = -1;
}

void IGraphics::OnMouseDown(int x, int y, IMouseMod* mod) {
  ReleaseMouseCapture();
  mLastMouseX = x;
  mLastMouseY = y;
  if (mLastMessage[0]) {
    mLastMessage[0] = 0;
    if (NControls()) mControls[0]->SetDirty(false);
  }
  int c = GetMouseControlIdx(x, y);
  if (c < 0) return;
  IControl* control = mControls[c];
  if (mTextEntry && control != mTextEntry) CommitTextEntry(false);
  if (PromptPopupIsOpen() && control != mPromptPopup) ClosePromptPopup(false);
  c = FindControl(control);
  if (c < 0) return;
  mMouseCapture = c;
  mMouseX = x;
  mMouseY = y;
  mRightDown = mod && mod->R;
  int paramIdx = control->ParamIdx();
  if (paramIdx >= 0 && mPlug) mPlug->BeginInformHostOfParamChange(paramIdx);
  control->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(int x, int y, IMouseMod* mod) {
  int c = mMouseCapture;
  ReleaseMouseCapture();
  mRightDown = false;
  IControl* control = GetControl(c);
  if (!control) return;
  control->OnMouseUp(x, y, mod);
  int paramIdx = control->ParamIdx();
  if (paramIdx >= 0 && mPlug) mPlug->EndInformHostOfParamChange(paramIdx);
}

void IGraphics::OnMouseDrag(int x, int y, IMouseMod* mod) {
  mLastMouseX = x;
  mLastMouseY = y;
  IControl* control = GetControl(mMouseCapture);
  if (!control) return;
  int dx = x - mMouseX, dy = y - mMouseY;
  if (!dx && !dy) return;
  mMouseX = x;
  mMouseY = y;
  control->OnMouseDrag(x, y, dx, dy, mod);
}

void IGraphics::OnMouseDblClick(int x, int y, IMouseMod* mod) {
  int c = GetMouseControlIdx(x, y);
  IControl* control = GetControl(c);
  if (!control) return;
  control->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseOver(int x, int y, IMouseMod* mod) {
  mLastMouseX = x;
  mLastMouseY = y;
  if (!mHandleMouseOver) return;
  int c = GetMouseControlIdx(x, y);
  if (c != mMouseOver) {
    IControl* old = GetControl(mMouseOver);
    if (old) old->OnMouseOut();
    mMouseOver = c;
  }
  IControl* control = GetControl(c);
  if (control) control->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut() {
  IControl* old = GetControl(mMouseOver);
  mMouseOver = -1;
  if (old) old->OnMouseOut();
}

void IGraphics::OnMouseWheel(int x, int y, IMouseMod* mod, int notches) {
  mLastMouseX = x;
  mLastMouseY = y;
  IControl* control = GetControl(GetMouseControlIdx(x, y));
  if (control && notches) control->OnMouseWheel(x, y, mod, notches);
}

bool IGraphics::OnKeyDown(int key, const char* typed) {
  ITextEntryControl* entry = static_cast<ITextEntryControl*>(mTextEntry);
  if (!entry) return false;
  if (key == 13) {
    CommitTextEntry(true);
  } else if (key == 27) {
    CommitTextEntry(false);
  } else {
    return entry->Key(key, typed);
  }
  return true;
}

// --- The list popup ---

void IGraphics::InitPromptPopupStyle() {
  IColor textColor(200, 255, 255, 255);
  mPromptPopupText = IText(15, &textColor, "Arial", IText::kStyleNormal, IText::kAlignNear, 0, IText::kQualityDefault);
  mPromptPopupBackground = IColor(245, 50, 50, 50);
  mPromptPopupHighlight = IColor(75, 200, 200, 200);
}

IPopupControl* IGraphics::NewPromptPopup(int x, int y, int minWidth, int columns) {
  if (!mPromptPopupFactory) return nullptr;
  IPopupControl* popup = mPromptPopupFactory(this, mPlug, x, y, minWidth, columns);
  if (!popup) return nullptr;
  AttachControl(popup);
  mPromptPopup = popup;
  mPromptPopupOpen = true;
  popup->Hide(true);
  return popup;
}

void IGraphics::ClosePromptPopup(bool chosen) {
  if (!PromptPopupIsOpen()) {
    // A stale record (closed from outside) is only cleared, never followed.
    if (chosen) mPromptPopup = nullptr;
    return;
  }
  IControl* popup = mPromptPopup;
  if (!chosen && popup->mOwner) popup->mOwner->TextFromPopup("", -1);
  RemoveControlFromList(popup);
  delete popup;
  mPromptPopupOpen = false;
  // A closed-from-outside record stays set; only its state says it is gone.
  if (chosen) mPromptPopup = nullptr;
  if (NControls()) mControls[0]->SetDirty(false);
}

// --- Text entry ---

void IGraphics::PromptUserInput(IControl* control, IParam* param, const IRECT* rect) {
  if (!control || !param) return;
  if (mTextEntry) CommitTextEntry(false);
  char current[64];
  param->GetDisplayForHost(current);
  int w = 80, h = mPromptPopupText.mSize + 8;
  int cx = (rect->L + rect->R) / 2, cy = (rect->T + rect->B) / 2;
  int l = std::max(0, std::min(cx - w / 2, mWidth - w)), t = std::max(0, std::min(cy - h / 2, mHeight - h));
  mTextEntry = new ITextEntryControl(mPlug, IRECT(l, t, l + w, t + h), control, current);
  AttachControl(mTextEntry);
}

void IGraphics::CommitTextEntry(bool apply) {
  ITextEntryControl* entry = static_cast<ITextEntryControl*>(mTextEntry);
  if (!entry) return;
  mTextEntry = nullptr;
  IControl* target = entry->mTarget;
  if (apply && FindControl(target) >= 0) {
    IParam* param = target->GetParam();
    double plain = 0.0;
    if (param && EntryIsValue(param, entry->mStr) && param->MapDisplayText(entry->mStr, &plain)) {
      plain = std::min(std::max(plain, param->GetMin()), param->GetMax());
      int paramIdx = target->ParamIdx();
      mPlug->BeginInformHostOfParamChange(paramIdx);
      target->SetValueFromUserInput(param->GetNormalized(plain));
      mPlug->EndInformHostOfParamChange(paramIdx);
    }
  }
  RemoveControlFromList(entry);
  delete entry;
  if (NControls()) mControls[0]->SetDirty(false);
}

// --- Outside the editor ---

// A host may ignore SIGXFSZ, and an ignored signal stays ignored across exec: the opener gets the
// default back. (The host has the same function in its window layer; a plug-in links no host code.)
static int SpawnWithDefaultSignals(pid_t* pid, const char* program, char* const argv[]) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  int result = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (result == 0) result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  if (result == 0) result = posix_spawnp(pid, program, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return result;
}

void IGraphics::SetURLOpener(const char* program) { snprintf(mURLOpener, sizeof(mURLOpener), "%s", program); }

bool IGraphics::OpenURL(const char* url, const char* windowTitle, const char* confirmMsg, const char* errMsg) {
  (void)windowTitle;
  (void)confirmMsg;
  // The address goes to the opener as one argument; no shell ever reads it.
  char* argv[] = {mURLOpener, const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  int err = SpawnWithDefaultSignals(&pid, mURLOpener, argv);
  if (err != 0) {
    if (errMsg) ShowMessage(errMsg);
    return false;
  }
  mChildren.push_back(pid);
  snprintf(mURLError, sizeof(mURLError), "%s", errMsg ? errMsg : "");
  return true;
}

void IGraphics::ReapChildren() {
  // Only our own children, without waiting: the host's are none of our business.
  for (size_t i = 0; i < mChildren.size();) {
    int status = 0;
    pid_t r = waitpid(mChildren[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
      continue;
    }
    // The opener found no browser (or failed to start one).
    if (r == mChildren[i] && WIFEXITED(status) && WEXITSTATUS(status) != 0 && mURLError[0]) ShowMessage(mURLError);
    mChildren.erase(mChildren.begin() + i);
  }
}

void IGraphics::ShowMessage(const char* text) {
  snprintf(mLastMessage, sizeof(mLastMessage), "%s", text ? text : "");
  fprintf(stderr, "%s: %s\n", mPlug ? mPlug->GetEffectName() : "editor", mLastMessage);
  if (NControls()) mControls[0]->SetDirty(false);
}
