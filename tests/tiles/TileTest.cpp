// The track tile: press-hold-release buttons, mute and solo requests, the parameter chooser, tile drags
// and closing a track.
#include "TilesFixture.h"

namespace {

struct ButtonCase {
  const char* name;
  Rect Control::*button;
  bool Control::*state;
  const char* press_off;  // status of a press while the state is off
  const char* press_on;   // ... and while it is on
  const char* done_on;    // status after the release that switches it on
  const char* done_off;
};

const ButtonCase kButtons[] = {
    {"mute", &Control::muteButton, &Control::muted, "mute track", "unmute track", "mute track", "unmute track"},
    {"solo", &Control::soloButton, &Control::soloed, "solo track", "solo track remove", "solo track",
     "solo track remove"},
    {"editor", &Control::editorButton, &Control::editorShown, "open track graphic", "close track graphic",
     "open track graphic", "close track graphic"},
};

}  // namespace

TEST_F(TilesTest, ButtonsActOnReleaseInsideOnlyAndMuteSoloReachTheTrack) {
  const int slot = AddTrack("FixtureGain");
  ASSERT_GE(slot, 0);
  PlaceTile(slot, 2, 2);
  Control* tile = Tile(slot);
  for (const ButtonCase& c : kButtons) {
    SCOPED_TRACE(c.name);
    Rect& button = tile->*c.button;
    const int cx = button.effLeft + 16, cy = button.effTop + 16;
    for (int round = 0; round < 2; ++round) {
      const bool before = tile->*c.state;
      // Released outside: nothing changes.
      tile->OnMouse(cx, cy, 0);
      EXPECT_EQ(Status(), before ? c.press_on : c.press_off);
      tile->OnMouse(cx + 200, cy + 200, 1);
      EXPECT_EQ(tile->*c.state, before);
      EXPECT_EQ(Status(), "abort action");
      // Released on the button's edge: it switches.
      tile->OnMouse(cx, cy, 0);
      tile->OnMouse(button.effRight, button.effBottom, 1);
      EXPECT_EQ(tile->*c.state, !before);
      EXPECT_EQ(Status(), !before ? c.done_on : c.done_off);
      EXPECT_TRUE(App->Modified);
    }
  }
  // Without a running stream the requests are applied at once: the track follows the buttons.
  Click(tile, tile->muteButton.effLeft + 5, tile->muteButton.effTop + 5);
  EXPECT_TRUE(tile->muted);
  EXPECT_TRUE(App->Slots[slot].muted);
  Click(tile, tile->soloButton.effLeft + 5, tile->soloButton.effTop + 5);
  EXPECT_TRUE(tile->soloed);
  EXPECT_TRUE(App->Slots[slot].solo);
  EXPECT_EQ(App->PendingMute, -1);
  EXPECT_EQ(App->PendingSolo, -1);
  // A right press does nothing.
  tile->OnMouse(tile->muteButton.effLeft + 5, tile->muteButton.effTop + 5, 4);
  EXPECT_FALSE(tile->mutePressed);
}

TEST_F(TilesTest, ChooserOffersNamedParametersAndCreatesTheChosenLane) {
  const int slot = AddTrack("FixtureParams");
  ASSERT_GE(slot, 0);
  PlaceTile(slot, 2, 2);
  Control* tile = Tile(slot);
  Rect& envelope = tile->envelopeButton;
  Click(tile, envelope.effLeft + 5, envelope.effTop + 5);
  ASSERT_TRUE(tile->envelopeLit);
  HWND combo = tile->chooser;
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(ChooserOpen);
  EXPECT_EQ(App->OpenItem, slot);
  EXPECT_EQ(GetDlgCtrlID(combo), 118 + slot);
  // Parameter 0 has no name and is not offered.
  ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
  char row[64] = {0};
  SendMessageA(combo, CB_GETLBTEXT, 0, (LPARAM)row);
  EXPECT_STREQ(row, "Rate");

  // A press inside the chooser's area keeps it open; then row 1 ("Mode", parameter 2) is chosen.
  SetPointer(ChooserArea.effLeft + 10, tile->rect.effBottom - 20);
  tile->CreateEnvelope(-1);
  EXPECT_EQ(tile->chooserState, 1);
  EXPECT_TRUE(ChooserOpen);
  WinGuiTestChooseItem(combo, 1);
  WinGuiTestPump();
  const int lane = LaneOf(slot, 2);
  ASSERT_GE(lane, 3);
  EXPECT_EQ(Lane(lane)->steps, 3);
  EXPECT_STREQ(Lane(lane)->title, "T 1: Mode");
  EXPECT_EQ(Status(), "create envelope for parameter");
  EXPECT_FALSE(ChooserOpen);
  EXPECT_FALSE(tile->envelopeLit);
  EXPECT_EQ(tile->chooser, nullptr);
  EXPECT_EQ(tile->chooserState, -1);
  EXPECT_EQ(App->OpenItem, -1);
  EXPECT_FALSE(IsWindow(combo));
}

// An instance whose parameter count changed after loading (the loader refuses such counts) still
// gets a chooser of bounded size, never an overflowed height or a list that exhausts memory.
TEST_F(TilesTest, ChooserOfAnInstanceClaimingBillionsOfParametersStaysBounded) {
  const int slot = AddTrack("FixtureParams");
  ASSERT_GE(slot, 0);
  PlaceTile(slot, 2, 2);
  AEffect* effect = App->Slots[slot].effect;
  const VstInt32 realCount = effect->numParams;
  effect->numParams = 2000000000;
  Control* tile = Tile(slot);
  Click(tile, tile->envelopeButton.effLeft + 5, tile->envelopeButton.effTop + 5);
  HWND combo = tile->chooser;
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);  // the named parameters it really has
  RECT box = {0, 0, 0, 0};
  GetWindowRect(combo, &box);
  EXPECT_GT(box.bottom - box.top, 0);
  EXPECT_LT(ChooserArea.effBottom - ChooserArea.effTop, 16 * (kMaxModuleParams + 2));
  // The box is made as tall as its list at the bound; the layer keeps no surface that size.
  EXPECT_EQ(SurfacesBeyondScreen(), "");
  SetPointer(ChooserArea.effLeft + 10, tile->rect.effBottom - 20);
  tile->CreateEnvelope(-1);
  // The new lane writes a history state of every parameter: the real count again for that.
  effect->numParams = realCount;
  tile->OnChooserSelect(118 + slot, 1);
  EXPECT_GE(LaneOf(slot, 2), 3);
}

TEST_F(TilesTest, ChooserClosesAsAbortOutsideItsAreaAndNeverMakesALaneWithoutARow) {
  const int slot = AddTrack("FixtureParams");
  ASSERT_GE(slot, 0);
  PlaceTile(slot, 2, 2);
  Control* tile = Tile(slot);
  Rect& envelope = tile->envelopeButton;
  const int lanes_before = App->LaneCount;
  struct Case {
    const char* name;
    int x, y;     // pointer when the chooser is finished
    int id, row;  // close-up with this selection; id 0 = a press elsewhere
    bool lit_after;
  } cases[] = {
      {"press far away", 900, 400, 0, 0, false},
      {"press on the envelope button", envelope.effLeft + 5, envelope.effTop + 5, 0, 0, true},
      {"row past the list", 0, 0, 118 + slot, 7, false},
      {"no selection", 0, 0, 118 + slot, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tile->envelopeLit = false;
    Click(tile, envelope.effLeft + 5, envelope.effTop + 5);
    ASSERT_NE(tile->chooser, nullptr);
    if (c.id == 0) {
      SetPointer(c.x, c.y);
      tile->CreateEnvelope(-1);
    } else {
      SetPointer(ChooserArea.effLeft + 10, tile->rect.effBottom - 20);
      tile->OnChooserSelect(c.id + 1, 0);  // another tile's id is ignored
      EXPECT_NE(tile->chooser, nullptr);
      tile->OnChooserSelect(c.id, c.row);
    }
    EXPECT_EQ(tile->chooser, nullptr);
    EXPECT_FALSE(ChooserOpen);
    EXPECT_EQ(tile->envelopeLit, c.lit_after);
    EXPECT_EQ(Status(), "abort action");
    EXPECT_EQ(App->LaneCount, lanes_before);
  }
}

TEST_F(TilesTest, CloseBoxClosesTheInstanceBeforeTheModuleUnloads) {
  for (bool editor_shown : {true, false}) {
    SCOPED_TRACE(editor_shown ? "editor shown" : "editor hidden");
    const int slot = AddTrack("FixtureParams");
    ASSERT_GE(slot, 0);
    PlaceTile(slot, 2, 2);
    AEffect* effect = App->Slots[slot].effect;
    ParamsLog log = {};
    ASSERT_EQ(effect->dispatcher(effect, effVendorSpecific, kParamsSetLog, 0, &log, 0.0f), kVendorHandled);
    const int lane = AddLane(slot, 1, 100);
    ASSERT_GE(lane, 3);
    Control* tile = Tile(slot);
    tile->editorShown = editor_shown;
    Rect& close = tile->closeBox;
    // Released outside: the track stays.
    tile->OnMouse(close.effLeft + 3, close.effTop + 3, 0);
    EXPECT_EQ(Status(), "close this track");
    EXPECT_TRUE(tile->closePressed);
    tile->OnMouse(close.effLeft - 30, close.effTop + 3, 1);
    EXPECT_EQ(Status(), "abort action");
    EXPECT_TRUE(App->Slots[slot].used);
    EXPECT_EQ(log.count, 0);

    App->FadeInCounter = 12345;
    Click(tile, close.effLeft + 3, close.effTop + 3);
    std::vector<int32_t> expected;
    if (editor_shown) expected.push_back(effEditClose);
    expected.insert(expected.end(), {effStopProcess, effClose, kParamsUnloaded});
    EXPECT_EQ(std::vector<int32_t>(log.events, log.events + log.count), expected);
    EXPECT_FALSE(App->Slots[slot].used);
    EXPECT_EQ(App->Slots[slot].tile, nullptr);
    EXPECT_EQ(App->Slots[slot].effect, nullptr);
    EXPECT_EQ(Loader->modules[slot], nullptr);
    EXPECT_EQ(LaneOf(slot, 1), -1);
    EXPECT_EQ(App->FadeInCounter, 0);
    EXPECT_EQ(Status(), "close this track");
  }
}

TEST_F(TilesTest, DraggedTileSwapsChainPlacesOrReturnsHome) {
  const int first = AddTrack("FixtureGain");
  const int second = AddTrack("FixtureParams");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  PlaceTile(first, 2, 2);
  PlaceTile(second, 211, 2);
  const int first_pos = App->Slots[first].chainPos, second_pos = App->Slots[second].chainPos;

  // Dropped on empty space: back home.
  Control* tile = Tile(first);
  tile->OnMouse(10, 10, 0);
  EXPECT_EQ(App->DraggedTile, first);
  tile->OnMouse(300, 300, 2);
  EXPECT_EQ(tile->rect.effLeft, 292);
  EXPECT_EQ(tile->rect.effTop, 292);
  EXPECT_EQ(tile->muteButton.effLeft, 292 + 21);
  EXPECT_EQ(Status(), "change the track order");
  tile->OnMouse(300, 300, 1);
  EXPECT_EQ(App->DraggedTile, -1);
  EXPECT_EQ(tile->rect.effLeft, 2);
  EXPECT_EQ(tile->rect.effTop, 2);
  EXPECT_EQ(tile->muteButton.effLeft, 23);
  EXPECT_EQ(Status(), "abort action");
  EXPECT_EQ(App->Slots[first].chainPos, first_pos);

  // Dropped on the other tile: positions and places swap.
  tile->OnMouse(10, 10, 0);
  tile->OnMouse(230, 15, 2);
  tile->OnMouse(230, 15, 1);
  EXPECT_EQ(App->DraggedTile, -1);
  EXPECT_EQ(App->Slots[first].chainPos, second_pos);
  EXPECT_EQ(App->Slots[second].chainPos, first_pos);
  EXPECT_EQ(App->ChainOrder[first_pos], second);
  EXPECT_EQ(App->ChainOrder[second_pos], first);
  EXPECT_EQ(tile->rect.effLeft, 211);
  EXPECT_EQ(tile->rect.effRight, 211 + App->TileWidth);
  EXPECT_EQ(Tile(second)->rect.effLeft, 2);
  EXPECT_EQ(Tile(second)->closeBox.effRight, 2 + App->TileWidth - 2);
  EXPECT_EQ(tile->homeX, 211);
  EXPECT_EQ(Status(), "tracks order changed");
  EXPECT_TRUE(App->Modified);
}

TEST_F(TilesTest, MouseDispatchFinishesAnOpenChooserOrEditBoxBeforeTheNextPress) {
  const int slot = AddTrack("FixtureParams");
  ASSERT_GE(slot, 0);
  Control* tile = Tile(slot);
  Rect& envelope = tile->envelopeButton;
  const int ex = envelope.effLeft + 5, ey = envelope.effTop + 5;
  App->DispatchMouse(ex, ey, 0);
  App->DispatchMouse(ex, ey, 1);
  ASSERT_NE(tile->chooser, nullptr);
  EXPECT_EQ(App->OpenItem, slot);
  // A second click on the lit button: the dispatch closes the chooser, the click unlights it.
  SetPointer(ex, ey);
  App->DispatchMouse(ex, ey, 0);
  EXPECT_EQ(tile->chooser, nullptr);
  EXPECT_EQ(Status(), "abort action");
  EXPECT_TRUE(tile->envelopeLit);
  App->DispatchMouse(ex, ey, 1);
  EXPECT_FALSE(tile->envelopeLit);

  // An open value box is aborted by the next press anywhere.
  EnvCtl* volume = Lane(2);
  timeline->envTool = kEnvToolValue;
  const int px = volume->PointX(3) + 5, py = volume->PointY(3) + 5;
  App->DispatchMouse(px, py, 0);
  App->DispatchMouse(px, py, 1);
  ASSERT_NE(volume->editBox, nullptr);
  EXPECT_EQ(App->OpenItem, MaxTracks + 2);
  App->DispatchMouse(600, 10, 0);
  App->DispatchMouse(600, 10, 1);
  EXPECT_EQ(volume->editBox, nullptr);
  EXPECT_EQ(volume->editPoint, -1);
  EXPECT_EQ(App->OpenItem, -1);
}
