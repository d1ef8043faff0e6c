// Lane 0's painting: ruler, level history band, playhead, transport panel, volume and peak meter.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "App.h"
#include "Controls.h"
#include "Timeline.h"

namespace {

// Paints the lane into the back buffer and keeps the record that lets the timer skip needless
// paints. Draw lays down the background, ruler, level history, buttons and texts, then calls
// SetPlayhead and DrawMeters for the moving parts. DrawMeters takes the peaks from App, smooths
// them, stores them in levelHistory by play time and notes in shownMeters what it drew.
// LookChanged and MetersChanged compare the present state with those notes, so what they test has
// to match what the drawing uses. Time maps to pixels over WindowWidth - 10, and to history slots
// over historyWidth - 10.
const uint32_t kTickColor = 0xFFA2A4A4;
const uint32_t kHistoryColor = 0xFF646464;
const uint32_t kMeterGreen = 0xFF00A62E;
const uint32_t kMeterRed = 0xFFFF0048;
const COLORREF kLabelText = 0x787878;
const COLORREF kValueText = 0xA5A5A5;
const int32_t kMeterHeight = 36;

// A duration or project file may hand over 0 seconds; the time line then counts one.
int32_t SafeDuration() { return Duration > 0 ? Duration : 1; }

// Text through the back buffer's device context, on a transparent background. The text is cut to
// its rectangle, so a rectangle outside the paint draws nothing.
void DrawLaneText(const char* text, HFONT font, COLORREF color, int32_t left, int32_t top, int32_t right,
                  int32_t bottom, UINT format) {
  // Without a back buffer or its device context there is nothing to draw on, and text outside the
  // current paint is skipped before any GDI work.
  if (!BackBuffer || !BackBuffer->getDC() || !PaintTouches(left, top, right, bottom)) return;
  HDC dc = BackBuffer->getDC();
  HGDIOBJ previous = SelectObject(dc, font ? font : App->Font);
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  RECT area = {left, top, right, bottom};
  DrawTextA(dc, text, -1, &area, format | DT_SINGLELINE | DT_NOPREFIX);
  // The earlier font goes back in, since GDI does not allow a font to be deleted while a device
  // context has it selected.
  if (previous) SelectObject(dc, previous);
}

// A vertical line of the ruler or the history band; a pixel of margin for anti-aliasing.
bool LineShown(float x, float y1, float y2) {
  return PaintTouches((int32_t)floorf(x) - 1, (int32_t)floorf(y1) - 1, (int32_t)ceilf(x) + 2, (int32_t)ceilf(y2) + 2);
}

// The meter's level after one more draw: the previous level mixed with the newest peak.
float SmoothLevel(float previous, float peak) { return 0.6f * previous + 0.4f * peak; }
// Caps what the history stores at 1, so its lines stay inside the band. The meter's own level is
// not capped: a peak of 3 after silence gives 1.2, which the meter shows as clipped and the
// history stores as 1.
float HistoryLevel(float smoothed) { return smoothed < 1.0f ? smoothed : 1.0f; }

// Compares the effective coordinates only, after bringing both rectangles up to date.
bool SameRect(Rect& a, Rect& b) {
  a.MakeValid(), b.MakeValid();
  return a.effLeft == b.effLeft && a.effTop == b.effTop && a.effRight == b.effRight && a.effBottom == b.effBottom;
}

// Clamps a pixel computed from a play position that may lie far beyond the project's end.
int32_t PixelOf(double value) {
  // Written as a negated comparison so that a NaN also ends up at the lower limit. The conversion
  // to int then stays in range.
  if (!(value > -1.0e6)) value = -1.0e6;
  if (value > 1.0e6) value = 1.0e6;
  return RoundLanePixel(value);
}

}  // namespace

// Chooses a round spacing that leaves each label about rulerSpacing pixels. Three scales exist, by
// duration; in each, a label stands at every subdivisions ticks. The examples below assume a
// window 1010 wide and a spacing of 50, so 1000 pixels and 20 labels.
BaseCtl::RulerTicks BaseCtl::ComputeRulerTicks() {
  RulerTicks ticks;
  const float width = (float)(WindowWidth - 10);
  const float duration = (float)SafeDuration();
  float labels = floorf(width / (float)rulerSpacing);
  if (labels < 1.0f) labels = 1.0f;  // a window narrower than one label still gets one
  if (duration < 400.0f) {
    // Here a tick is step seconds and a label ten ticks. For 120 seconds the step is ceil(0.6) =
    // 1, so ticks are 8.3 pixels apart and labels 83 pixels, or 10 seconds.
    ticks.step = ceilf(duration / labels * 0.1f);
    ticks.count = (int32_t)floorf(duration / ticks.step * 0.1f);
    ticks.px = width * ticks.step / duration;
    ticks.subdivisions = 10;
    ticks.minutes = false;
  } else if (duration < 40.0f * labels) {
    // A label still stands for step * 10 seconds but is split into six ticks. For 500 seconds the
    // step is ceil(2.5) = 3: a label every 30 seconds or 60 pixels, a tick every 10 pixels.
    ticks.step = ceilf(duration / labels * 0.1f);
    ticks.count = (int32_t)floorf(duration / ticks.step * 0.1f);
    ticks.px = ticks.step * 10.0f * width / duration * (1.0f / 6.0f);
    ticks.subdivisions = 6;
    ticks.minutes = false;
  } else {
    // The step is now in minutes, and a tick is step * 10 seconds. For 3600 seconds the step is 60
    // / 20 = 3: a label every 3 minutes or 50 pixels. At least 400 seconds reach this branch, so
    // minutes and step cannot be zero.
    const float minutes = floorf(duration / 60.0f);
    ticks.step = ceilf(minutes / labels);
    ticks.count = (int32_t)floorf(minutes / ticks.step);
    ticks.px = ticks.step * 10.0f * width / duration;
    ticks.subdivisions = 6;
    ticks.minutes = true;
  }
  return ticks;
}

// Clears the history, and with reallocate, or on the first call, also makes a new buffer. Only
// reallocate measures the desktop again and updates MaxLaneWidth.
void BaseCtl::ResetMeterHistory(bool reallocate) {
  if (reallocate || !levelHistory) {
    delete[] levelHistory;
    RECT desktop = {0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &desktop);
    if (reallocate && desktop.right > 0) App->MaxLaneWidth = desktop.right - desktop.left - FrameWidth;
    // The slots are indexed up to width - 10; a tiny or unknown desktop still gets a usable row.
    historyWidth = App->MaxLaneWidth > 20 ? App->MaxLaneWidth : 20;
    // One buffer holds both channels: the left one starts at 0, the right one at historyWidth.
    levelHistory = new float[2 * historyWidth + 20];
    // History slots per pixel column: with historyWidth 1910 and a window of 1010 it is 1900 /
    // 1000 = 1.9. It is set along with the buffer, so a call that merely clears keeps the old
    // scale.
    historyScale = WindowWidth > 10 ? (float)(historyWidth - 10) / (float)(WindowWidth - 10) : 0.0f;
  }
  memset(levelHistory, 0, sizeof(float) * (2 * historyWidth + 20));
  // CurrentLook carries this count, so the next tick sees a changed look and repaints the lane
  // without the old history.
  historyResets++;
}

// Places the playhead at a sample position; -1 or less means the current play position, while 0 is
// a real position. The dirty rectangle starts again at each call as the old place joined with the
// new one, so DrawMeters can erase the one and draw the other.
void BaseCtl::SetPlayhead(double samples) {
  playheadRect.MakeValid();
  playheadDirtyRect = playheadRect;
  const double position = samples > -1.0 ? samples : App->PlayPosition.load();
  App->PositionSeconds = SampleRate > 0 ? (float)(position / SampleRate) : 0.0f;
  // In a window 1010 wide, 30 of 120 seconds give p = 250 and a playhead from 247 to 255. Coming
  // from 240 to 248, the dirty rectangle spans 240 to 255.
  const int32_t p = PixelOf((float)(WindowWidth - 10) * App->PositionSeconds / (float)SafeDuration());
  playheadRect.left = playheadRect.effLeft = p - 3;
  playheadRect.right = playheadRect.effRight = p + 5;
  if (p - 3 < playheadDirtyRect.effLeft) playheadDirtyRect.left = playheadDirtyRect.effLeft = p - 3;
  if (p + 5 > playheadDirtyRect.effRight) playheadDirtyRect.right = playheadDirtyRect.effRight = p + 5;
}

// The level history between two columns, both channels around their band centres.
static void DrawHistoryColumns(BaseCtl* lane, int32_t from, int32_t to) {
  // Draw and DrawMeters both come here, so a partial repaint gives the same columns as a full one.
  if (!lane->levelHistory) return;
  const int32_t last = lane->historyWidth - 10;
  // The centres are 18 pixels apart and a level reaches 8 pixels to each side, so the two channels
  // do not touch.
  const float left = (float)(lane->playheadRect.effTop + 9), right = (float)(lane->playheadRect.effTop + 27);
  if (to > WindowWidth) to = WindowWidth;
  for (int32_t x = from; x <= to; ++x) {
    if (!LineShown((float)x, left - 8, right + 8)) continue;  // levels are 0..1
    // Column 5 is time zero. With a scale of 1.9, column 105 reads slot 190. Rounding and the
    // margin may lead past either end, hence the limits below.
    int32_t h = RoundLanePixel((x - 5) * (double)lane->historyScale);
    if (h > last) h = last;
    if (h < 0) h = 0;
    const float l = lane->levelHistory[h], r = lane->levelHistory[lane->historyWidth + h];
    LICE_FLine(BackBuffer, (float)x, left - 8 * l, (float)x, left + 8 * l, kHistoryColor, 1.0f, 0, true);
    LICE_FLine(BackBuffer, (float)x, right - 8 * r, (float)x, right + 8 * r, kHistoryColor, 1.0f, 0, true);
  }
}

// The order is the stacking order: the tiled background covers what was there, so everything else
// has to be drawn again after it, and the playhead comes last, over the history.
void BaseCtl::Draw() {
  if (!BackBuffer) return;
  rect.MakeValid();
  const int32_t x0 = rect.effLeft, y0 = rect.effTop, r = rect.effRight;
  const RulerTicks ticks = ComputeRulerTicks();
  BlitTiled(laneImage, rect, 1.0f);

  // The ruler: a labelled tick every subdivisions ticks, half ticks when they are far enough apart.
  const float width = (float)(WindowWidth - 10);
  int32_t labelMinutes = 0, labelSeconds = 0;
  // One label interval more than count is allowed, for the rest after the last full one; the width
  // ends the loop. Each place is computed from i rather than added up, so rounding errors do not
  // grow.
  for (int32_t i = 0; i < (ticks.count + 1) * ticks.subdivisions && (float)i * ticks.px <= width; ++i) {
    const int32_t offset = RoundLanePixel((float)i * ticks.px), x = offset + 5;
    if (i % ticks.subdivisions == 0) {
      if (LineShown((float)x, (float)(y0 + 2), (float)(y0 + 21)))
        LICE_Line(BackBuffer, x, y0 + 2, x, y0 + 21, kTickColor, 0.8f, 0, true);
      // A label needs about 39 pixels before the window's right edge; near the edge the tick
      // stands without one.
      if (x0 + offset + 39 < WindowWidth) {
        char rulerText[32];
        snprintf(rulerText, sizeof(rulerText), "%02d:%02d", labelMinutes, labelSeconds);
        DrawLaneText(rulerText, labelFont, kLabelText, offset + 8, y0 + 1,
                     RoundLanePixel((float)(i + ticks.subdivisions) * ticks.px) + 5, y0 + 17, DT_LEFT);
        if (ticks.minutes) {
          labelMinutes += (int32_t)ticks.step;
        } else {
          // Outside the minutes scale a label advances by step * 10 seconds, with the carry into
          // minutes: a step of 3 gives 00:00, 00:30, 01:00.
          labelSeconds += (int32_t)ticks.step * 10;
          labelMinutes += labelSeconds / 60;
          labelSeconds %= 60;
        }
      }
    } else if (i % ticks.subdivisions == ticks.subdivisions / 2 && (float)ticks.subdivisions * ticks.px > 68.0f) {
      // The middle tick is longer only when labels are more than 68 pixels apart; closer together
      // it is drawn like the others.
      if (LineShown((float)x, (float)(y0 + 13), (float)(y0 + 21)))
        LICE_Line(BackBuffer, x, y0 + 13, x, y0 + 21, kTickColor, 0.8f, 0, true);
    } else if (LineShown((float)x, (float)(y0 + 16), (float)(y0 + 21))) {
      LICE_Line(BackBuffer, x, y0 + 16, x, y0 + 21, kTickColor, 0.7f, 0, true);
    }
  }

  playheadRect.MakeValid();
  // The history ends at the playhead. Slots to its right may hold levels, but they are not shown.
  DrawHistoryColumns(this, 5, playheadRect.effRight - 1);
  if (PaintCovers(bandStaleFrom, playheadRect.effTop, playheadRect.effRight, playheadRect.effBottom))
    bandStaleFrom = INT32_MAX;
  BlitPart(capLeftImage, 0, y0 + 23, 5, 35, 1.0f);
  BlitPart(capRightImage, r - 5, y0 + 23, 5, 35, 1.0f);

  // One snapshot serves both the drawing and the record below, so the record names the images that
  // were really drawn.
  const LaneLook look = CurrentLook();
  BlitToRect(panelImage, panelRect, 1.0f);
  if (stopHeld) BlitToRect(stopHeldImage, stopRect, 1.0f);
  if (look.play) BlitToRect(look.play, playRect, 1.0f);
  if (pauseHeld) BlitToRect(pauseHeldImage, pauseRect, 1.0f);
  if (look.loop) BlitToRect(look.loop, loopRect, 1.0f);

  // One tool image.
  LICE_IBitmap* toolImages[4] = {moveToolImage, addToolImage, snapToolImage, valueToolImage};
  Rect* toolRects[4] = {&moveToolRect, &addToolRect, &snapToolRect, &valueToolRect};
  // CurrentLook keeps the tool within 0 to 3, so it can index both tables.
  BlitToRect(toolImages[look.tool], *toolRects[look.tool], 1.0f);

  BlitToRect(volumePanelImage, volumePanelRect, 1.0f);
  BlitToRect(knobImage, knobRect, 1.0f);
  char text[32];
  const int32_t duration = Duration < 0 ? 0 : Duration;
  snprintf(text, sizeof(text), "%02d:%02d", duration / 60, duration % 60);
  // The same place as the duration's edit box and its click area in OnMouse; the three have to
  // move together.
  const int32_t durationLeft = positionRect.effRight + 6;
  // A pixel or two clear of the well's edges on each side.
  DrawLaneText(text, DurationFont(bigFont, text, positionRect.Width() - 4), kValueText, durationLeft, positionRect.effTop,
               durationLeft + positionRect.Width(), positionRect.effBottom, DT_CENTER | DT_VCENTER);
  snprintf(text, sizeof(text), "%.1f%%", MasterVolume * 100.0f);
  DrawLaneText(text, font, kValueText, sliderRect.effLeft + 55, sliderRect.effBottom + 5, sliderRect.effRight,
               sliderRect.effBottom + 21, DT_CENTER | DT_VCENTER);

  // A paint of the whole lane shows this look; the tick compares the lane's state with it.
  if (PaintCovers(rect.effLeft, rect.effTop, rect.effRight, rect.effBottom)) {
    // A paint of only a part leaves the old record in place, so a state changed since then still
    // differs, and the next tick repaints the whole lane.
    shownLook = look;
    lookShown = true;
  }
  // DrawMeters works on the rectangles set here, so this call has to come before it. The play
  // position may have moved on since the paint was requested.
  SetPlayhead(-1);
  DrawMeters();
}

// Gathers what the lane should show at this moment. A held button wins over a lit one, and Play
// shows a running export only when it is neither held nor lit.
BaseCtl::LaneLook BaseCtl::CurrentLook() {
  LaneLook look = {};
  look.play = playHeld ? playHeldImage : playLit ? playOnImage : App->ExportRunning() ? playExportImage : nullptr;
  look.loop = loopHeld ? loopHeldImage : loopOn ? loopOnImage : nullptr;
  const bool held[4] = {moveToolHeld, addToolHeld, snapToolHeld, valueToolHeld};
  look.tool = envTool >= kEnvToolMove && envTool <= kEnvToolValue ? envTool : kEnvToolMove;
  // Counting down lets the lowest held index win if several are held; a held tool is shown in
  // place of the selected one.
  for (int32_t t = 3; t >= 0; --t)
    if (held[t]) look.tool = t;
  look.stopHeld = stopHeld;
  look.pauseHeld = pauseHeld;
  look.duration = Duration;
  look.width = WindowWidth;
  look.historyResets = historyResets;
  look.volume = MasterVolume;
  knobRect.MakeValid();
  look.knobLeft = knobRect.effLeft;
  return look;
}

// True until a first full paint was recorded. A new field in LaneLook must be compared here too,
// or its change would not cause a repaint. The volume test is negated so that a NaN counts as
// changed.
bool BaseCtl::LookChanged() {
  const LaneLook now = CurrentLook(), &was = shownLook;
  return !lookShown || now.play != was.play || now.loop != was.loop || now.tool != was.tool ||
         now.stopHeld != was.stopHeld || now.pauseHeld != was.pauseHeld || now.duration != was.duration ||
         now.width != was.width || now.historyResets != was.historyResets || !(now.volume == was.volume) ||
         now.knobLeft != was.knobLeft;
}

// Works out what DrawMeters would do now without storing anything, so smoothing, slot and cap must
// stay the same in both. Any stale history or moved rectangle is enough for a repaint.
bool BaseCtl::MetersChanged() {
  playheadRect.MakeValid();
  playheadDirtyRect.MakeValid();
  MetersLook& shown = shownMeters;
  if (!shown.drawn || bandStaleFrom != INT32_MAX || !SameRect(playheadDirtyRect, playheadRect) ||
      playheadRect.effLeft != shown.playheadLeft || playheadRect.effRight != shown.playheadRight ||
      WindowWidth != shown.width || !SameRect(positionRect, shown.position) || !SameRect(meterRect, shown.meter))
    return true;
  if (!(App->PositionSeconds == shown.seconds)) return true;  // a NaN counts as new
  // Peaks that leave the smoothed levels as they are, written to the slot that holds them already.
  const float left = SmoothLevel(meterLeft, App->PeakLeft), right = SmoothLevel(meterRight, App->PeakRight);
  // After the sound stops, a level of 0.5 falls to 0.3, then 0.18, so paints continue until a
  // further step no longer changes the stored level.
  if (!(left == meterLeft && right == meterRight) || !levelHistory) return true;
  const int32_t h = HistorySlot();
  return h != lastHistorySlot || levelHistory[h] != HistoryLevel(left) ||
         levelHistory[historyWidth + h] != HistoryLevel(right);
}

// Turns the play time into a slot. With historyWidth 1910, 30 of 120 seconds give 1900 / 4 = 475,
// the slot that column 255 reads at a scale of 1.9. Times outside the project, and a NaN, are
// brought to an end of the row first, so the result is a usable index.
int32_t BaseCtl::HistorySlot() {
  const int32_t last = historyWidth - 10;
  const float duration = (float)SafeDuration();
  float seconds = App->PositionSeconds;
  if (!(seconds > 0.0f)) seconds = 0.0f;
  if (seconds > duration) seconds = duration;
  int32_t h = RoundLanePixel((float)last * seconds / duration);
  if (h > last) h = last;
  return h;
}

// Advances the meter by one step and draws the moving parts. Each call smooths once, so the number
// of calls sets how fast the meter falls. The levels and the history advance even without a back
// buffer.
void BaseCtl::DrawMeters() {
  playheadDirtyRect.MakeValid();
  playheadRect.MakeValid();
  if (BackBuffer) {
    // Covers the old playhead with the plain band. This also wipes the end caps and history
    // columns beneath, which are put back afterwards.
    BlitTiled(bandImage, playheadDirtyRect, 1.0f);
    if (playheadDirtyRect.effLeft < 5) BlitPart(capLeftImage, 0, playheadDirtyRect.effTop + 1, 5, 35, 1.0f);
    if (playheadDirtyRect.effRight > WindowWidth - 5)
      BlitPart(capRightImage, WindowWidth - 5, playheadDirtyRect.effTop + 1, 5, 35, 1.0f);
  }
  // The playhead jumped from the end of the time line back to its start: a new pass begins.
  if (playheadDirtyRect.effLeft < 0 && playheadDirtyRect.effRight >= WindowWidth - 5) ResetMeterHistory(false);

  const float smoothedLeft = SmoothLevel(meterLeft, App->PeakLeft);
  const float smoothedRight = SmoothLevel(meterRight, App->PeakRight);
  App->PeakLeft = smoothedLeft;
  App->PeakRight = smoothedRight;

  const int32_t h = HistorySlot();
  float* left = levelHistory;
  float* right = levelHistory + historyWidth;
  left[h] = HistoryLevel(smoothedLeft);
  right[h] = HistoryLevel(smoothedRight);
  // Fills the slots the playhead skipped, each halfway between its left neighbour and the new
  // level: from 0 in slot 10 to 0.8 in slot 14, slots 11 to 13 get 0.4, 0.6 and 0.7. The new slot
  // has to be written first. After a jump back the loop does not run.
  for (int32_t j = lastHistorySlot + 1; j < h; ++j) {
    left[j] = (left[j - 1] + left[h]) / 2;
    right[j] = (right[j - 1] + right[h]) / 2;
  }
  // History this draw does not bring to the screen waits for the next tick: a gap filled left of
  // the columns redrawn here, or all of them when this paint does not show the meters.
  const int32_t redrawFrom = playheadDirtyRect.effLeft > 5 ? playheadDirtyRect.effLeft : 5;
  // The result counts as shown only if the paint covers all three areas; one missed area would
  // keep old content on the screen.
  const bool shown = PaintCovers(playheadDirtyRect.effLeft, playheadDirtyRect.effTop, playheadDirtyRect.effRight,
                                 playheadDirtyRect.effBottom) &&
                     PaintCovers(positionRect.effLeft, positionRect.effTop, positionRect.effRight,
                                 positionRect.effBottom) &&
                     PaintCovers(meterRect.effLeft, meterRect.effTop, meterRect.effRight, meterRect.effBottom);
  int32_t staleFrom = shown ? INT32_MAX : redrawFrom;
  if (lastHistorySlot + 1 < h && historyScale > 0.0f) {
    // The reverse of the mapping in DrawHistoryColumns, where column 5 is slot 0. Adding 4 instead
    // starts slightly early, to allow for rounding: slot 480 at a scale of 1.9 gives 252 + 4 =
    // 256.
    const int32_t gapColumn = (int32_t)floorf((float)lastHistorySlot / historyScale) + 4;
    if (gapColumn < redrawFrom && gapColumn < staleFrom) staleFrom = gapColumn < 5 ? 5 : gapColumn;
  }
  // The mark can only move left here. Draw clears it before calling this method, so what is found
  // stale now survives until the next paint.
  if (staleFrom < bandStaleFrom) bandStaleFrom = staleFrom;
  lastHistorySlot = h;

  if (BackBuffer) {
    DrawHistoryColumns(this, playheadDirtyRect.effLeft > 5 ? playheadDirtyRect.effLeft : 5,
                       playheadRect.effRight - 1);
    const float position = App->PositionSeconds;
    // The image changes within each second, which makes the playhead blink: at 12.3 seconds the
    // early one is drawn, at 12.6 the late one.
    BlitToRect(position > floorf(position) + 0.45f ? playheadLateImage : playheadEarlyImage, playheadRect, 1.0f);
    BlitToRect(positionImage, positionRect, 1.0f);
    char text[32];
    // The limit keeps the conversion to int in range, and a negative or NaN position reads
    // "00:00".
    const int32_t t = position > 0.0f ? (int32_t)(position < 2.0e9f ? floorf(position) : 2.0e9f) : 0;
    snprintf(text, sizeof(text), "%02d:%02d", t / 60, t % 60);
    DrawLaneText(text, bigFont, kValueText, positionRect.effLeft, positionRect.effTop, positionRect.effRight,
                 positionRect.effBottom, DT_CENTER | DT_VCENTER);

    BlitToRect(meterImage, meterRect, 1.0f);
    const float levels[2] = {smoothedLeft, smoothedRight};
    const int32_t columns[2] = {meterRect.effLeft, meterRect.effRight - 10};
    for (int32_t c = 0; c < 2; ++c) {
      const bool clipped = levels[c] >= 1.0f;
      // A level of 0.5 gives a bar of 18 pixels. The fraction is cut off, so a level of 0.02 draws
      // none, and from 1 upwards the bar is full and red.
      const int32_t height = clipped ? kMeterHeight : (int32_t)(kMeterHeight * (levels[c] > 0.0f ? levels[c] : 0.0f));
      if (height > 0)
        LICE_FillRect(BackBuffer, columns[c], meterRect.effBottom - height, 10, height, clipped ? kMeterRed : kMeterGreen,
                      0.6f, 0);
    }
  }
  meterLeft = smoothedLeft;
  meterRight = smoothedRight;
  // The peaks start again from zero, so the next draw sees only what the callback raises after
  // this point.
  App->PeakLeft = 0.0f;
  App->PeakRight = 0.0f;
  // If the paint missed an area, or nothing could be drawn, MetersChanged answers true at the next
  // tick and the meters are painted again.
  shownMeters.drawn = BackBuffer != nullptr && shown;
  shownMeters.seconds = App->PositionSeconds;
  shownMeters.playheadLeft = playheadRect.effLeft;
  shownMeters.playheadRight = playheadRect.effRight;
  shownMeters.width = WindowWidth;
  shownMeters.position = positionRect;
  shownMeters.meter = meterRect;
}
