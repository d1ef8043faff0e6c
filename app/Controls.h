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
  void Draw();  // the tile into the back buffer (main window paint; stub until the tile lands)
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
  // Lane 0's level meters (drawn alone while a tile is dragged) and their history, rebuilt when
  // the desktop width changes (main window; stubs until the timeline drawing lands).
  void DrawMeters();
  void ResetMeterHistory();

  // --- Timeline lane members (engineer of the timeline lane) ---
  bool playLit;
  bool loopOn;
  int32_t envTool;  // selected envelope tool 0..3, saved as "env_tool" (added by "project")
  // Transport buttons repainted by the commands (added by "cmd"; placed by the timeline layout).
  Rect playRect = {0, 0, 0, 0, 0, 0, 0, 0, false};
  Rect loopRect = {0, 0, 0, 0, 0, 0, 0, 0, false};
};

// An envelope lane.
class EnvCtl : public BaseCtl {
 public:
  EnvCtl(int32_t index, const Rect& rect);
  ~EnvCtl() override;

  // --- Envelope points (engineer "project") ---
  static const int32_t maxPoints = kEnvelopePoints;
  // Stores a point in the first free slot; the new pointCount, or -1 when all 33 are used.
  int32_t AddPoint(float time, float value);
  void RemovePoint(int32_t slot);
  // The time order with one pixel bucket per MaxLaneWidth step (two points in a bucket: a step).
  void RebuildPointOrder();
  // The envelope at time d (fraction of Duration), linear between neighbours in the order;
  // false when no segment holds d. Reads only fixed arrays: safe beside a rebuild.
  bool ValueAt(float d, float* value) const;
  // A stepped parameter's value on its grid (steps N > 1); continuous values pass unchanged.
  float Quantize(float value) const;
  void SetTitle();

  int32_t lane;          // lane number
  int32_t draggedPoint;  // -1 none
  int32_t editPoint;     // -1 none
  int32_t steps;         // N of the lane's parameter; 0 continuous
  char title[100];
  bool editActive;
  bool snapOn;
  uint32_t colour;
  EnvelopePoint points[kEnvelopePoints];
  int32_t order[kEnvelopePoints];  // slots in time order, then -1
  int32_t pointCount;              // one past the highest slot in use
};

// The status lane (lane 1).
class BarCtl : public BaseCtl {
 public:
  BarCtl(int32_t index, const Rect& rect);
  ~BarCtl() override;

  // --- Status bar (engineer "project") ---
  void Draw() override;
  void OnTimer() override;
  // The single entry of status messages; from another thread the post is queued for the GUI thread.
  void PostAction(const char* text, bool changes) override;
  void OnMouse(int32_t x, int32_t y, int32_t event) override;
  void Layout() override;

  char text[100];      // shown message; empty = none
  int32_t laneIndex;
  int32_t ticksLeft;   // timer ticks until cleared; negative once cleared
  int32_t showTicks;   // 216 ticks of 41 ms
  HFONT barFont;
  Rect textRect;
};
