// The host's control family: Control (the track tile and base of every lane), BaseCtl, EnvCtl, BarCtl.
#pragma once

#include <stdint.h>

#include "App.h"

#include "Drawing.h"  // Rect

inline Rect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r = {left, top, right, bottom, 0, 0, 0, 0, false};
  return r;
}

// The track tile, and the Control part of every lane control (index >= MaxTracks).
class Control {
 public:
  Control(int32_t index, const Rect& rect);
  virtual ~Control();                                 // slot 0
  virtual void CreateChildWindows();                  // slot 1
  virtual void OnChooserSelect(int32_t id, int32_t row);  // slot 2
  virtual void CreateEnvelope(int32_t param);         // slot 3

  // --- Track tile (engineer "project" fills the tile's members and operations) ---
  Rect rect;
  HFONT font;
  bool muted, soloed, editorShown, envelopeLit;
  int32_t editorX, editorY;
  int32_t index;  // track slot, or lane number for a lane control
  int32_t openEditId;
};

// Lane 0 and the base of the other lanes.
class BaseCtl : public Control {
 public:
  BaseCtl(int32_t index, const Rect& rect);
  ~BaseCtl() override;
  virtual void Draw();                                         // slot 4
  virtual void OnTimer();                                      // slot 5
  virtual void PostAction(const char* text, bool changes);     // slot 6
  virtual void CommitEdit(int32_t controlId, const char* text);  // slot 7
  virtual void AbortEdit(bool post);                           // slot 8
  virtual void OnMouse(int32_t x, int32_t y, int32_t event);   // slot 9
  virtual void Layout();                                       // slot 10

  // --- Timeline lane members (engineer of the timeline lane) ---
  bool playLit;
  bool loopOn;
};

// An envelope lane.
class EnvCtl : public BaseCtl {
 public:
  EnvCtl(int32_t index, const Rect& rect);
  ~EnvCtl() override;

  // --- Envelope points (engineer "project") ---
};

// The status lane (lane 1).
class BarCtl : public BaseCtl {
 public:
  BarCtl(int32_t index, const Rect& rect);
  ~BarCtl() override;

  // --- Status bar (engineer "project") ---
};
