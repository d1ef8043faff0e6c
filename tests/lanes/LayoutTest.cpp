// Tile grid and lane stack for several window sizes, track removal, and the mouse dispatch.
#include <algorithm>
#include <vector>

#include "LanesFixture.h"

namespace {

struct Box {
  int32_t left, top, right, bottom;
};

Box EffectiveOf(Rect& r) {
  r.MakeValid();
  return {r.effLeft, r.effTop, r.effRight, r.effBottom};
}

bool operator==(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// Adds a track slot without a module (the layout needs only its tile) at the next chain position.
int32_t AddTile() {
  const int32_t slot = App->AddTrackSlot();
  App->LayoutTiles(-1);
  return slot;
}

int32_t LaneOf(int32_t track, int32_t param) {
  for (int32_t k = 2; k < App->LaneCount; ++k)
    if (App->Lanes[k].used && App->Lanes[k].track == track && App->Lanes[k].param == param) return k;
  return -1;
}

// A lane control that only records the mouse events it gets.
struct RecordingLane : BaseCtl {
  struct Event {
    int32_t x, y, event;
  };
  RecordingLane(int32_t item, const Rect& area) : BaseCtl(item, area) {}
  void OnMouse(int32_t x, int32_t y, int32_t event) override { events.push_back({x, y, event}); }
  void Layout() override {}
  std::vector<Event> events;
};

}  // namespace

TEST_F(LanesTest, TilesAndLanesFollowTheWindowSize) {
  struct Case {
    int width, height, tiles;
    std::vector<Box> tileBoxes;  // by chain position
    int tileAreaRight, tileAreaBottom;
    Box masterLane;
    int laneHeight;
  } cases[] = {
      // Three columns at the minimum width; the fourth tile starts the second row.
      {629, 360, 4, {{2, 2, 209, 88}, {211, 2, 418, 88}, {420, 2, 627, 88}, {2, 90, 209, 176}}, 629, 178,
       {0, 178, 629, 233}, 55},
      // One row and only the master lane: the lane grows to its 100 pixel limit.
      {629, 360, 2, {{2, 2, 209, 88}, {211, 2, 418, 88}}, 420, 90, {0, 133, 629, 233}, 100},
      // Four columns fit in 1000 pixels; the fifth tile wraps.
      {1000, 500, 5, {{2, 2, 209, 88}, {211, 2, 418, 88}, {420, 2, 627, 88}, {629, 2, 836, 88}, {2, 90, 209, 176}},
       838, 178, {0, 273, 1000, 373}, 100},
      // Narrow windows keep three columns, the third tile lies past the edge.
      {500, 400, 3, {{2, 2, 209, 88}, {211, 2, 418, 88}, {420, 2, 627, 88}}, 629, 90, {0, 173, 500, 273}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " with " << c.tiles << " tiles");
    for (int32_t s = App->SlotCount - 1; s >= 0; --s)
      if (App->Slots[s].used) App->RemoveTrack(s);
    MinWindowWidth = 0;  // the user may not go below 629; the layout is tested there all the same
    Resize(c.width, c.height);
    for (int t = 0; t < c.tiles; ++t) ASSERT_GE(AddTile(), 0);
    Resize(c.width, c.height);  // the resize layout, as the window procedure runs it
    for (int n = 0; n < c.tiles; ++n) {
      const int32_t slot = App->ChainOrder[n];
      ASSERT_GE(slot, 0);
      EXPECT_EQ(EffectiveOf(App->Slots[slot].tile->rect), c.tileBoxes[n]) << "position " << n;
    }
    EXPECT_EQ(App->TileAreaRight, c.tileAreaRight);
    EXPECT_EQ(App->TileAreaBottom, c.tileAreaBottom);
    const int32_t master = LaneOf(-1, -1);
    ASSERT_GE(master, 2);
    Box lane = EffectiveOf(App->Lanes[master].control->rect);
    EXPECT_EQ(lane.bottom, c.masterLane.bottom);
    EXPECT_EQ(lane.bottom - lane.top, c.laneHeight);
    // Lane 0 and the status lane sit at the bottom, across the full width.
    EXPECT_EQ(EffectiveOf(App->Lanes[0].control->rect), (Box{0, c.height - 127, c.width, c.height - 22}));
    EXPECT_EQ(EffectiveOf(App->Lanes[1].control->rect), (Box{0, c.height - 22, c.width, c.height}));
    EXPECT_EQ(Timeline()->historyScale, (float)(App->MaxLaneWidth - 10) / (float)(c.width - 10));
  }
}

TEST_F(LanesTest, LanesStackByChainOrderAndTheWindowGrowsWhenTheyDoNotFit) {
  Resize(629, 360);
  const int32_t first = AddTile(), second = AddTile();
  ASSERT_EQ(App->TileAreaBottom, 90);
  App->AddEnvelopeLane(second, 0);
  App->AddEnvelopeLane(first, 1);
  App->AddEnvelopeLane(first, 0);
  // Four lanes need 144 pixels; 143 are free, so the window grows by one pixel and every lane is 36 high.
  EXPECT_EQ(WindowHeight, 90 + 4 * 36 + 22 + 105);
  RECT client;
  GetClientRect(MainWindowHandle, &client);
  EXPECT_EQ(client.bottom, WindowHeight);
  EXPECT_GE(MinWindowHeight, WindowHeight + MenuHeight);
  const int32_t a = WindowHeight - 127;
  struct Expect {
    int32_t track, param, bottom;
  } order[] = {{-1, -1, a}, {second, 0, a - 36}, {first, 1, a - 72}, {first, 0, a - 108}};
  for (const Expect& e : order) {
    const int32_t lane = LaneOf(e.track, e.param);
    ASSERT_GE(lane, 2);
    EXPECT_EQ(EffectiveOf(App->Lanes[lane].control->rect), (Box{0, e.bottom - 36, 629, e.bottom}))
        << "track " << e.track << " param " << e.param;
  }

  // Asking for the same envelope again posts the refusal and adds nothing.
  const int32_t lanes = App->LaneCount;
  App->AddEnvelopeLane(first, 1);
  EXPECT_EQ(App->LaneCount, lanes);
  EXPECT_EQ(Status(), "envelope for  already created");

  // Removing a lane gives its room to the others at once; the freed index is used again.
  const int32_t removed = LaneOf(second, 0);
  App->RemoveLane(removed);
  EXPECT_EQ(EffectiveOf(App->Lanes[LaneOf(first, 1)].control->rect).bottom, a - 48) << "144 pixels for 3 lanes";
  App->AddEnvelopeLane(second, 2);
  EXPECT_EQ(LaneOf(second, 2), removed);

  // Eight lanes: the user's minimum height is raised to what they need.
  for (int32_t param = 3; param < 7; ++param) App->AddEnvelopeLane(second, param);
  EXPECT_EQ(WindowHeight, 90 + 8 * 36 + 127);
  EXPECT_EQ(MinWindowHeight, WindowHeight + MenuHeight);
}

TEST_F(LanesTest, RemovingATrackClosesTheGapInTheChain) {
  Resize(629, 360);
  int32_t slots[4];
  for (int32_t& slot : slots) slot = AddTile();
  App->RemoveTrack(slots[1]);
  EXPECT_EQ(App->ChainOrder[0], slots[0]);
  EXPECT_EQ(App->ChainOrder[1], slots[2]);
  EXPECT_EQ(App->ChainOrder[2], slots[3]);
  EXPECT_EQ(App->ChainOrder[3], -1);
  EXPECT_EQ(App->Slots[slots[3]].chainPos, 2);
  EXPECT_EQ(EffectiveOf(App->Slots[slots[2]].tile->rect), (Box{211, 2, 418, 88}));
  EXPECT_EQ(EffectiveOf(App->Slots[slots[3]].tile->rect), (Box{420, 2, 627, 88}));
  EXPECT_EQ(App->TileAreaRight, 629);
  EXPECT_EQ(App->TileAreaBottom, 90);

  // The last track too, and then every one: the tile area falls back to its empty size.
  App->RemoveTrack(slots[3]);
  EXPECT_EQ(App->TileAreaRight, 420);
  App->RemoveTrack(slots[0]);
  App->RemoveTrack(slots[2]);
  EXPECT_EQ(App->TileAreaRight, 2);
  EXPECT_EQ(App->TileAreaBottom, 2);
}

TEST_F(LanesTest, PressPicksTheControlAndTheRestFollowsIt) {
  Resize(629, 400);
  const int32_t tile = AddTile();
  App->AddEnvelopeLane(tile, 0);
  const int32_t lane = LaneOf(tile, 0);
  ASSERT_GE(lane, 2);
  Rect r = App->Lanes[lane].control->rect;
  delete App->Lanes[lane].control;
  RecordingLane* recorder = new RecordingLane(MaxTracks + lane, r);
  App->Lanes[lane].control = recorder;
  const Box box = EffectiveOf(recorder->rect);

  // Edges are inclusive: a press on the top-right corner hits.
  App->DispatchMouse(box.right, box.top, 0);
  EXPECT_EQ(App->HotItem, MaxTracks + lane);
  EXPECT_TRUE(App->MouseCaptured);
  App->DispatchMouse(300, 5, 2);                         // inside the window, over a tile
  App->DispatchMouse(WindowWidth + 40, 5, 2);            // outside the client area: dropped
  App->DispatchMouse(WindowWidth + 40, WindowHeight + 9, 1);  // the release outside still arrives
  EXPECT_FALSE(App->MouseCaptured);
  ASSERT_EQ(recorder->events.size(), 3u);
  EXPECT_EQ(recorder->events[0].event, 0);
  EXPECT_EQ(recorder->events[1].x, 300);
  EXPECT_EQ(recorder->events[1].event, 2);
  EXPECT_EQ(recorder->events[2].event, 1);
  EXPECT_EQ(recorder->events[2].x, WindowWidth + 40);

  // A press outside every control reaches none (the hot item stays); a press on a tile picks it.
  recorder->events.clear();
  App->DispatchMouse(box.right, box.top - 1, 4);  // below the tiles, above the lanes
  for (auto& e : recorder->events) EXPECT_NE(e.event, 4);
  EXPECT_EQ(App->HotItem, MaxTracks + lane);
  App->DispatchMouse(box.right, box.top - 1, 1);
  recorder->events.clear();
  Rect& tileRect = App->Slots[tile].tile->rect;
  App->DispatchMouse(tileRect.effRight, tileRect.effBottom, 4);
  EXPECT_EQ(App->HotItem, tile);
  App->DispatchMouse(tileRect.effRight, tileRect.effBottom, 1);
  EXPECT_TRUE(recorder->events.empty());
}

TEST_F(LanesTest, APressWhileAnEditBoxIsOpenAbortsItFirst) {
  BaseCtl* timeline = Timeline();
  const int32_t b = WindowHeight - 22;
  Click(300, b - 20);  // the duration display opens its box
  ASSERT_EQ(App->OpenItem, MaxTracks);
  ASSERT_EQ(timeline->openEditId, 217);
  EXPECT_TRUE(IsWindowVisible(timeline->durationEdit));
  EXPECT_EQ(Status(), "insert time duration");

  App->DispatchMouse(WindowWidth - 5, 5, 0);  // empty space above the lanes
  EXPECT_EQ(Status(), "abort action");
  EXPECT_EQ(App->OpenItem, -1);
  EXPECT_EQ(timeline->openEditId, -1);
  EXPECT_FALSE(IsWindowVisible(timeline->durationEdit));
  App->DispatchMouse(WindowWidth - 5, 5, 1);

  // A press on the display while its box is open closes and reopens it.
  Click(300, b - 20);
  Click(300, b - 20);
  EXPECT_EQ(timeline->openEditId, 217);
  EXPECT_TRUE(IsWindowVisible(timeline->durationEdit));
  EXPECT_FALSE(App->Modified) << "opening and aborting change nothing";
}

// The user's minimum height is what the lanes need, never below the base height: it grows as lanes
// come and falls again as they go, and the window's min-max answer says the same.
TEST_F(LanesTest, TheMinimumHeightFollowsTheLanesBothWays) {
  Resize(629, 360);
  const int32_t tile = AddTile();
  ASSERT_EQ(App->TileAreaBottom, 90);
  auto expected = [](int32_t lanes) { return std::max(90 + 36 * lanes + 127, BaseHeight) + MenuHeight; };
  auto answered = [] {
    MINMAXINFO info = {};
    SendMessageA(MainWindowHandle, WM_GETMINMAXINFO, 0, (LPARAM)&info);
    return (int32_t)info.ptMinTrackSize.y;
  };
  for (int32_t param = 0; param < 8; ++param) {
    App->AddEnvelopeLane(tile, param);
    EXPECT_EQ(MinWindowHeight, expected(param + 2)) << "lanes " << param + 2;
  }
  EXPECT_EQ(WindowHeight, 90 + 9 * 36 + 127) << "the window grew to fit";
  for (int32_t param = 7; param >= 0; --param) {
    App->RemoveLane(LaneOf(tile, param));
    EXPECT_EQ(MinWindowHeight, expected(param + 1)) << "lanes " << param + 1;
    EXPECT_EQ(answered(), MinWindowHeight);
  }
  EXPECT_EQ(MinWindowHeight, BaseHeight + MenuHeight);
}
