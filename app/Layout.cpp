// The tile grid, the stacking of the lanes, the repaint operations and the mouse dispatch.
#include <math.h>

#include <algorithm>

#include "App.h"
#include "Controls.h"
#include "Timeline.h"

namespace {

struct LayoutLock {
  explicit LayoutLock(APP* owner) : app(owner) { EnterCriticalSection(&owner->Lock); }
  ~LayoutLock() { LeaveCriticalSection(&app->Lock); }
  APP* app;
};

const int32_t kMinLaneHeight = 36;
const int32_t kMaxLaneHeight = 100;

// Tile columns: as many as fit, but never fewer than three.
int32_t TileColumns(APP* app) {
  const int32_t columns = (WindowWidth - 2) / (app->TileWidth + 2);
  return columns < 3 ? 3 : columns;
}

void PlaceTile(APP* app, Control* tile, int32_t position, int32_t columns) {
  const int32_t x = (position % columns) * (app->TileWidth + 2) + 2;
  const int32_t y = (position / columns) * (app->TileHeight + 2) + 2;
  tile->rect.effLeft = x;
  tile->rect.effTop = y;
  tile->rect.effRight = x + app->TileWidth;
  tile->rect.effBottom = y + app->TileHeight;
  tile->rect.valid = true;
  tile->LayoutButtons();
}

// The tile area from the tile count: the highest used chain position + 1, or the number of used
// slots when that position is 0 or none was met.
void MeasureTileArea(APP* app, int32_t highest, int32_t columns) {
  int32_t count = highest + 1;
  if (highest <= 0) {
    count = 0;
    for (int32_t s = 0; s < app->SlotCount; ++s)
      if (app->Slots[s].used) count++;
  }
  if (count <= 0) {
    app->TileAreaRight = 2;
    app->TileAreaBottom = 2;
    return;
  }
  app->TileAreaRight = std::min(count, columns) * (app->TileWidth + 2) + 2;
  app->TileAreaBottom = (count + columns - 1) / columns * (app->TileHeight + 2) + 2;
}

bool UsedSlot(APP* app, int32_t slot) {
  return slot >= 0 && slot < app->SlotCount && app->Slots[slot].used && app->Slots[slot].tile;
}

// The stacking key of a used envelope lane: the master volume lowest on the stack (largest key),
// the first track's lanes at the top; -1 for a lane not in use.
int32_t LaneKey(APP* app, int32_t lane) {
  const Lane& record = app->Lanes[lane];
  if (!record.used || !record.control) return -1;
  if (record.track < 0) return 2 * MaxLanes * MaxTracks + 1;
  const int32_t position =
      (record.track < MaxTracks && app->Slots[record.track].used) ? app->Slots[record.track].chainPos : 0;
  return position * MaxLanes + record.param;
}

// The item's control: a tile for items below MaxTracks, else a lane's control; null when none.
Control* ItemControl(APP* app, int32_t item, bool* isLane) {
  *isLane = item >= MaxTracks;
  if (item < 0) return nullptr;
  if (item < MaxTracks) return UsedSlot(app, item) ? app->Slots[item].tile : nullptr;
  const int32_t lane = item - MaxTracks;
  if (lane >= app->LaneCount || !app->Lanes[lane].used) return nullptr;
  return app->Lanes[lane].control;
}

void SendToItem(APP* app, int32_t item, int32_t x, int32_t y, int32_t event) {
  bool isLane = false;
  Control* control = ItemControl(app, item, &isLane);
  if (!control) return;
  if (isLane)
    static_cast<BaseCtl*>(control)->OnMouse(x, y, event);
  else
    control->OnMouse(x, y, event);
}

}  // namespace

void APP::LayoutTiles(int32_t start) {
  LayoutLock lock(this);
  const bool compact = start > 0;
  const int32_t columns = TileColumns(this);
  int32_t highest = -1;
  // The removed track's own entry goes, so its slot, when used again, is never in the chain twice.
  if (compact && start - 1 < MaxTracks && !UsedSlot(this, ChainOrder[start - 1])) ChainOrder[start - 1] = -1;
  for (int32_t i = std::max(start, 0); i < SlotCount && i < MaxTracks; ++i) {
    const int32_t slot = ChainOrder[i];
    if (!UsedSlot(this, slot)) continue;
    const int32_t position = compact ? i - 1 : i;
    PlaceTile(this, Slots[slot].tile, position, columns);
    if (compact) {
      Slots[slot].chainPos = position;
      ChainOrder[position] = slot;
      ChainOrder[position + 1] = -1;
    }
    highest = position;
  }
  MeasureTileArea(this, highest, columns);
  if (compact) {
    LayoutLanes(false);
    RedrawRect(nullptr);
  }
}

void APP::RelayoutTiles() {
  if (!BuiltInLanesCreated) return;
  {
    LayoutLock lock(this);
    const int32_t columns = TileColumns(this);
    int32_t highest = -1;
    for (int32_t i = 0; i < SlotCount && i < MaxTracks; ++i) {
      const int32_t slot = ChainOrder[i];
      if (!UsedSlot(this, slot)) continue;
      if (i >= 3) PlaceTile(this, Slots[slot].tile, i, columns);  // the first row's three never move
      highest = i;
    }
    MeasureTileArea(this, highest, columns);
  }
  LayoutLanes(true);
  LayoutLock lock(this);
  const int32_t statusTop = WindowHeight - StatusBarHeight;
  if (LaneCount > 0 && Lanes[0].used && Lanes[0].control) {
    BaseCtl* timeline = static_cast<BaseCtl*>(Lanes[0].control);
    PlaceRect(timeline->rect, 0, statusTop - TimelineHeight, WindowWidth, statusTop);
    if (timeline->historyScale >= 0 && WindowWidth > 10)
      timeline->historyScale = (float)(timeline->historyWidth - 10) / (float)(WindowWidth - 10);
  }
  if (LaneCount > 1 && Lanes[1].used && Lanes[1].control)
    PlaceRect(Lanes[1].control->rect, 0, statusTop, WindowWidth, WindowHeight);
  for (int32_t lane = 0; lane < 2 && lane < LaneCount; ++lane)
    if (Lanes[lane].used && Lanes[lane].control) static_cast<BaseCtl*>(Lanes[lane].control)->Layout();
  RepaintPending = true;
}

void APP::LayoutLanes(bool repaint) {
  LayoutLock lock(this);
  int32_t order[kMaxLanes];
  int32_t keys[kMaxLanes];
  int32_t count = 0;
  for (int32_t lane = 2; lane < LaneCount && lane < kMaxLanes; ++lane) {
    keys[lane] = LaneKey(this, lane);
    if (keys[lane] >= 0) order[count++] = lane;
  }
  std::sort(order, order + count, [&](int32_t a, int32_t b) { return keys[a] > keys[b]; });

  int32_t bottom = WindowHeight - StatusBarHeight - TimelineHeight;
  const int32_t room = bottom - TileAreaBottom;
  const int32_t needed = TileAreaBottom + kMinLaneHeight * count + StatusBarHeight + TimelineHeight;
  if (room < kMinLaneHeight * count) {
    // The window grows downwards (never moves) until every lane has its least height.
    WindowHeight = needed;
    if (MainWindowHandle)
      SetWindowPos(MainWindowHandle, nullptr, 0, 0, WindowWidth + FrameWidth, WindowHeight + MenuHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    bottom = WindowHeight - StatusBarHeight - TimelineHeight;
  }
  // The minimum follows the lanes both ways, never below the base height; the window manager is
  // told, so the user can make the window smaller again once lanes have gone.
  const int32_t least = std::max(needed, BaseHeight) + MenuHeight;
  if (MinWindowHeight != least) {
    MinWindowHeight = least;
    if (MainWindowHandle)
      SetWindowPos(MainWindowHandle, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  if (count > 0) {
    const int32_t height = std::min(std::max(room / count, kMinLaneHeight), kMaxLaneHeight);
    int32_t y = bottom;
    for (int32_t i = 0; i < count; ++i) {
      BaseCtl* control = static_cast<BaseCtl*>(Lanes[order[i]].control);
      PlaceRect(control->rect, 0, y - height, WindowWidth, y);
      control->Layout();
      y -= height;
    }
  }
  if (repaint) RepaintNow(0, TileAreaBottom, WindowWidth, bottom);
}

void APP::RedrawLanes(Rect& r) {
  if (r.effRight == 0) {
    const int32_t bottom = WindowHeight - StatusBarHeight - TimelineHeight;
    r.left = r.effLeft = 0;
    r.top = r.effTop = 0;
    r.right = r.effRight = WindowWidth;
    r.bottom = r.effBottom = bottom;
    r.valid = true;
  }
  RepaintNow(r.effLeft, r.effTop, r.effRight, r.effBottom);
}

void APP::RedrawRect(const RECT* rect, int32_t item) {
  if (item >= 0) {
    // Under the lock, so a press being dispatched on the GUI thread cannot slip in between.
    LayoutLock lock(this);
    if (!MouseCaptured) HotItem = item;
  }
  if (!rect || rect->right == 0) {
    RepaintNow(0, 0, WindowWidth, WindowHeight - StatusBarHeight - TimelineHeight);
    return;
  }
  RepaintNow(rect->left, rect->top, rect->right, rect->bottom);
}

void APP::RedrawTiles() {
  if (TileAreaRight == 0) {
    RepaintNow(0, 0, WindowWidth, WindowHeight - StatusBarHeight - TimelineHeight);
    return;
  }
  RepaintNow(2, 2, TileAreaRight, TileAreaBottom);
}

void APP::DispatchMouse(int32_t x, int32_t y, int32_t event) {
  LayoutLock lock(this);
  if (!MouseCaptured) {
    // An open chooser or edit box is finished before the click is handled.
    if (OpenItem >= 0) {
      bool isLane = false;
      Control* open = ItemControl(this, OpenItem, &isLane);
      if (!open) {
        OpenItem = -1;
      } else if (isLane) {
        static_cast<BaseCtl*>(open)->AbortEdit(true);
      } else {
        open->CreateEnvelope(-1);
      }
    }
    for (int32_t slot = 0; slot < SlotCount && slot < MaxTracks; ++slot) {
      if (!UsedSlot(this, slot) || !Slots[slot].tile->rect.Contains(x, y)) continue;
      HotItem = slot;
      Slots[slot].tile->OnMouse(x, y, event);
    }
    for (int32_t lane = 0; lane < LaneCount && lane < kMaxLanes; ++lane) {
      if (!Lanes[lane].used || !Lanes[lane].control || !Lanes[lane].control->rect.Contains(x, y)) continue;
      HotItem = MaxTracks + lane;
      static_cast<BaseCtl*>(Lanes[lane].control)->OnMouse(x, y, event);
    }
  } else if (HotItem >= 0) {
    const bool inside = x >= 0 && y >= 0 && x <= WindowWidth && y <= WindowHeight;
    if (event == 1 || inside) SendToItem(this, HotItem, x, y, event);
  }
  if (event == 0 || event == 4) MouseCaptured = true;
  if (event == 1) MouseCaptured = false;
}
