// Lane 0, the timeline and transport lane: construction, layout, edit boxes, timer and mouse.
#include <stdio.h>
#include <string.h>

#include "App.h"
#include "Controls.h"
#include "MainWindow.h"  // TraceStep
#include "Timeline.h"

#ifndef ES_CENTER
#define ES_CENTER 0x0001L
#endif

namespace {

// Builds the lane's transport controls, places them against the lane's edges, and turns mouse
// events, typed text and timer ticks into changes of play state, duration, volume and tool. Layout
// computes the rectangles that painting, hit tests and the two edit boxes share, so it runs before
// CreateChildWindows. A press on the duration or volume text opens an edit box and sets
// openEditId; CommitEdit stores the typed value and then closes the box through AbortEdit. OnTimer
// refreshes the playhead, then invalidates what LookChanged and MetersChanged report, and
// UpdateWindow runs the paint before the tick ends.
const int32_t kDurationEditId = 217;
const int32_t kVolumeEditId = 218;

LICE_IBitmap* Image(int32_t id) { return Images ? Images->Get(id) : nullptr; }

// A positive height asks GDI for a cell height rather than a character height. The caller owns the
// returned font.
HFONT MakeArial(int height, int weight) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
}

void Post(const char* text, bool changes) { App->PostStatus(text, changes); }

// The text must be set before this call, because EM_SETSEL with 0, -1 selects what the box holds
// at that moment, so that typing replaces it.
void ShowEditBox(HWND box) {
  if (!box) return;
  ShowWindow(box, SW_SHOW);
  SetFocus(box);
  SendMessageA(box, EM_SETSEL, 0, -1);
}

}  // namespace

// Tries heights from 18 down to 8 and stops at the first whose measured width fits. If none fits,
// the font of height 8 comes back and the text is cut by its box. Without a screen device context
// the answer is bigFont, unmeasured.
HFONT DurationFont(HFONT bigFont, const char* text, int32_t width) {
  static HFONT smaller[18] = {};  // by height, 8 .. 17
  HDC dc = GetDC(nullptr);
  if (!dc) return bigFont;
  HFONT chosen = bigFont;
  for (int height = 18; height >= 8; --height) {
    HFONT font = bigFont;
    if (height < 18) {
      // Height 18 is bigFont itself, so the cache covers 8 to 17 and is indexed by the height
      // directly. The cached fonts are shared by all callers, who must not delete them.
      if (!smaller[height]) smaller[height] = MakeArial(height, FW_BOLD);
      font = smaller[height];
    }
    if (!font) break;
    SelectObject(dc, font);
    SIZE size = {0, 0};
    // Taken before the measurement, so the smallest font tried is still returned when even that
    // one is too wide or the measurement fails.
    chosen = font;
    if (GetTextExtentPoint32A(dc, text, (int)strlen(text), &size) && size.cx <= width) break;
  }
  ReleaseDC(nullptr, dc);
  return chosen;
}

BaseCtl::BaseCtl(int32_t item, const Rect& area)
    : Control(item, area),
      bigFont(nullptr),
      labelFont(nullptr),
      knobGrab(0),
      rulerSpacing(50),
      levelHistory(nullptr),
      historyWidth(0),
      durationEdit(nullptr),
      volumeEdit(nullptr),
      stopHeld(false),
      playHeld(false),
      pauseHeld(false),
      loopHeld(false),
      moveToolHeld(false),
      addToolHeld(false),
      snapToolHeld(false),
      valueToolHeld(false),
      knobHeld(false),
      historyScale(-1.0f),
      meterLeft(0.0f),
      meterRight(0.0f),
      lastHistorySlot(0),
      playLit(false),
      loopOn(false),
      envTool(kEnvToolMove) {
  Rect* members[] = {&panelRect,    &volumePanelRect, &stopRect,      &pauseRect,     &knobRect,
                     &sliderRect,   &playheadRect,    &positionRect,  &toolLabelRect, &addToolRect,
                     &moveToolRect, &valueToolRect,   &snapToolRect,  &playRect,      &loopRect,
                     &playheadDirtyRect, &meterRect};
  for (Rect* member : members) *member = MakeRect(0, 0, 0, 0);
  laneImage = Image(1019);
  playheadLateImage = Image(1015);
  bandImage = Image(1016);
  playheadEarlyImage = Image(1017);
  panelImage = Image(1011);
  volumePanelImage = Image(1012);
  meterImage = Image(1013);
  knobImage = Image(1014);
  positionImage = Image(1018);
  playOnImage = Image(1005);
  playHeldImage = Image(1006);
  loopOnImage = Image(1009);
  loopHeldImage = Image(1010);
  pauseHeldImage = Image(1008);
  stopHeldImage = Image(1007);
  capLeftImage = Image(1023);
  capRightImage = Image(1024);
  addToolImage = Image(1027);
  moveToolImage = Image(1028);
  valueToolImage = Image(1029);
  snapToolImage = Image(1030);
  playExportImage = Image(1031);
  // The height must stay equal to the first height DurationFont tries, which assumes that bigFont
  // is 18 high.
  bigFont = MakeArial(18, FW_BOLD);
  labelFont = MakeArial(15, FW_NORMAL);
  this->rect.MakeValid();
  const int32_t x = this->rect.effLeft, y = this->rect.effTop;
  // Eight pixels wide, as SetPlayhead keeps it. Layout corrects only the top and bottom later, so
  // left and right need a start value here.
  PlaceRect(playheadRect, x - 8, y + 22, x, y + 59);
  playheadDirtyRect = playheadRect;
  ResetMeterHistory(false);  // allocates for the current MaxLaneWidth
  BaseCtl::Layout();
  // The edit boxes take their places from positionRect and sliderRect, so Layout has to come
  // first. Lanes with another index get no edit boxes, and the methods that use the handles test
  // them for null.
  if (this->index == 0) BaseCtl::CreateChildWindows();
}

BaseCtl::~BaseCtl() {
  if (bigFont) DeleteObject(bigFont);
  if (labelFont) DeleteObject(labelFont);
  if (durationEdit) DestroyWindow(durationEdit);
  if (volumeEdit) DestroyWindow(volumeEdit);
  delete[] levelHistory;
  levelHistory = nullptr;
}

// Everything hangs on the bottom edge: y is the lane's top, counted as 105 pixels above it. The
// transport and tool buttons keep their distance from the left edge, the volume group and the
// meter from the right edge, so widening the lane only opens the space between them.
void BaseCtl::Layout() {
  rect.MakeValid();
  const int32_t x = rect.effLeft, r = rect.effRight, b = rect.effBottom, y = b - 105;
  PlaceRect(panelRect, x + 21, b - 45, x + 456, b - 2);
  PlaceRect(volumePanelRect, r - 156, b - 43, r - 21, b - 4);
  PlaceRect(stopRect, x + 26, b - 40, x + 59, b - 7);
  PlaceRect(pauseRect, x + 91, b - 40, x + 124, b - 7);
  PlaceRect(sliderRect, r - 154, b - 41, r - 48, b - 27);
  // The slider is 106 pixels wide and the knob 31, which leaves 75 pixels of travel. A volume of
  // 0.5 gives 37.5, rounded to 38. SetVolumeFromPointer and AbortEdit repeat this formula and must
  // change with it.
  const int32_t knob = sliderRect.effLeft + RoundLanePixel(MasterVolume * 75.0);
  PlaceRect(knobRect, knob, b - 41, knob + 31, b - 27);
  // Left and right belong to SetPlayhead, which derives them from the play position; only the
  // vertical place follows the lane.
  playheadRect.MakeValid();
  playheadRect.top = playheadRect.effTop = y + 22;
  playheadRect.bottom = playheadRect.effBottom = y + 59;
  PlaceRect(positionRect, x + 235, b - 31, x + 280, b - 13);
  PlaceRect(toolLabelRect, x + 390, b - 43, x + 417, b - 4);
  PlaceRect(addToolRect, x + 436, b - 43, x + 456, b - 23);
  PlaceRect(moveToolRect, x + 417, b - 43, x + 436, b - 23);
  PlaceRect(valueToolRect, x + 436, b - 23, x + 456, b - 4);
  PlaceRect(snapToolRect, x + 417, b - 23, x + 436, b - 4);
  PlaceRect(playRect, x + 59, b - 40, x + 91, b - 7);
  PlaceRect(loopRect, x + 134, b - 41, x + 168, b - 7);
  PlaceRect(meterRect, r - 46, b - 42, r - 23, b - 6);
  if (durationEdit)
    SetWindowPos(durationEdit, nullptr, positionRect.effRight + 6, positionRect.effTop, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (volumeEdit)
    SetWindowPos(volumeEdit, nullptr, sliderRect.effLeft + 55, sliderRect.effBottom + 5, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The boxes are created without WS_VISIBLE and stay hidden until ShowEditBox. Their places repeat
// those in Layout, which later moves them but keeps the sizes given here.
void BaseCtl::CreateChildWindows() {
  if (!MainWindowHandle) return;  // no window to hold them (built without the main window)
  const DWORD style = WS_CHILD | ES_CENTER | ES_AUTOHSCROLL;
  HFONT fallback = (HFONT)SendMessageA(MainWindowHandle, WM_GETFONT, 0, 0);
  // For a child window the menu argument carries the control's id. The width of 45 is also the one
  // SetDurationEditText fits its font to.
  durationEdit = CreateWindowExA(0, "EDIT", "", style, positionRect.effRight + 6, positionRect.effTop, 45, 18,
                                 MainWindowHandle, (HMENU)(intptr_t)kDurationEditId, InstanceHandle, nullptr);
  volumeEdit = CreateWindowExA(0, "EDIT", "", style, sliderRect.effLeft + 55, sliderRect.effBottom + 5, 51, 16,
                               MainWindowHandle, (HMENU)(intptr_t)kVolumeEditId, InstanceHandle, nullptr);
  if (durationEdit) SendMessageA(durationEdit, WM_SETFONT, (WPARAM)(bigFont ? bigFont : fallback), TRUE);
  if (volumeEdit) SendMessageA(volumeEdit, WM_SETFONT, (WPARAM)(font ? font : fallback), TRUE);
}

// SetPlayhead comes first because MetersChanged compares the rectangles and the seconds it sets.
// The final UpdateWindow paints whatever was invalidated, here or elsewhere, before the tick
// returns.
void BaseCtl::OnTimer() {
  SetPlayhead(-1);
  if (!MainWindowHandle) return;
  // Nothing is invalidated when the paint would show what the screen shows already: a stopped,
  // silent transport costs no paint at all.
  if (LookChanged()) {
    // Shown state that changed without a repaint of its own (an export that could not start
    // leaves Play orange), or a repaint of part of the lane since: the whole lane once.
    rect.MakeValid();
    RECT lane = {rect.effLeft, rect.effTop, rect.effRight, rect.effBottom};
    InvalidateRect(MainWindowHandle, &lane, FALSE);
  }
  // Read before the comparison: the callback only raises them meanwhile.
  float peakLeft = App->PeakLeft, peakRight = App->PeakRight;
  if (MetersChanged()) {
    // If the whole lane was invalidated above, these areas merge with it into one update region
    // and are painted once.
    Rect* areas[] = {&playheadDirtyRect, &positionRect, &meterRect};
    for (Rect* area : areas) {
      area->MakeValid();
      RECT r = {area->effLeft, area->effTop, area->effRight, area->effBottom};
      InvalidateRect(MainWindowHandle, &r, FALSE);
    }
    // The playhead where the screen shows it, when a paint of other parts moved it since.
    if (shownMeters.drawn &&
        (shownMeters.playheadLeft != playheadRect.effLeft || shownMeters.playheadRight != playheadRect.effRight)) {
      RECT was = {shownMeters.playheadLeft, playheadRect.effTop, shownMeters.playheadRight, playheadRect.effBottom};
      InvalidateRect(MainWindowHandle, &was, FALSE);
    }
    if (bandStaleFrom != INT32_MAX) {
      // The same rectangle that Draw tests before it clears bandStaleFrom. A smaller one would
      // leave the mark set and bring this repaint back at every tick.
      RECT band = {bandStaleFrom, playheadRect.effTop, playheadRect.effRight, playheadRect.effBottom};
      InvalidateRect(MainWindowHandle, &band, FALSE);
    }
  } else {
    // Peaks the meter shows already are taken as a draw would take them, unless a higher one came
    // meanwhile: left waiting, one would count again at every tick and hold the meter up for good
    // once no block comes (a sound server gone or frozen).
    App->PeakLeft.compare_exchange_strong(peakLeft, 0.0f);
    App->PeakRight.compare_exchange_strong(peakRight, 0.0f);
  }
  UpdateWindow(MainWindowHandle);
}

void BaseCtl::PostAction(const char*, bool) {}

// Shows minutes and seconds with at least two digits each: 307 seconds become "05:07", and a
// negative duration reads "00:00".
void BaseCtl::SetDurationEditText() {
  if (!durationEdit) return;
  char text[32];
  const int32_t duration = Duration < 0 ? 0 : Duration;
  snprintf(text, sizeof(text), "%02d:%02d", duration / 60, duration % 60);
  // Less the entry's own padding of two pixels a side.
  HFONT fitted = DurationFont(bigFont, text, 45 - 4);
  // The font is set without a redraw, since setting the text right after redraws the box.
  if (fitted) SendMessageA(durationEdit, WM_SETFONT, (WPARAM)fitted, FALSE);
  SetWindowTextA(durationEdit, text);
}

// Shows a percentage with one decimal, so 0.5 reads "50.0". CommitEdit takes the same scale back
// and multiplies it by 0.01.
void BaseCtl::SetVolumeEditText() {
  if (!volumeEdit) return;
  char text[32];
  snprintf(text, sizeof(text), "%.1f", MasterVolume * 100.0f);
  SetWindowTextA(volumeEdit, text);
}

// The box is identified by openEditId, not by the first argument. Text that holds no number counts
// as zero, which becomes one second for the duration and silence for the volume.
void BaseCtl::CommitEdit(int32_t, const char* text) {
  if (!text) text = "";
  if (openEditId == kDurationEditId) {
    int minutes = 0, seconds = 0;
    if (strchr(text, ':'))
      sscanf(text, "%d:%d", &minutes, &seconds);
    else
      sscanf(text, "%d", &seconds);
    // Wide arithmetic: typed numbers may be as large as int holds.
    long long m = minutes, s = seconds;
    // Text without a colon is plain seconds: "90" becomes 1 minute 30. Surplus seconds carry over
    // after a colon too, so "2:75" gives 3 minutes 15, or 195 seconds. Exactly 60 is left as it
    // is, since the sum below comes out the same.
    if (s > 60) {
      m += s / 60;
      s %= 60;
    } else if (m != 0) {
      s = s < 0 ? 0 : s;
    } else {
      // With no minutes, at least one second must remain, so "0" gives a duration of 1.
      s = s < 1 ? 1 : s;
    }
    // Minutes stop at 999, and at most 60 seconds are added, so the total reaches 60000 at most
    // and fits the cast below.
    m = m < 0 ? 0 : (m > 999 ? 999 : m);
    long long total = m * 60 + s;
    if (total < 1) total = 1;  // "-5:00" would leave no time line to divide by
    Duration = (int32_t)total;
    TraceStep("timeline duration %d", Duration);
    // The length is kept in samples, so it has to follow each change of Duration here.
    App->ProjectLength = (double)SampleRate * Duration;
    // A shorter duration may leave the play position behind the new end; it is pulled back to the
    // end.
    if (App->PlayPosition >= App->ProjectLength) App->PlayPosition = App->ProjectLength.load();
    Post("time duration changed", true);
  } else if (openEditId == kVolumeEditId) {
    float value = 0.0f;
    if (strchr(text, '.')) {
      if (sscanf(text, "%f", &value) != 1) value = 0.0f;
    } else {
      int whole = 0;
      if (sscanf(text, "%d", &whole) == 1) value = (float)whole;
    }
    if (!(value >= 0.0f)) value = 0.0f;  // NaN too
    // Brings the percentage into 0 to 100, so that MasterVolume stays within 0 to 1 and the knob
    // within its slider.
    if (value > 100.0f) value = 100.0f;
    MasterVolume = value * 0.01f;
    TraceStep("timeline volume %.3f", MasterVolume);
    // The product is squared to get the gain: a volume of 0.5 with an envelope value of 1 gives
    // 0.25. SetVolumeFromPointer does the same.
    const float gain = App->VolumeEnvelopeValue * MasterVolume;
    App->TargetGain = gain * gain;
    Post("volume changed", true);
  }
  // Closing comes last, because AbortEdit places the knob and the playhead from the values just
  // stored and still needs openEditId to know which box to hide. The status was already posted,
  // hence false.
  AbortEdit(false);
}

// Closes the open box whether the edit was dropped or committed; post selects whether an abort is
// reported. It restores no value, since nothing is stored before CommitEdit.
void BaseCtl::AbortEdit(bool post) {
  if (openEditId == kDurationEditId) {
    if (durationEdit) ShowWindow(durationEdit, SW_HIDE);
    // The playhead's pixel depends on Duration, which a commit may just have changed.
    SetPlayhead(-1);
  } else if (openEditId == kVolumeEditId) {
    if (volumeEdit) ShowWindow(volumeEdit, SW_HIDE);
    const int32_t knob = sliderRect.effLeft + RoundLanePixel(MasterVolume * 75.0);
    PlaceRect(knobRect, knob, sliderRect.effTop, knob + 31, sliderRect.effBottom);
  }
  if (openEditId == kDurationEditId || openEditId == kVolumeEditId) {
    rect.MakeValid();
    RECT lane = {rect.effLeft, rect.effTop, rect.effRight, rect.effBottom};
    if (MainWindowHandle) InvalidateRect(MainWindowHandle, &lane, FALSE);
  }
  if (post) Post("abort action", false);
  openEditId = -1;
  App->OpenItem = -1;
}

// The argument grab is the pointer's distance from the knob's centre, or 0 to bring the knob's
// centre to about the pointer.
void BaseCtl::SetVolumeFromPointer(int32_t x, int32_t grab) {
  // The 14 is about half the knob's width, and 13.3 thousandths a pixel spread the range over some
  // 75 pixels. A pointer 51 pixels into the slider with grab 0 gives 37 * 13.3 = 492.1, so the
  // volume is 0.492 and the knob lands 37 pixels in.
  double v = RoundLanePixel((x - grab - sliderRect.effLeft - 14) * 13.3) * 0.001;
  if (v >= 1.0) v = 1.0;
  if (v < 0.0) v = 0.0;
  MasterVolume = (float)v;
  const float gain = App->VolumeEnvelopeValue * MasterVolume;
  App->TargetGain = gain * gain;
  const int32_t knob = sliderRect.effLeft + RoundLanePixel(v * 75.0);
  PlaceRect(knobRect, knob, sliderRect.effTop, knob + 31, sliderRect.effBottom);
  // The extra 21 pixels at the bottom take in the percentage drawn under the slider.
  RepaintNow(sliderRect.effLeft, sliderRect.effTop, sliderRect.effRight, sliderRect.effBottom + 21);
}

// Event 0 is a press, 1 a release, and 2 drags the held volume knob. The areas are tested in a
// fixed order and the first match returns, so a new area that overlaps another has to be placed
// with that in mind.
void BaseCtl::OnMouse(int32_t x, int32_t y, int32_t event) {
  const bool press = event == 0, release = event == 1;

  // 1-4: transport buttons act on the release inside them.
  const auto repaintNow = [](Rect& area) { RepaintNow(area); };
  HeldButton stop{stopHeld, stopRect, repaintNow}, play{playHeld, playRect, repaintNow},
      pause{pauseHeld, pauseRect, repaintNow}, loop{loopHeld, loopRect, repaintNow};
  if (release && stop.Release(x, y, [&] {
        // The state changes before the repaint, which paints at once and would otherwise still
        // show Play lit.
        playLit = false;
        App->ClickMenu(kCommandStop);
        // Stop can move the playhead, so the timeline band is repainted across the window together
        // with the buttons.
        RepaintNow(0, playheadRect.effTop, WindowWidth, stopRect.effBottom);
      }))
    return;
  if (press && stop.Press(x, y)) {
    Post("audio stop", false);
    return;
  }
  if (release && play.Release(x, y, [&] {
        playLit = true;
        App->ClickMenu(kCommandPlay);
        RepaintNow(playRect);
      }))
    return;
  if (press && playRect.Contains(x, y)) {
    // While Play is lit, the press only reports this and does not hold the button.
    if (playLit) {
      Post("audio already playing", false);
      return;
    }
    play.Hold();
    Post("audio play", false);
    return;
  }
  if (release && pause.Release(x, y, [&] {
        playLit = false;
        App->ClickMenu(kCommandPause);
        // Pause also puts out Play, so the repaint spans both buttons, which lie side by side.
        RepaintNow(playRect.effLeft, pauseRect.effTop, pauseRect.effRight, pauseRect.effBottom);
      }))
    return;
  if (press && pause.Press(x, y)) {
    Post("audio pause", false);
    return;
  }
  if (release && loop.Release(x, y, [&] {
        loopOn = !loopOn;
        App->Looping = loopOn;
        TraceStep("timeline loop %d", loopOn ? 1 : 0);
        Post(loopOn ? "audio loop enable" : "audio loop disable", true);
        RepaintNow(loopRect);
      }))
    return;
  if (press && loop.Press(x, y)) {
    // A press announces what the release will do, so the text is the opposite of the current
    // state.
    Post(App->Looping ? "audio loop disable" : "audio loop enable", false);
    return;
  }

  // 5-9: the envelope tools.
  if (press && toolLabelRect.Contains(x, y)) {
    Post("envelopes tool, click one of right buttons", false);
    return;
  }
  struct Tool {
    HeldButton button;
    const char* hint;
  };
  // The position in this table is the value stored in envTool. The held flags in CurrentLook and
  // the image and rectangle tables in Draw use the same order: move, add, snap, value. A change
  // here needs the same change there.
  const Tool tools[4] = {
      {{moveToolHeld, moveToolRect, repaintNow}, "click on the envelopes points to move them"},
      {{addToolHeld, addToolRect, repaintNow},
       "click left to add envelopes points and click right to remove them"},
      {{snapToolHeld, snapToolRect, repaintNow},
       "click left to activate envelopes points snap and click right to remove snap"},
      {{valueToolHeld, valueToolRect, repaintNow},
       "click left to input parameter value and click right to input time value"},
  };
  for (int32_t t = 0; t < 4; ++t) {
    HeldButton button = tools[t].button;
    const char* hint = tools[t].hint;
    if (release && button.Release(x, y, [&] {
          envTool = t;
          TraceStep("timeline tool %d", t);
          // The four tools form a square of two by two; from the move tool's top left to the value
          // tool's bottom right covers the old selection and the new one.
          RepaintNow(moveToolRect.effLeft, moveToolRect.effTop, valueToolRect.effRight, valueToolRect.effBottom);
          Post(hint, true);
        }))
      return;
    // A press on the selected tool shows its hint but holds nothing.
    if (press && button.area.Contains(x, y)) {
      if (envTool != t) button.held = true;
      Post(hint, false);
      RepaintNow(button.area);
      return;
    }
  }

  // 10-11: the master volume.
  if (knobHeld && (release || event == 2)) {
    // A release ends the drag wherever the pointer is. A move counts only while the pointer is
    // over the knob, which follows it; outside, the volume stays. Either way the event goes no
    // further.
    if (release) {
      knobHeld = false;
      Post("audio volume changed", true);
    } else if (knobRect.Contains(x, y)) {
      SetVolumeFromPointer(x, knobGrab);
      Post("change audio volume", false);
    }
    return;
  }
  if (press && knobRect.Contains(x, y)) {
    knobHeld = true;
    // Keeps the pointer's distance from the knob's centre, so the knob does not jump when the drag
    // starts.
    knobGrab = (int32_t)((float)x - knobRect.CenterX());
    Post("change audio volume", false);
    return;
  }
  if (press && sliderRect.Contains(x, y)) {
    // The knob lies inside the slider and was tested first, so this is a press beside it: the
    // volume jumps there, and no drag begins.
    SetVolumeFromPointer(x, 0);
    Post("audio volume changed", true);
    return;
  }
  if (!press) return;

  // 12-13: the duration and volume texts open their edit boxes.
  const int32_t durationLeft = positionRect.effRight + 6;
  if (x >= durationLeft && x <= durationLeft + positionRect.Width() && y >= positionRect.effTop &&
      y <= positionRect.effBottom) {
    // The text is filled in before the box is shown, because ShowEditBox selects it. The area
    // tested is the one where Draw puts the duration.
    SetDurationEditText();
    ShowEditBox(durationEdit);
    App->OpenItem = MaxTracks;
    openEditId = kDurationEditId;
    Post("insert time duration", false);
    return;
  }
  if (x >= sliderRect.effLeft && x <= sliderRect.effRight && x > sliderRect.effLeft + 53 &&
      y - 20 >= sliderRect.effTop && y - 20 <= sliderRect.effBottom) {
    // The test above shifts the slider's rectangle 20 pixels down onto the percentage under it. In
    // a lane whose bottom is 105, the slider spans 64 to 78, so y from 84 to 98 opens the box.
    SetVolumeEditText();
    ShowEditBox(volumeEdit);
    App->OpenItem = MaxTracks;
    openEditId = kVolumeEditId;
    Post("insert audio volume", false);
    return;
  }

  // 14: a click in the timeline band seeks.
  if (y >= playheadRect.effTop && y <= playheadRect.effBottom) {
    rect.MakeValid();
    // The time line leaves 5 pixels free at each end. With a right edge of 1010 the length is
    // 1000, and a click at x = 505 lies 500 along, half of the project. Clicks in the margins
    // count as the start or the end.
    const int32_t length = rect.effRight - 10;
    if (length <= 0) return;
    int32_t along = x - 5;
    along = along < 0 ? 0 : (along > length ? length : along);
    const double target = floor(along * App->ProjectLength / length + 0.5);
    // Moves the playhead ahead of the seek, which makes playheadDirtyRect cover both the old place
    // and the new one for the repaint below.
    SetPlayhead(target);
    // Stores the request and waits while the callback fades out and applies it; the repaint comes
    // after, so the paint (which follows the play position) shows the new place, not the old one.
    TraceStep("timeline seek %.3f s", SampleRate > 0 ? target / SampleRate : 0.0);
    App->RequestSeek(target);
    RepaintNow(playheadDirtyRect);
    DrawMeters();
    Post("time position changed", true);
  }
}
