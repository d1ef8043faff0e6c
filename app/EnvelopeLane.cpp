// The envelope lane control: button geometry, snap grid, point geometry and drawing.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "App.h"
#include "Controls.h"

// Places and draws one envelope lane: time runs along the width, value up the height, and a point
// is a 10 by 10 pixel handle. PointX and PointY turn a stored point into the handle's top left
// corner; TimeAtPointer and ValueAtPointer go back from the mouse to fractions. ComputeSnapStep
// gives the grid in seconds and SnappedTime moves a time onto it, which Draw shows while a point
// is dragged. The eff edges are read only after MakeValid. Rounded takes halves away from zero,
// 2.5 to 3 and -2.5 to -3.
double EnvCtl::Rounded(double value) { return value >= 0.0 ? floor(value + 0.5) : ceil(value - 0.5); }

static Rect ButtonRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r = {left, top, right, bottom, left, top, right, bottom, true};
  return r;
}

Rect EnvCtl::SnapButtonFor(const Rect& lane, int32_t laneNumber) {
  const int32_t x0 = lane.left, y0 = lane.top;
  // Lane 2 has no close button, so its snap button sits 12 pixels further right; elsewhere it must
  // end before the close button at x0 + 111.
  if (laneNumber == 2) return ButtonRect(x0 + 110, y0 + 3, x0 + 120, y0 + 15);
  return ButtonRect(x0 + 98, y0 + 3, x0 + 108, y0 + 15);
}

Rect EnvCtl::CloseButtonFor(const Rect& lane, int32_t laneNumber) {
  const int32_t x0 = lane.left, y0 = lane.top;
  // The zero right edge marks a missing button: Layout and Draw test effRight against 0 before
  // they place or paint it.
  if (laneNumber == 2) return ButtonRect(0, 0, 0, 0);  // the volume lane cannot be closed
  return ButtonRect(x0 + 111, y0 + 3, x0 + 122, y0 + 15);
}

void EnvCtl::ReleaseDrawing() {
  // A lane that goes with its box open takes the box along; Enter then finds nothing open.
  if (editBox) DestroyWindow(editBox);
  editBox = nullptr;
  // Lanes are numbered from MaxTracks up in OpenItem; it is cleared only when it names this lane,
  // so another open item stays open.
  if (editPoint >= 0 && App && App->OpenItem == MaxTracks + lane) App->OpenItem = -1;
  if (font) DeleteObject(font);
  font = nullptr;
}

AEffect* EnvCtl::LaneEffect() {
  // Lane 2 shows the master volume and has no plug-in. Null also stands for a track out of range
  // or an empty slot, so callers must test the result.
  if (lane == 2 || lane < 0 || lane >= kMaxLanes) return nullptr;
  const int32_t track = App->Lanes[lane].track;
  return (track >= 0 && track < MaxTracks) ? App->Slots[track].effect.load() : nullptr;
}

void EnvCtl::Repaint(Rect& area) {
  area.MakeValid();
  RECT r = {area.effLeft, area.effTop, area.effRight, area.effBottom};
  App->RedrawRect(&r);
}

float EnvCtl::ComputeSnapStep() const {
  // The ruler's least label spacing, kept by lane 0.
  int32_t spacing = 50;
  if (App->LaneCount > 0 && App->Lanes[0].used && App->Lanes[0].control)
    spacing = static_cast<BaseCtl*>(App->Lanes[0].control)->rulerSpacing;
  if (spacing < 1) spacing = 50;
  int32_t n = (WindowWidth - 10) / spacing;
  if (n < 1) n = 1;  // a window narrower than one label still has a grid
  const float r = (float)Duration / (float)n;
  // With n = 20, a Duration of 180 gives r = 9 and a step of ceil(0.9) = 1 second; 500 gives r =
  // 25 and 3 * 10 / 6 = 5 seconds; 1200 gives r = 60 and 10 seconds.
  if (Duration < 400) return ceilf(r * 0.1f);
  if (Duration < 40 * n) return ceilf(r * 0.1f) * 10.0f * (1.0f / 6.0f);
  return ceilf(r / 60.0f) * 10.0f;
}

float EnvCtl::SnappedTime(float t) const {
  if (Duration <= 0) return t;
  const float step = ComputeSnapStep();
  if (!(step > 0.0f)) return t;
  double k = Rounded((double)t * Duration / step);
  if (k < 1.0) k = 1.0;
  // A step such as 10/6 is not whole, so the grid time is rounded to a second: k = 2 gives 3.33,
  // hence 3.
  double seconds = Rounded(k * step);
  // A time on or past the end goes back one step: with Duration 180 and step 1, t = 1 gives 180,
  // then 179.
  if (seconds >= Duration) seconds -= Rounded(step);
  return (float)(seconds / Duration);
}

int32_t EnvCtl::PointX(int32_t slot) {
  rect.MakeValid();
  return rect.effLeft + (int32_t)Rounded((double)(rect.Width() - 10) * points[slot].time);
}

int32_t EnvCtl::PointY(int32_t slot) {
  rect.MakeValid();
  // Value 1 is at the top. With a height of 61 the handle travels 50 pixels, so value 0.25 lies at
  // 1 + 38 = 39 below effTop.
  return rect.effTop + 1 + (int32_t)Rounded((double)(rect.Height() - 11) * (1.0 - points[slot].value));
}

bool EnvCtl::HitsPoint(int32_t slot, int32_t x, int32_t y) {
  if (slot < 0 || slot >= maxPoints || !points[slot].used) return false;
  const int32_t px = PointX(slot), py = PointY(slot);
  return px <= x && x <= px + 10 && py <= y && y <= py + 10;
}

float EnvCtl::ValueAtPointer(int32_t y) {
  rect.MakeValid();
  const int32_t span = rect.Height() - 11;
  // The 6 is PointY's 1 pixel offset plus half a handle, so the pointer stands for the handle's
  // centre.
  float r = span > 0 ? (float)(y - rect.effTop - 6) / (float)span : 0.0f;
  if (r < 0.0f) r = 0.0f;
  if (r > 1.0f) r = 1.0f;
  return 1.0f - r;
}

float EnvCtl::TimeAtPointer(int32_t x) {
  rect.MakeValid();
  const int32_t w = rect.Width();
  int32_t offset = x - rect.effLeft - 5;
  // Keeps a moved point off both ends: at width 1010 the offset stays within 1..999, so the time
  // within 0.001..0.999. The lower limit comes last and wins in a very narrow lane.
  if (offset > w - 11) offset = w - 11;
  if (offset < 1) offset = 1;
  return w - 10 > 0 ? (float)offset / (float)(w - 10) : 0.0f;
}

const char* EnvCtl::ValueText(float value, char* text, int32_t size) {
  text[0] = 0;
  if (lane == 2) {
    snprintf(text, size, "%.1f%%", MasterVolume * value * 100.0f);
    return text;
  }
  AEffect* effect = LaneEffect();
  if (!effect) return text;
  const int32_t param = App->Lanes[lane].param;
  char display[96] = {0};
  char unit[112] = {0};
  effect->dispatcher(effect, effVendorSpecific, kVendorParamDisplay, param, display, value);
  effect->dispatcher(effect, effGetParamLabel, param, 0, unit, 0.0f);
  // The plug-in fills these buffers; the forced last zero ends a text that fills its buffer
  // without a terminator.
  display[sizeof(display) - 1] = 0;
  unit[sizeof(unit) - 1] = 0;
  snprintf(text, size, "%s%s", display, unit);
  return text;
}

void EnvCtl::Layout() {
  rect.MakeValid();
  snapButton.MakeValid();
  snapButton.effTop = rect.effTop + 3;
  snapButton.effBottom = rect.effTop + 15;
  closeButton.MakeValid();
  if (closeButton.effRight != 0) {
    closeButton.effTop = rect.effTop + 3 + (closePressed ? 1 : 0);
    closeButton.effBottom = rect.effTop + 15;
  }
  if (editPoint >= 0) AbortEdit(true);
}

void EnvCtl::Draw() {
  rect.MakeValid();
  const int32_t x0 = rect.effLeft, y0 = rect.effTop, x1 = rect.effRight, y1 = rect.effBottom;
  const int32_t w = x1 - x0, h = y1 - y0;
  LICE_Line(BackBuffer, x0, y0, x1, y0, colour, 0.5f, LICE_BLIT_MODE_COPY, true);
  LICE_FillRect(BackBuffer, x0, y0 + 1, w, h - 1, 0xFF373737, 1.0f, LICE_BLIT_MODE_COPY);
  HDC dc = BackBuffer ? BackBuffer->getDC() : nullptr;
  HFONT textFont = font ? font : Control::font;

  if (draggedPoint >= 0 && draggedPoint < maxPoints) {
    const float t = points[draggedPoint].time, v = points[draggedPoint].value;
    char valueText[96];
    ValueText(v, valueText, sizeof(valueText));  // cut at 95 characters
    // Slots 0 and 1 are the fixed ends and do not snap. For other slots the label and guide line
    // show the snapped time, while the handle stays at the unsnapped one.
    const bool snapped = snapOn && draggedPoint >= 2;
    const float shownTime = snapped ? SnappedTime(t) : t;
    const int32_t seconds = (int32_t)Rounded((double)Duration * shownTime);
    char dragText[112];
    snprintf(dragText, sizeof(dragText), "%02d:%02d - %s", seconds / 60, seconds % 60, valueText);
    const int32_t textWidth = 8 * (int32_t)strlen(dragText);
    // The label is centred on the point, taking 8 pixels per character: 15 characters at t = 0.5
    // in a width of 1000 start at 500 - 60 = 440. The branches below keep it inside the window.
    int32_t lx = (int32_t)Rounded((double)w * t - textWidth / 2.0);
    UINT align = DT_CENTER;
    if (lx < 1) {
      lx = 0;
      align = DT_LEFT;
    } else if (lx >= WindowWidth - textWidth) {
      lx = WindowWidth - textWidth;
      align = DT_RIGHT;
    }
    // A point in the lower half gets its label at the top and the others at the bottom, so text
    // and handle keep apart.
    RECT box = {x0 + lx, v <= 0.5f ? y0 + 2 : y1 - 16, x0 + lx + textWidth, v <= 0.5f ? y0 + 16 : y1};
    if (dc) {
      HGDIOBJ oldFont = SelectObject(dc, textFont);
      SetTextColor(dc, 0xA5A5A5);
      SetBkMode(dc, TRANSPARENT);
      DrawTextA(dc, dragText, -1, &box, align | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, oldFont);
    }
    const float gx = (float)(x0 + 5 + (int32_t)Rounded((double)(w - 10) * shownTime));
    const float top = (float)(v <= 0.5f ? y0 + 16 : y0 + 2), bottom = (float)(v <= 0.5f ? y1 - 1 : y1 - 16);
    LICE_DashedLine(BackBuffer, gx, top, gx, bottom, 2, 2, 0xFFFFFFFF, 0.3f, LICE_BLIT_MODE_COPY, false);
  }

  // The envelope in its time order; slots 0 and 1 sit at the lane's two ends.
  bool havePrevious = false;
  int32_t previousX = 0, previousY = 0;
  for (int32_t i = 0; i < maxPoints; ++i) {
    const int32_t slot = order[i];
    // An entry outside the slot range ends the list, whereas an unused slot is only skipped and
    // its neighbours are joined.
    if (slot < 0 || slot >= maxPoints) break;
    if (!points[slot].used) continue;
    const int32_t px = PointX(slot), py = PointY(slot);
    if (havePrevious)
      LICE_Line(BackBuffer, previousX + 5, previousY + 5, px + 5, py + 5, colour, 1.0f, LICE_BLIT_MODE_COPY, true);
    LICE_FillRect(BackBuffer, px, py, 10, 10, colour, 1.0f, LICE_BLIT_MODE_COPY);
    havePrevious = true;
    previousX = px;
    previousY = py;
  }

  if (editActive) return;  // while editing the lane shows only its envelope
  LICE_FillTrapezoid(BackBuffer, x0, x0 + 134, y0 + 1, x0, x0 + 115, y0 + 19, colour, 1.0f, LICE_BLIT_MODE_COPY);
  if (dc) {
    HGDIOBJ oldFont = SelectObject(dc, textFont);
    SetTextColor(dc, 0x050505);
    SetBkMode(dc, TRANSPARENT);
    RECT box = {x0 + 2, y0 + 2, x0 + 100, y0 + 19};
    DrawTextA(dc, title, -1, &box, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
  snapButton.MakeValid();
  closeButton.MakeValid();
  if (snapOn) BlitToRect(snapImage, snapButton, 1.0f);
  if (closeButton.effRight != 0) BlitToRect(closeImage, closeButton, 1.0f);
}
