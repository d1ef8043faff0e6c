// Lane 0's painting: ruler, level history band, playhead, transport panel, volume and peak meter.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "App.h"
#include "Controls.h"
#include "Timeline.h"

namespace {

const uint32_t kTickColor = 0xFFA2A4A4;
const uint32_t kHistoryColor = 0xFF646464;
const uint32_t kMeterGreen = 0xFF00A62E;
const uint32_t kMeterRed = 0xFFFF0048;
const COLORREF kLabelText = 0x787878;
const COLORREF kValueText = 0xA5A5A5;
const int32_t kMeterHeight = 36;

// A duration or project file may hand over 0 seconds; the time line then counts one.
int32_t SafeDuration() { return Duration > 0 ? Duration : 1; }

// Text through the back buffer's device context, on a transparent background.
void DrawLaneText(const char* text, HFONT font, COLORREF color, int32_t left, int32_t top, int32_t right,
                  int32_t bottom, UINT format) {
  if (!BackBuffer || !BackBuffer->getDC()) return;
  HDC dc = BackBuffer->getDC();
  HGDIOBJ previous = SelectObject(dc, font ? font : App->Font);
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  RECT area = {left, top, right, bottom};
  DrawTextA(dc, text, -1, &area, format | DT_SINGLELINE | DT_NOPREFIX);
  if (previous) SelectObject(dc, previous);
}

// Clamps a pixel computed from a play position that may lie far beyond the project's end.
int32_t PixelOf(double value) {
  if (!(value > -1.0e6)) value = -1.0e6;
  if (value > 1.0e6) value = 1.0e6;
  return RoundLanePixel(value);
}

}  // namespace

BaseCtl::RulerTicks BaseCtl::ComputeRulerTicks() {
  RulerTicks ticks;
  const float width = (float)(WindowWidth - 10);
  const float duration = (float)SafeDuration();
  float labels = floorf(width / (float)rulerSpacing);
  if (labels < 1.0f) labels = 1.0f;  // a window narrower than one label still gets one
  if (duration < 400.0f) {
    ticks.step = ceilf(duration / labels * 0.1f);
    ticks.count = (int32_t)floorf(duration / ticks.step * 0.1f);
    ticks.px = width * ticks.step / duration;
    ticks.subdivisions = 10;
    ticks.minutes = false;
  } else if (duration < 40.0f * labels) {
    ticks.step = ceilf(duration / labels * 0.1f);
    ticks.count = (int32_t)floorf(duration / ticks.step * 0.1f);
    ticks.px = ticks.step * 10.0f * width / duration * (1.0f / 6.0f);
    ticks.subdivisions = 6;
    ticks.minutes = false;
  } else {
    const float minutes = floorf(duration / 60.0f);
    ticks.step = ceilf(minutes / labels);
    ticks.count = (int32_t)floorf(minutes / ticks.step);
    ticks.px = ticks.step * 10.0f * width / duration;
    ticks.subdivisions = 6;
    ticks.minutes = true;
  }
  return ticks;
}

void BaseCtl::ResetMeterHistory(bool reallocate) {
  if (reallocate || !levelHistory) {
    delete[] levelHistory;
    RECT desktop = {0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &desktop);
    if (reallocate && desktop.right > 0) App->MaxLaneWidth = desktop.right - desktop.left - FrameWidth;
    // The slots are indexed up to width - 10; a tiny or unknown desktop still gets a usable row.
    historyWidth = App->MaxLaneWidth > 20 ? App->MaxLaneWidth : 20;
    levelHistory = new float[2 * historyWidth + 20];
    historyScale = WindowWidth > 10 ? (float)(historyWidth - 10) / (float)(WindowWidth - 10) : 0.0f;
  }
  memset(levelHistory, 0, sizeof(float) * (2 * historyWidth + 20));
}

void BaseCtl::SetPlayhead(double samples) {
  playheadRect.MakeValid();
  playheadDirtyRect = playheadRect;
  const double position = samples > -1.0 ? samples : App->PlayPosition;
  App->PositionSeconds = SampleRate > 0 ? (float)(position / SampleRate) : 0.0f;
  const int32_t p = PixelOf((float)(WindowWidth - 10) * App->PositionSeconds / (float)SafeDuration());
  playheadRect.left = playheadRect.effLeft = p - 3;
  playheadRect.right = playheadRect.effRight = p + 5;
  if (p - 3 < playheadDirtyRect.effLeft) playheadDirtyRect.left = playheadDirtyRect.effLeft = p - 3;
  if (p + 5 > playheadDirtyRect.effRight) playheadDirtyRect.right = playheadDirtyRect.effRight = p + 5;
}

// The level history between two columns, both channels around their band centres.
static void DrawHistoryColumns(BaseCtl* lane, int32_t from, int32_t to) {
  if (!lane->levelHistory) return;
  const int32_t last = lane->historyWidth - 10;
  const float left = (float)(lane->playheadRect.effTop + 9), right = (float)(lane->playheadRect.effTop + 27);
  if (to > WindowWidth) to = WindowWidth;
  for (int32_t x = from; x <= to; ++x) {
    int32_t h = RoundLanePixel((x - 5) * (double)lane->historyScale);
    if (h > last) h = last;
    if (h < 0) h = 0;
    const float l = lane->levelHistory[h], r = lane->levelHistory[lane->historyWidth + h];
    LICE_FLine(BackBuffer, (float)x, left - 8 * l, (float)x, left + 8 * l, kHistoryColor, 1.0f, 0, true);
    LICE_FLine(BackBuffer, (float)x, right - 8 * r, (float)x, right + 8 * r, kHistoryColor, 1.0f, 0, true);
  }
}

void BaseCtl::Draw() {
  if (!BackBuffer) return;
  rect.MakeValid();
  const int32_t x0 = rect.effLeft, y0 = rect.effTop, r = rect.effRight;
  const RulerTicks ticks = ComputeRulerTicks();
  BlitTiled(laneImage, rect, 1.0f);

  // The ruler: a labelled tick every subdivisions ticks, half ticks when they are far enough apart.
  const float width = (float)(WindowWidth - 10);
  int32_t labelMinutes = 0, labelSeconds = 0;
  for (int32_t i = 0; i < (ticks.count + 1) * ticks.subdivisions && i * ticks.px <= width; ++i) {
    const int32_t offset = RoundLanePixel(i * ticks.px), x = offset + 5;
    if (i % ticks.subdivisions == 0) {
      LICE_Line(BackBuffer, x, y0 + 2, x, y0 + 21, kTickColor, 0.8f, 0, true);
      if (x0 + offset + 39 < WindowWidth) {
        char label[32];
        snprintf(label, sizeof(label), "%02d:%02d", labelMinutes, labelSeconds);
        DrawLaneText(label, labelFont, kLabelText, offset + 8, y0 + 1,
                     RoundLanePixel((i + ticks.subdivisions) * ticks.px) + 5, y0 + 17, DT_LEFT);
        if (ticks.minutes) {
          labelMinutes += (int32_t)ticks.step;
        } else {
          labelSeconds += (int32_t)ticks.step * 10;
          labelMinutes += labelSeconds / 60;
          labelSeconds %= 60;
        }
      }
    } else if (i % ticks.subdivisions == ticks.subdivisions / 2 && ticks.subdivisions * ticks.px > 68.0f) {
      LICE_Line(BackBuffer, x, y0 + 13, x, y0 + 21, kTickColor, 0.8f, 0, true);
    } else {
      LICE_Line(BackBuffer, x, y0 + 16, x, y0 + 21, kTickColor, 0.7f, 0, true);
    }
  }

  playheadRect.MakeValid();
  DrawHistoryColumns(this, 5, playheadRect.effRight - 1);
  LICE_Blit(BackBuffer, capLeftImage, 0, y0 + 23, 0, 0, 5, 35, 1.0f, LICE_BLIT_USE_ALPHA);
  LICE_Blit(BackBuffer, capRightImage, r - 5, y0 + 23, 0, 0, 5, 35, 1.0f, LICE_BLIT_USE_ALPHA);

  BlitToRect(panelImage, panelRect, 1.0f);
  if (stopHeld) BlitToRect(stopHeldImage, stopRect, 1.0f);
  LICE_IBitmap* play = playHeld ? playHeldImage : playLit ? playOnImage : App->Exporting ? playExportImage : nullptr;
  if (play) BlitToRect(play, playRect, 1.0f);
  if (pauseHeld) BlitToRect(pauseHeldImage, pauseRect, 1.0f);
  LICE_IBitmap* loop = loopHeld ? loopHeldImage : loopOn ? loopOnImage : nullptr;
  if (loop) BlitToRect(loop, loopRect, 1.0f);

  // One tool image: the held one, else the selected one.
  LICE_IBitmap* toolImages[4] = {moveToolImage, addToolImage, snapToolImage, valueToolImage};
  Rect* toolRects[4] = {&moveToolRect, &addToolRect, &snapToolRect, &valueToolRect};
  const bool held[4] = {moveToolHeld, addToolHeld, snapToolHeld, valueToolHeld};
  int32_t shown = envTool >= 0 && envTool < 4 ? envTool : 0;
  for (int32_t t = 3; t >= 0; --t)
    if (held[t]) shown = t;
  BlitToRect(toolImages[shown], *toolRects[shown], 1.0f);

  BlitToRect(volumePanelImage, volumePanelRect, 1.0f);
  BlitToRect(knobImage, knobRect, 1.0f);
  char text[32];
  const int32_t duration = Duration < 0 ? 0 : Duration;
  snprintf(text, sizeof(text), "%02d:%02d", duration / 60, duration % 60);
  const int32_t durationLeft = positionRect.effRight + 6;
  // A pixel or two clear of the well's edges on each side.
  DrawLaneText(text, DurationFont(bigFont, text, positionRect.Width() - 4), kValueText, durationLeft, positionRect.effTop,
               durationLeft + positionRect.Width(), positionRect.effBottom, DT_CENTER | DT_VCENTER);
  snprintf(text, sizeof(text), "%.1f%%", MasterVolume * 100.0f);
  DrawLaneText(text, font, kValueText, sliderRect.effLeft + 55, sliderRect.effBottom + 5, sliderRect.effRight,
               sliderRect.effBottom + 21, DT_CENTER | DT_VCENTER);

  SetPlayhead(-1);
  DrawMeters();
}

void BaseCtl::DrawMeters() {
  playheadDirtyRect.MakeValid();
  playheadRect.MakeValid();
  if (BackBuffer) {
    BlitTiled(bandImage, playheadDirtyRect, 1.0f);
    if (playheadDirtyRect.effLeft < 5)
      LICE_Blit(BackBuffer, capLeftImage, 0, playheadDirtyRect.effTop + 1, 0, 0, 5, 35, 1.0f, LICE_BLIT_USE_ALPHA);
    if (playheadDirtyRect.effRight > WindowWidth - 5)
      LICE_Blit(BackBuffer, capRightImage, WindowWidth - 5, playheadDirtyRect.effTop + 1, 0, 0, 5, 35, 1.0f,
                LICE_BLIT_USE_ALPHA);
  }
  // The playhead jumped from the end of the time line back to its start: a new pass begins.
  if (playheadDirtyRect.effLeft < 0 && playheadDirtyRect.effRight >= WindowWidth - 5) ResetMeterHistory(false);

  const float smoothedLeft = 0.6f * meterLeft + 0.4f * App->PeakLeft;
  const float smoothedRight = 0.6f * meterRight + 0.4f * App->PeakRight;
  App->PeakLeft = smoothedLeft;
  App->PeakRight = smoothedRight;

  const int32_t last = historyWidth - 10;
  const float duration = (float)SafeDuration();
  float seconds = App->PositionSeconds;
  if (!(seconds > 0.0f)) seconds = 0.0f;
  if (seconds > duration) seconds = duration;
  int32_t h = RoundLanePixel((float)last * seconds / duration);
  if (h > last) h = last;
  float* left = levelHistory;
  float* right = levelHistory + historyWidth;
  left[h] = smoothedLeft < 1.0f ? smoothedLeft : 1.0f;
  right[h] = smoothedRight < 1.0f ? smoothedRight : 1.0f;
  for (int32_t j = lastHistorySlot + 1; j < h; ++j) {
    left[j] = (left[j - 1] + left[h]) / 2;
    right[j] = (right[j - 1] + right[h]) / 2;
  }
  lastHistorySlot = h;

  if (BackBuffer) {
    DrawHistoryColumns(this, playheadDirtyRect.effLeft > 5 ? playheadDirtyRect.effLeft : 5,
                       playheadRect.effRight - 1);
    const float position = App->PositionSeconds;
    BlitToRect(position > floorf(position) + 0.45f ? playheadLateImage : playheadEarlyImage, playheadRect, 1.0f);
    BlitToRect(positionImage, positionRect, 1.0f);
    char text[32];
    const int32_t t = position > 0.0f ? (int32_t)(position < 2.0e9f ? floorf(position) : 2.0e9f) : 0;
    snprintf(text, sizeof(text), "%02d:%02d", t / 60, t % 60);
    DrawLaneText(text, bigFont, kValueText, positionRect.effLeft, positionRect.effTop, positionRect.effRight,
                 positionRect.effBottom, DT_CENTER | DT_VCENTER);

    BlitToRect(meterImage, meterRect, 1.0f);
    const float levels[2] = {smoothedLeft, smoothedRight};
    const int32_t columns[2] = {meterRect.effLeft, meterRect.effRight - 10};
    for (int32_t c = 0; c < 2; ++c) {
      const bool clipped = levels[c] >= 1.0f;
      const int32_t height = clipped ? kMeterHeight : (int32_t)(kMeterHeight * (levels[c] > 0.0f ? levels[c] : 0.0f));
      if (height > 0)
        LICE_FillRect(BackBuffer, columns[c], meterRect.effBottom - height, 10, height, clipped ? kMeterRed : kMeterGreen,
                      0.6f, 0);
    }
  }
  meterLeft = smoothedLeft;
  meterRight = smoothedRight;
  App->PeakLeft = 0.0f;
  App->PeakRight = 0.0f;
}
