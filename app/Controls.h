// The host's control family: Control (the track tile and base of every lane), BaseCtl, EnvCtl, BarCtl.
#pragma once

#include <stdint.h>

#include "Drawing.h"  // Rect, the image cache
#include "EnvelopePoint.h"

struct AEffect;

// The status line's report of a button let go outside it (defined beside the track tile).
void PostAbortAction();

inline Rect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r = {left, top, right, bottom, 0, 0, 0, 0, false};
  return r;
}

// A button of the main window: a press on it holds it (it draws pressed), and only a release still on
// it acts; a release elsewhere lets it go and the status line reports the abort. Built on the spot
// over the control's held flag and rectangle; hits and heldDrop serve buttons that are hit off the
// pointer or sink while held.
struct HeldButton {
  bool& held;
  Rect& area;
  void (*repaint)(Rect& area);
  bool (*hits)(Rect& area, int32_t x, int32_t y) = [](Rect& button, int32_t x, int32_t y) {
    return button.Contains(x, y);
  };
  int32_t heldDrop = 0;  // pixels the top edge moves down while held

  void Hold() {
    area.MakeValid();
    if (!held) area.effTop += heldDrop;
    held = true;
    Rect reach = area;
    reach.effTop -= heldDrop;  // the button where it stood and where it sinks to
    repaint(reach);
  }
  // A press at (x, y) on the button holds it, or with holds false only repaints it; false when the
  // press missed it.
  bool Press(int32_t x, int32_t y, bool holds = true) {
    if (!hits(area, x, y)) return false;
    if (holds) {
      Hold();
    } else {
      repaint(area);
    }
    return true;
  }
  // Lets go of the button on a release at (x, y); false when it was not held. act() may delete the
  // button's owner: nothing of the button is touched after it.
  template <typename Act>
  bool Release(int32_t x, int32_t y, Act act) {
    if (!held) return false;
    held = false;
    if (hits(area, x, y)) {
      act();
    } else {
      area.effTop -= heldDrop;
      repaint(area);
      PostAbortAction();
    }
    return true;
  }
};

// The envelope tools of lane 0 (BaseCtl::envTool, saved as "env_tool"), in the order of their buttons.
enum EnvTool : int32_t { kEnvToolMove = 0, kEnvToolAddRemove = 1, kEnvToolSnap = 2, kEnvToolValue = 3 };

// The track tile, and the Control part of every lane control (index >= MaxTracks).
class Control {
 public:
  Control(int32_t item, const Rect& area);
  virtual ~Control();                                 // slot 0
  virtual void CreateChildWindows();                  // slot 1
  virtual void OnChooserSelect(int32_t id, int32_t row);  // slot 2
  virtual void CreateEnvelope(int32_t param);         // slot 3

  // --- Track tile (Tile.cpp) ---
  void Draw();  // the tile into the back buffer (main window paint)
  // Called by the mouse dispatch (x, y client pixels; event 0 left press, 4 right press, 2 move,
  // 1 release) and by the tile layout.
  void OnMouse(int32_t x, int32_t y, int32_t event);
  void LayoutButtons();  // places the tile's buttons from its effective rectangle
  int32_t dragX, dragY;  // pointer at the last step of a tile drag
  int32_t homeX, homeY;  // the tile's top-left when the drag began
  int32_t chooserState;  // -1 closed, 0 open, 1 open and kept, 2 a row was chosen
  int32_t chooserRow;    // the row chosen last
  Rect muteButton, soloButton, envelopeButton, closeBox, editorButton;
  LICE_IBitmap* background;  // the whole tile in its idle look (image cache)
  LICE_IBitmap *muteImage, *soloImage, *editorImage, *envelopeImage, *closeImage;  // lit looks
  char label[40];  // "Track %d: %s", built at the first drawing
  bool labelBuilt;
  uint32_t colour;
  HWND chooser;
  bool mutePressed, soloPressed, editorPressed, envelopePressed, closePressed;
  Rect rect;
  HFONT font;
  bool muted, soloed, editorShown, envelopeLit;
  int32_t editorX, editorY;
  int32_t index;  // track slot, or lane number for a lane control
  int32_t openEditId;
};

// The parameter chooser of a tile (a combo box); while it is open the main window passes no moves.
extern Rect ChooserArea;

// Lane 0 and the base of the other lanes.
class BaseCtl : public Control {
 public:
  BaseCtl(int32_t item, const Rect& area);
  ~BaseCtl() override;
  void CreateChildWindows() override;                          // slot 1: lane 0's edit boxes
  virtual void Draw();                                         // slot 4
  virtual void OnTimer();                                      // slot 5
  virtual void PostAction(const char* text, bool changes);     // slot 6
  virtual void CommitEdit(int32_t controlId, const char* text);  // slot 7
  virtual void AbortEdit(bool post);                           // slot 8
  virtual void OnMouse(int32_t x, int32_t y, int32_t event);   // slot 9
  virtual void Layout();                                       // slot 10

  // --- Timeline lane (Timeline.cpp, TimelineDraw.cpp) ---
  // The ruler's step for the current duration and window width; the envelope lanes' snap grid
  // follows the same rule.
  struct RulerTicks {
    float step;        // tens of seconds, or minutes when minutes is set, per label
    int32_t count;     // labelled steps
    float px;          // pixels between neighbouring ticks
    int32_t subdivisions;
    bool minutes;
  };
  RulerTicks ComputeRulerTicks();
  // Lane 0's time-dependent parts (playhead, level history, position, peak meter); drawn alone
  // while a tile is dragged.
  void DrawMeters();
  // Moves the playhead to a position in samples; -1 or below takes the play position.
  void SetPlayhead(double samples);
  // Clears the level history; with reallocate it is first rebuilt for the current desktop width.
  void ResetMeterHistory(bool reallocate = true);
  void SetDurationEditText();
  void SetVolumeEditText();
  // Master volume from a pointer x on the slider (grab: the knob drag's offset from its centre).
  void SetVolumeFromPointer(int32_t x, int32_t grab);

  LICE_IBitmap *laneImage, *playheadLateImage, *bandImage, *playheadEarlyImage, *panelImage, *volumePanelImage,
      *meterImage, *knobImage, *positionImage, *playOnImage, *playHeldImage, *loopOnImage, *loopHeldImage,
      *pauseHeldImage, *stopHeldImage, *capLeftImage, *capRightImage, *addToolImage, *moveToolImage,
      *valueToolImage, *snapToolImage, *playExportImage;
  Rect panelRect, volumePanelRect, stopRect, pauseRect, knobRect, sliderRect, playheadRect, positionRect,
      toolLabelRect, addToolRect, moveToolRect, valueToolRect, snapToolRect;
  HFONT bigFont, labelFont;
  int32_t knobGrab;
  int32_t rulerSpacing;
  float* levelHistory;    // left row from 0, right row from historyWidth
  int32_t historyWidth;   // MaxLaneWidth the history was allocated for
  HWND durationEdit, volumeEdit;
  bool stopHeld, playHeld, pauseHeld, loopHeld, moveToolHeld, addToolHeld, snapToolHeld, valueToolHeld, knobHeld;
  // Transport buttons repainted by the commands (added by "cmd").
  Rect playRect = {0, 0, 0, 0, 0, 0, 0, 0, false};
  Rect loopRect = {0, 0, 0, 0, 0, 0, 0, 0, false};
  Rect playheadDirtyRect, meterRect;
  float historyScale;  // history slots per timeline pixel; -1 before the history exists
  float meterLeft, meterRight;  // smoothed peaks of the previous meter draw
  int32_t lastHistorySlot;      // history slot written last

  // What lane 0 showed when last painted, so the timer tick repaints only what changed since.
  struct LaneLook {  // the parts outside the tick's areas, as the last whole-lane paint drew them
    LICE_IBitmap *play, *loop;
    int32_t tool;  // the tool whose image shows: the held one, else the selected one
    bool stopHeld, pauseHeld;
    int32_t duration, width, historyResets;
    float volume;
    int32_t knobLeft;
  };
  struct MetersLook {  // the tick's areas, as the last meter draw left them
    bool drawn;
    float seconds;
    int32_t playheadLeft, playheadRight, width;
    Rect position, meter;
  };
  LaneLook CurrentLook();
  bool LookChanged();     // the lane would now look different outside the tick's areas
  bool MetersChanged();   // the meter draw would now show or store something new
  int32_t HistorySlot();  // the history slot of PositionSeconds
  LaneLook shownLook = {};
  bool lookShown = false;
  MetersLook shownMeters = {};
  int32_t historyResets = 0;  // counts ResetMeterHistory: the band left of the playhead changed
  int32_t bandStaleFrom = INT32_MAX;  // history columns from here to the playhead not shown yet
  bool playLit;
  bool loopOn;
  int32_t envTool;  // the selected EnvTool
};

// An envelope lane.
class EnvCtl : public BaseCtl {
 public:
  EnvCtl(int32_t item, const Rect& area);
  ~EnvCtl() override;

  // --- Envelope points ---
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

  // --- Drawing and editing (EnvelopeLane.cpp, EnvelopeEdit.cpp) ---
  void Draw() override;
  void Layout() override;  // keeps the buttons at the lane's top; closes an open edit box
  void OnMouse(int32_t x, int32_t y, int32_t event) override;
  void CommitEdit(int32_t controlId, const char* text) override;  // Enter in the edit box
  void AbortEdit(bool post) override;
  void OpenValueEdit(int32_t x, int32_t y);  // the edit box of editPoint, centred on (x, y)
  float ComputeSnapStep() const;             // the timeline grid step in seconds
  float SnappedTime(float t) const;          // t (fraction, not clamped) on the grid, never 0
  int32_t PointX(int32_t slot);              // top-left of a point's 10 x 10 square
  int32_t PointY(int32_t slot);
  bool HitsPoint(int32_t slot, int32_t x, int32_t y);
  float ValueAtPointer(int32_t y);
  float TimeAtPointer(int32_t x);  // unsnapped, never exactly 0 or 1
  void ReleaseDrawing();           // the destructor's part: the lane font
  static void Repaint(Rect& area);  // invalidates and updates the area at once
  const char* ValueText(float value, char* text, int32_t size);  // drag label's value and unit
  AEffect* LaneEffect();           // the instance of the lane's track; none on the volume lane
  static double Rounded(double value);  // half away from zero
  static Rect SnapButtonFor(const Rect& lane, int32_t laneNumber);
  static Rect CloseButtonFor(const Rect& lane, int32_t laneNumber);

  bool editValueMode = true;  // the open box edits the value (else the time)
  LICE_IBitmap* closeImage = Images ? Images->Get(1025) : nullptr;
  LICE_IBitmap* snapImage = Images ? Images->Get(1026) : nullptr;
  HWND editBox = nullptr;
  HFONT font = CreateFontA(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  Rect snapButton = SnapButtonFor(rect, index);
  Rect closeButton = CloseButtonFor(rect, index);  // all zero on the volume lane
  bool closePressed = false;
  bool snapPressed = false;
};

// The status lane (lane 1).
class BarCtl : public BaseCtl {
 public:
  BarCtl(int32_t item, const Rect& area);
  ~BarCtl() override;

  // --- Status bar ---
  void Draw() override;
  void OnTimer() override;
  // The single entry of status messages; from another thread the post is queued for the GUI thread.
  void PostAction(const char* text, bool changes) override;
  void OnMouse(int32_t x, int32_t y, int32_t event) override;
  void Layout() override;
  // Rewrites the newest state with the values the swallowed reports left, if it is still the newest.
  void EndReportBurst();

  char text[100];      // shown message; empty = none
  int32_t laneIndex;
  int32_t ticksLeft;   // timer ticks until cleared; negative once cleared
  int32_t showTicks;   // 216 ticks of 41 ms
  // A burst of plug-in reports writes one state at its first report; the reports swallowed after
  // it leave that state behind the plug-in, so it is written again, in place, when the burst ends.
  int32_t burstState;  // history number of that state; 0 = nothing swallowed
  HFONT barFont;
  Rect textRect;
};
