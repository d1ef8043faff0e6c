// What the mouse and the keyboard do on an envelope lane: drags, adds, removals, snap, typed values and the close button.
#include <stdio.h>
#include <string.h>

#include "App.h"
#include "Controls.h"

#ifndef ES_CENTER
#define ES_CENTER 0x0001L
#endif

namespace {

// A button is hit one pixel up and left of the pointer, edges included.
bool HitsButton(Rect& button, int32_t x, int32_t y) {
  button.MakeValid();
  if (button.effRight == 0) return false;  // the volume lane's missing close button
  return button.Contains(x + 1, y + 1);
}

float Clamp01(float value) {
  if (!(value >= 0.0f)) return 0.0f;  // NaN too
  return value > 1.0f ? 1.0f : value;
}

// The number at the start of a text; 0 when there is none.
float NumberIn(const char* text) {
  float number = 0.0f;
  if (sscanf(text, "%f", &number) != 1) number = 0.0f;
  return number;
}

// Lane 0's envelope tool (an EnvTool).
int32_t SelectedTool() {
  if (App->LaneCount < 1 || !App->Lanes[0].used || !App->Lanes[0].control) return kEnvToolMove;
  return static_cast<BaseCtl*>(App->Lanes[0].control)->envTool;
}

}  // namespace

void EnvCtl::OnMouse(int32_t x, int32_t y, int32_t event) {
  rect.MakeValid();
  const int32_t x0 = rect.effLeft, w = rect.Width();

  // A. A point is being dragged; the order is rebuilt only when it ends.
  if (draggedPoint >= 0 && draggedPoint < maxPoints) {
    EnvelopePoint& point = points[draggedPoint];
    if (event == 2) {
      if (draggedPoint >= 2) point.time = TimeAtPointer(x);  // the end points keep their times
      point.value = ValueAtPointer(y);
      App->PostStatus("change point position", false);
    } else if (event == 1) {
      if (snapOn && draggedPoint >= 2) point.time = SnappedTime(point.time);
      if (steps != 0) point.value = Quantize(point.value);
      RebuildPointOrder();
      draggedPoint = -1;
      App->PostStatus("point position changed", true);
    }
    Repaint(rect);
    return;
  }

  // B-C. The close button acts on a release on it; it moves down one pixel while held.
  HeldButton close{closePressed, closeButton, Repaint, HitsButton, 1};
  if (event == 1 && close.Release(x, y, [&] {
        App->RemoveLane(lane);  // deletes this control
        App->PostStatus("envelope closed", true);
      }))
    return;
  if (event == 0 && !editActive && close.Press(x, y)) {
    App->PostStatus("close this envelope", false);
    return;
  }

  // D-E. The snap switch: a left press holds it to switch on, a right press to switch off; the
  // release decides. A press that would change nothing holds nothing.
  HeldButton snap{snapPressed, snapButton, Repaint, HitsButton};
  if (event == 1 && snap.Release(x, y, [&] {
        snapOn = !snapOn;
        App->PostStatus(snapOn ? "envelope snap activated" : "envelope snap deactivated", true);
        Repaint(snapButton);
      }))
    return;
  const bool switchesSnap = (event == 0) != snapOn;
  if ((event == 0 || event == 4) && !editActive && snap.Press(x, y, switchesSnap)) {
    if (switchesSnap)
      App->PostStatus(event == 0 ? "active snap for this envelope" : "deactive snap for this envelope", false);
    return;
  }

  // F. The envelope tool of lane 0 decides.
  const int32_t item = MaxTracks + lane;
  switch (SelectedTool()) {
    case kEnvToolMove: {
      int32_t hit = -1;
      for (int32_t slot = 0; slot < pointCount && hit < 0; ++slot)
        if (HitsPoint(slot, x, y)) hit = slot;
      if (hit >= 0) {
        if (event == 0) {
          draggedPoint = hit;
          App->PostStatus("envelope edit activated", false);
        } else if (event == 4) {
          editPoint = hit;
          App->OpenItem = item;
          editValueMode = true;
          App->PostStatus("insert parameter value for this point", false);
          OpenValueEdit(PointX(hit) + 5, PointY(hit) + 5);
        }
        editActive = true;
        Repaint(rect);
      } else if (event == 4 && editActive) {
        editActive = false;
        draggedPoint = -1;
        Repaint(rect);
        App->PostStatus("envelope edit deactivated", false);
      }
      return;
    }
    case kEnvToolAddRemove: {
      if (event == 0) {
        float value = ValueAtPointer(y);
        if (steps != 0) value = Quantize(value);
        const float time = snapOn ? SnappedTime(w - 10 > 0 ? (float)(x - x0 - 5) / (float)(w - 10) : 0.0f)
                                  : TimeAtPointer(x);
        const bool stored = AddPoint(time, value) >= 0;  // a full store warns by itself
        editActive = true;
        Repaint(rect);
        if (stored) App->PostStatus("envelope point added", true);
      } else if (event == 4) {
        for (int32_t slot = 2; slot < pointCount; ++slot) {  // the end points stay
          if (!HitsPoint(slot, x, y)) continue;
          RemovePoint(slot);
          App->PostStatus("envelope point removed", true);
          break;
        }
        editActive = true;
        Repaint(rect);
      }
      return;
    }
    case kEnvToolSnap:
      if (event == 0) {
        snapOn = true;
        App->PostStatus("envelope snap activated", true);
      } else if (event == 4) {
        snapOn = false;
        App->PostStatus("envelope snap deactivated", true);
      }
      editActive = false;
      Repaint(rect);
      return;
    default: {  // kEnvToolValue: type a value or a time
      int32_t hit = -1;
      for (int32_t slot = 0; slot < pointCount && hit < 0; ++slot)
        if (HitsPoint(slot, x, y)) hit = slot;
      if (hit >= 0 && event == 0) {
        editPoint = hit;
        App->OpenItem = item;
        editValueMode = true;
        App->PostStatus("insert parameter value for this point", false);
        OpenValueEdit(PointX(hit) + 5, PointY(hit) + 5);
      } else if (hit >= 0 && event == 4) {
        if (hit < 2) {
          App->PostStatus("cannot modify time value for this point", false);
        } else {
          editPoint = hit;
          App->OpenItem = item;
          editValueMode = false;
          App->PostStatus("insert time value for this point", false);
          OpenValueEdit(PointX(hit) + 5, PointY(hit) + 5);
        }
      }
      editActive = true;
      Repaint(rect);
      return;
    }
  }
}

void EnvCtl::OpenValueEdit(int32_t x, int32_t y) {
  if (editPoint < 0 || editPoint >= maxPoints) return;
  const EnvelopePoint& point = points[editPoint];
  char text[96] = {0};  // cut at 95 characters
  if (!editValueMode) {
    const int32_t seconds = (int32_t)Rounded((double)Duration * point.time);
    snprintf(text, sizeof(text), "%02d:%02d", seconds / 60, seconds % 60);
  } else if (lane == 2) {
    snprintf(text, sizeof(text), "%.1f", MasterVolume * point.value * 100.0f);
  } else if (steps != 0) {
    snprintf(text, sizeof(text), "%.2f", Quantize(point.value));
  } else if (AEffect* effect = LaneEffect()) {
    effect->dispatcher(effect, effVendorSpecific, kVendorParamDisplay, App->Lanes[lane].param, text, point.value);
    text[sizeof(text) - 1] = 0;
  }
  if (!text[0]) {
    editPoint = -1;
    App->OpenItem = -1;
    App->PostStatus("cannot input value by key", false);
    return;
  }
  rect.MakeValid();
  const int32_t length = (int32_t)strlen(text);
  const int32_t width = 7 * length + 15 > 32 ? 7 * length + 15 : 32;
  int32_t left = x - (int32_t)Rounded(width / 2.0);
  if (left > rect.effRight - width) left = rect.effRight - width;
  if (left < rect.effLeft) left = rect.effLeft;
  int32_t top = y - 8;
  if (top > rect.effBottom - 16) top = rect.effBottom - 16;
  if (top < rect.effTop + 1) top = rect.effTop + 1;
  if (editBox) DestroyWindow(editBox);
  editBox = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | ES_CENTER | ES_AUTOHSCROLL, left, top, width, 16,
                            MainWindowHandle, (HMENU)(intptr_t)(219 + lane), InstanceHandle, nullptr);
  HFONT boxFont = font ? font : App->Font;
  if (editBox && boxFont) SendMessageA(editBox, WM_SETFONT, (WPARAM)boxFont, 0);
  // Typing goes to the box: Enter commits the focused window's text, which must not be the main window's.
  if (editBox) SetFocus(editBox);
}

void EnvCtl::CommitEdit(int32_t, const char* text) {
  if (editPoint < 0 || editPoint >= maxPoints || !text) {
    AbortEdit(false);
    return;
  }
  EnvelopePoint& point = points[editPoint];
  const char* done = nullptr;
  if (editValueMode) {
    float value = 0.0f;
    if (lane == 2) {
      value = MasterVolume > 0.0f ? NumberIn(text) / MasterVolume * 0.01f : 0.0f;
    } else if (steps != 0) {
      value = Quantize(Clamp01(NumberIn(text)));
    } else {
      // The plug-in rewrites the text as the normalized value; one that does not answer leaves
      // the typed text, which is then taken as the value itself.
      char typed[256];
      snprintf(typed, sizeof(typed), "%s", text);
      if (AEffect* effect = LaneEffect())
        effect->dispatcher(effect, effVendorSpecific, kVendorString2Param, App->Lanes[lane].param, typed, 0.0f);
      typed[sizeof(typed) - 1] = 0;
      value = NumberIn(typed);
    }
    point.value = Clamp01(value);
    done = "changed parameter point value";
  } else {
    long long minutes = 0, seconds = 0;
    if (strchr(text, ':')) {
      if (sscanf(text, "%lld:%lld", &minutes, &seconds) < 1) minutes = 0;
    } else {
      sscanf(text, "%lld", &seconds);
    }
    // Kept in range before the sum, so no typed number can overflow it.
    const long long limit = 1000000000LL;
    if (minutes > limit) minutes = limit;
    if (minutes < -limit) minutes = -limit;
    if (seconds > limit) seconds = limit;
    if (seconds < -limit) seconds = -limit;
    long long total = seconds + 60 * minutes;
    if (total > Duration - 1) total = Duration - 1;
    if (total < 1) total = 1;
    point.time = Duration > 0 ? (float)((double)total / Duration) : point.time;
    RebuildPointOrder();
    done = "changed the time point value";
  }
  App->PostStatus(done, true);
  AbortEdit(false);
}

void EnvCtl::AbortEdit(bool post) {
  if (editBox) DestroyWindow(editBox);
  editBox = nullptr;
  rect.MakeValid();
  RECT area = {rect.effLeft, rect.effTop, rect.effRight, rect.effBottom};
  InvalidateRect(MainWindowHandle, &area, FALSE);
  if (post) App->PostStatus("abort action", false);
  editPoint = -1;
  App->OpenItem = -1;
}
