// The editor's drawing surface: bitmaps, the control list, mouse dispatch, the list popup's
// record and style, and redraw into one bitmap. Without a backend it has no window (headless).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>
#include <vector>

#include "IControl.h"
#include "IPlugEditor.h"

class IPlugBase;
class LICE_IBitmap;
class LICE_MemBitmap;

// Makes the list popup a right click opens (the plug-ins' shared code supplies it).
typedef IPopupControl* (*IPromptPopupFactory)(IGraphics* graphics, IPlugBase* plug, int x, int y, int minWidth,
                                         int columns);

class IGraphics : public IPlugEditor {
 public:
  IGraphics(IPlugBase* plug, int width, int height, int fps = 0);
  ~IGraphics() override;
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // --- IPlugEditor (headless: no window opens) ---
  int Width() const override { return mWidth; }
  int Height() const override { return mHeight; }
  bool OpenWindow(void* parent) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override { return mWindowOpen; }
  void OnIdle() override;
  VstIntPtr OnHostWheel(float delta) override;
  // On the editor's thread the controls show the value at once. From any other thread (the host's
  // automation, the processing) only a flag is raised, without a lock or an allocation, and the
  // editor's next drawing shows the parameters' values: controls are touched by one thread only.
  void SetParameterFromPlug(int paramIdx, double value, bool normalized) override;
  void RefreshParamControls() override;
  // The calling thread becomes the editor's thread (the one that builds, opens and idles it).
  void BindToCallingThread() override { mEditorThread.store(std::this_thread::get_id(), std::memory_order_relaxed); }

  IPlugBase* GetPlug() { return mPlug; }

  // --- Bitmaps ---
  // The PNG resource id of this binary, cached under name for the editor's lifetime.
  IBitmap LoadIBitmap(int id, const char* name, int nStates = 1);
  // Left part (fraction of the width) into out, cached under a new negative id; inOut becomes the
  // right part carrying that id.
  void SplitBitmap(IBitmap* out, IBitmap* inOut, float fraction);
  // A cached image by its split id; null when there is none.
  LICE_IBitmap* FindSplitBitmap(int id);

  // --- Controls ---
  void AttachBackground(int id, const char* name);
  // Takes ownership; answers the control's index.
  int AttachControl(IControl* control);
  IControl* GetControl(int idx) { return idx >= 0 && idx < NControls() ? mControls[idx] : nullptr; }
  int NControls() const { return (int)mControls.size(); }
  int FindControl(const IControl* control) const;
  // Takes one control out of the list without deleting it.
  void RemoveControlFromList(IControl* control);
  void HandleMouseOver(bool handle) { mHandleMouseOver = handle; }
  bool HandlesMouseOver() const { return mHandleMouseOver; }

  // --- Drawing into the editor's bitmap (editor coordinates) ---
  bool DrawBitmap(IBitmap* bitmap, const IRECT* dest, int frame = 1, const IChannelBlend* blend = nullptr);
  // The part of the bitmap at (srcX, srcY) the size of dest.
  bool DrawBitmap(IBitmap* bitmap, const IRECT* dest, int srcX, int srcY, const IChannelBlend* blend);
  bool DrawLiceBitmap(LICE_IBitmap* bitmap, const IRECT* dest, int srcX, int srcY, const IChannelBlend* blend);
  bool DrawRotatedBitmap(LICE_IBitmap* bitmap, int centerX, int centerY, double angle, const IChannelBlend* blend,
                         float shiftX, float shiftY);
  bool FillIRect(const IColor* color, const IRECT* rect, const IChannelBlend* blend = nullptr);
  bool FillRoundRect(const IColor* color, const IRECT* rect, const IChannelBlend* blend, int radius, bool aa);
  bool RoundRect(const IColor* color, const IRECT* rect, const IChannelBlend* blend, int radius, bool aa);
  bool DrawLine(const IColor* color, float x1, float y1, float x2, float y2, const IChannelBlend* blend, bool aa);
  bool DrawIText(const IText* text, const char* str, const IRECT* rect);

  // Redraws every visible control when any is dirty; answers whether it drew.
  bool DrawScreen(bool force = false);
  // Gives the editor's bitmap its pixels (cleared) if it has none yet; true when it did. An
  // editor that never draws holds no bitmap memory.
  bool PrepareDrawBitmap();
  LICE_MemBitmap* GetDrawBitmap() {
    PrepareDrawBitmap();
    return mDrawBitmap;
  }
  // What DrawScreen redrew since the backend last showed the bitmap.
  IRECT GetDirtyRect() const { return mDirtyRect; }
  // What the last DrawScreen redrew.
  IRECT GetLastDrawnRect() const { return mLastDrawnRect; }

  // --- Mouse (editor coordinates) ---
  void OnMouseDown(int x, int y, IMouseMod* mod);
  void OnMouseUp(int x, int y, IMouseMod* mod);
  void OnMouseDrag(int x, int y, IMouseMod* mod);
  void OnMouseDblClick(int x, int y, IMouseMod* mod);
  void OnMouseOver(int x, int y, IMouseMod* mod);
  void OnMouseOut();
  void OnMouseWheel(int x, int y, IMouseMod* mod, int notches);
  bool OnKeyDown(int key, const char* typed);
  void ReleaseMouseCapture();
  void SetMouseOverIndex(int idx) { mMouseOver = idx; }
  int GetMouseCapture() const { return mMouseCapture; }
  int GetMouseOver() const { return mMouseOver; }
  // The topmost visible, active control under the point; -1 none.
  int GetMouseControlIdx(int x, int y);

  // --- The list popup ---
  // Open or last closed from outside; only an open one is followed.
  IControl* mPromptPopup = nullptr;
  bool PromptPopupIsOpen() const { return mPromptPopup && mPromptPopupOpen; }
  IText mPromptPopupText;
  IColor mPromptPopupBackground;
  IColor mPromptPopupHighlight;
  void InitPromptPopupStyle();
  void SetPromptPopupFactory(IPromptPopupFactory factory) { mPromptPopupFactory = factory; }
  // Creates, attaches (hidden) and records a popup; null when no factory is set.
  IPopupControl* NewPromptPopup(int x, int y, int minWidth, int columns);
  void ClosePromptPopup(bool chosen);

  // --- Text entry for a parameter without a list, centred on the control ---
  void PromptUserInput(IControl* control, IParam* param, const IRECT* rect);
  IControl* GetTextEntry() { return mTextEntry; }
  // Enter in the entry: the typed text becomes the control's value.
  void CommitTextEntry(bool apply);

  // --- Outside the editor ---
  // Opens a web page with the desktop's opener; on failure shows errMsg and answers false.
  bool OpenURL(const char* url, const char* windowTitle, const char* confirmMsg, const char* errMsg);
  // A short message to the user; the last one is kept.
  virtual void ShowMessage(const char* text);
  const char* LastMessage() const { return mLastMessage; }
  // Test seam: the program OpenURL starts instead of "xdg-open".
  void SetURLOpener(const char* program);

  int mSplitBitmapId = -1;

 protected:
  // The backend shows the bitmap's rectangle; the headless editor does nothing.
  virtual void ShowDirtyBitmap() {}
  void ReapChildren();
  bool OnEditorThread() const { return mEditorThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // The controls catch up with values other threads set since the last drawing.
  void TakeParamChangesFromOtherThreads();

  IPlugBase* mPlug;
  int mWidth, mHeight, mFps;
  bool mWindowOpen = false;
  LICE_MemBitmap* mDrawBitmap;
  LICE_MemBitmap* mScratch;   // partial redraws are composed here
  LICE_IBitmap* mTarget;      // where the drawing calls draw
  IRECT mDirtyRect;
  IRECT mLastDrawnRect;
  IRECT mClip;  // plain blits and fills are cut to it
  std::vector<IControl*> mControls;
  struct CachedBitmap {
    int id;  // resource id, or a split id (negative)
    char name[64];
    LICE_IBitmap* bitmap;
  };
  std::vector<CachedBitmap> mBitmapCache;
  int mMouseCapture = -1, mMouseOver = -1, mMouseX = -1, mMouseY = -1;
  int mLastMouseX = -1, mLastMouseY = -1;
  bool mRightDown = false;
  bool mHandleMouseOver = false;
  bool mPromptPopupOpen = false;
  IPromptPopupFactory mPromptPopupFactory = nullptr;
  IControl* mTextEntry = nullptr;
  char mLastMessage[256];
  char mURLOpener[64];
  char mURLError[128];
  std::vector<pid_t> mChildren;
  std::atomic<std::thread::id> mEditorThread;
  std::atomic<bool> mParamsChangedElsewhere{false};
};
