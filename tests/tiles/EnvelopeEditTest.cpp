// Envelope lane editing: snap grid, point drags, adds and removals, typed values and times, the snap
// switch and the close button.
#include <math.h>

#include <algorithm>

#include "TilesFixture.h"

namespace {

// Lane rectangles in these tests: (0, top)-(1290, top + 100), so W = 1290 and H = 100.
const int kTop = 300;

int CentreX(EnvCtl* lane, int slot) { return lane->PointX(slot) + 5; }
int CentreY(EnvCtl* lane, int slot) { return lane->PointY(slot) + 5; }

}  // namespace

TEST_F(TilesTest, SnapStepAndSnappedTimesFollowTheRulerGrid) {
  EnvCtl* lane = Lane(2);
  struct StepCase {
    int width, duration;
    float step;
  } steps[] = {{1290, 600, 5}, {1290, 300, 2}, {1290, 3600, 30}, {1290, 399, 2}, {1290, 999, 40.0f / 6.0f}, {1290, 1000, 10},
               {40, 600, 100}};
  for (const StepCase& c : steps) {
    WindowWidth = c.width;
    Duration = c.duration;
    EXPECT_NEAR(lane->ComputeSnapStep(), c.step, 1e-4) << c.width << " " << c.duration;
  }
  WindowWidth = 1290;
  Duration = 600;
  struct TimeCase {
    float t;
    int seconds;
  } times[] = {{-0.01f, 5}, {0.0f, 5}, {0.004f, 5}, {0.5f, 300}, {0.5035f, 300}, {0.5045f, 305},
               {0.999f, 595}, {1.0f, 595}, {1.0045f, 600}};
  for (const TimeCase& c : times) EXPECT_NEAR(lane->SnappedTime(c.t) * 600.0f, c.seconds, 1e-3) << c.t;
}

TEST_F(TilesTest, MoveToolDragsPointsAndSnapsOnRelease) {
  EnvCtl* lane = Lane(2);  // volume: slots 0 (0, 0), 1 (1, 0), 2 (0.05, 1), 3 (0.95, 1)
  ASSERT_EQ(lane->pointCount, 4);
  timeline->envTool = kEnvToolMove;

  // The start point moves only up and down.
  lane->OnMouse(CentreX(lane, 0), CentreY(lane, 0), 0);
  EXPECT_EQ(lane->draggedPoint, 0);
  EXPECT_TRUE(lane->editActive);
  EXPECT_EQ(Status(), "envelope edit activated");
  lane->OnMouse(700, kTop + 50, 2);
  EXPECT_EQ(Status(), "change point position");
  EXPECT_EQ(lane->points[0].time, 0.0f);
  EXPECT_NEAR(lane->points[0].value, 1.0f - 44.0f / 89.0f, 1e-6);
  lane->OnMouse(700, kTop + 50, 1);
  EXPECT_EQ(lane->draggedPoint, -1);
  EXPECT_EQ(Status(), "point position changed");
  EXPECT_NEAR(lane->points[0].value, 1.0f - 44.0f / 89.0f, 1e-6);

  // Slot 2 dragged past slot 3 keeps its place in the order until the release, then lands on the grid.
  lane->OnMouse(CentreX(lane, 2), CentreY(lane, 2), 0);
  ASSERT_EQ(lane->draggedPoint, 2);
  lane->OnMouse(1250, kTop + 95, 2);
  EXPECT_NEAR(lane->points[2].time, 1245.0f / 1280.0f, 1e-6);
  EXPECT_EQ(lane->points[2].value, 0.0f);
  EXPECT_EQ(lane->order[1], 2);
  EXPECT_EQ(lane->order[2], 3);
  lane->OnMouse(5000, kTop + 95, 2);  // never reaches time 1
  EXPECT_NEAR(lane->points[2].time, 1279.0f / 1280.0f, 1e-6);
  lane->OnMouse(1250, kTop + 95, 2);
  lane->OnMouse(1250, kTop + 95, 1);
  EXPECT_NEAR(lane->points[2].time * 600.0f, 585.0f, 1e-3);
  EXPECT_EQ(lane->order[1], 3);
  EXPECT_EQ(lane->order[2], 2);

  // Snap off: the release keeps the pointer's time.
  lane->snapOn = false;
  lane->OnMouse(CentreX(lane, 3), CentreY(lane, 3), 0);
  lane->OnMouse(648, kTop + 30, 2);
  lane->OnMouse(648, kTop + 30, 1);
  EXPECT_NEAR(lane->points[3].time, 643.0f / 1280.0f, 1e-6);

  // A right press on empty space ends edit mode.
  lane->OnMouse(400, kTop + 2, 4);
  EXPECT_FALSE(lane->editActive);
  EXPECT_EQ(Status(), "envelope edit deactivated");
}

TEST_F(TilesTest, AddToolAddsOnTheGridAndStepsAndRemovesAllButTheEnds) {
  const int slot = AddTrack("FixtureParams");
  ASSERT_GE(slot, 0);
  const int stepped = AddLane(slot, 2, 150);  // "Mode", 3 steps
  ASSERT_GE(stepped, 3);
  EnvCtl* lane = Lane(stepped);
  ASSERT_EQ(lane->steps, 3);
  ASSERT_EQ(lane->pointCount, 2);
  timeline->envTool = kEnvToolAddRemove;

  struct AddCase {
    int x, y;
    bool snap;
    float time, value;
  } adds[] = {
      {0, 150 + 6 + 62, true, 5.0f / 600, 0.5f},  // left edge: first grid step; 0.303 -> 0.5
      {1289, 150 + 6 + 80, true, 595.0f / 600, 0.0f},
      {645, 150 + 6 + 10, false, 640.0f / 1280, 1.0f},
      {0, 150 + 6, false, 1.0f / 1280, 1.0f},
  };
  for (const AddCase& c : adds) {
    lane->snapOn = c.snap;
    const int before = lane->pointCount;
    lane->OnMouse(c.x, c.y, 0);
    ASSERT_EQ(lane->pointCount, before + 1) << c.x;
    EXPECT_NEAR(lane->points[before].time, c.time, 1e-6) << c.x;
    EXPECT_NEAR(lane->points[before].value, c.value, 1e-6) << c.x;
    EXPECT_EQ(Status(), "envelope point added");
    EXPECT_TRUE(lane->editActive);
  }
  // Right presses: the end points stay, an added point goes.
  lane->OnMouse(CentreX(lane, 0), CentreY(lane, 0), 4);
  EXPECT_TRUE(lane->points[0].used);
  lane->OnMouse(CentreX(lane, 1), CentreY(lane, 1), 4);
  EXPECT_TRUE(lane->points[1].used);
  lane->OnMouse(CentreX(lane, 4), CentreY(lane, 4), 4);
  EXPECT_FALSE(lane->points[4].used);
  EXPECT_EQ(Status(), "envelope point removed");

  // A full store refuses with its warning and posts nothing.
  while (lane->pointCount < kEnvelopePoints) lane->AddPoint(0.5f, 0.5f);
  App->PostStatus("before", false);
  lane->OnMouse(300, 200, 0);
  EXPECT_EQ(Status(), "before");
}

TEST_F(TilesTest, TypedValuesAndTimes) {
  const int slot = AddTrack("FixtureParams");
  const int plain = AddTrack("FixtureGain");  // answers no vendor request
  ASSERT_GE(slot, 0);
  ASSERT_GE(plain, 0);
  const int rate = AddLane(slot, 1, 0), mode = AddLane(slot, 2, 100), gain = AddLane(plain, 0, 200);
  ASSERT_GE(rate, 3);
  ASSERT_GE(mode, 3);
  ASSERT_GE(gain, 3);
  timeline->envTool = kEnvToolValue;

  struct ValueCase {
    int lane;
    const char* box;  // initial text of the box ("" none opens)
    const char* typed;
    float value;
  } values[] = {
      {2, "0.0", "50", 50.0f / 0.777f * 0.01f},
      {2, "0.0", "1000", 1.0f},
      {2, "0.0", "no number", 0.0f},
      {rate, "5.0", "10", 0.5f},       // 10 Hz through the plug-in's text-to-value request
      {rate, "5.0", "-3", 0.0f},
      {mode, "0.50", "0.3", 0.5f},     // 0.25 shown on the grid
      {mode, "0.50", "2", 1.0f},
      {gain, "", nullptr, 0.0f},       // no display text: no box
  };
  for (const ValueCase& c : values) {
    SCOPED_TRACE(std::string("lane ") + std::to_string(c.lane) + " " + (c.typed ? c.typed : "-"));
    EnvCtl* lane = Lane(c.lane);
    lane->points[0].value = c.lane == 2 ? 0.0f : 0.25f;
    lane->OnMouse(CentreX(lane, 0), CentreY(lane, 0), 0);
    EXPECT_TRUE(lane->editActive);
    if (!c.typed) {
      EXPECT_EQ(lane->editBox, nullptr);
      EXPECT_EQ(lane->editPoint, -1);
      EXPECT_EQ(App->OpenItem, -1);
      EXPECT_EQ(Status(), "cannot input value by key");
      continue;
    }
    ASSERT_NE(lane->editBox, nullptr);
    EXPECT_EQ(GetFocus(), lane->editBox);  // Enter commits the focused window's text
    EXPECT_EQ(App->OpenItem, MaxTracks + c.lane);
    EXPECT_EQ(GetDlgCtrlID(lane->editBox), 219 + c.lane);
    char text[96] = {0};
    GetWindowTextA(lane->editBox, text, sizeof(text));
    EXPECT_STREQ(text, c.box);
    HWND box = lane->editBox;
    lane->CommitEdit(219 + c.lane, c.typed);
    EXPECT_NEAR(lane->points[0].value, c.value, 1e-5);
    EXPECT_EQ(Status(), "changed parameter point value");
    EXPECT_EQ(lane->editBox, nullptr);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(App->OpenItem, -1);
  }

  // A module that does not answer: the typed text is the normalized value, clamped.
  EnvCtl* plain_lane = Lane(gain);
  for (auto c : std::vector<std::pair<const char*, float>>{{"0.4", 0.4f}, {"7", 1.0f}, {"x", 0.0f}}) {
    plain_lane->editPoint = 0;
    plain_lane->editValueMode = true;
    plain_lane->CommitEdit(0, c.first);
    EXPECT_NEAR(plain_lane->points[0].value, c.second, 1e-6) << c.first;
  }

  // Times: the start and end points refuse; others take m:s or seconds within 1 .. Duration - 1.
  EnvCtl* volume = Lane(2);
  volume->OnMouse(CentreX(volume, 1), CentreY(volume, 1), 4);
  EXPECT_EQ(Status(), "cannot modify time value for this point");
  EXPECT_EQ(volume->editBox, nullptr);
  struct TimeCase {
    const char* typed;
    int seconds;
  } times[] = {{"1:30", 90}, {"90", 90}, {"0", 1}, {"700", 599}, {"nothing", 1}, {"99999999999:99", 599},
               {"-5:00", 1}};
  for (const TimeCase& c : times) {
    volume->OnMouse(CentreX(volume, 2), CentreY(volume, 2), 4);
    ASSERT_NE(volume->editBox, nullptr) << c.typed;
    EXPECT_FALSE(volume->editValueMode);
    EXPECT_EQ(Status(), "insert time value for this point");
    volume->CommitEdit(0, c.typed);
    EXPECT_NEAR(volume->points[2].time * 600.0f, c.seconds, 1e-3) << c.typed;
    EXPECT_EQ(Status(), "changed the time point value");
  }
  volume->points[2].time = 0.05f;
  volume->RebuildPointOrder();
  volume->OnMouse(CentreX(volume, 2), CentreY(volume, 2), 4);
  char text[16] = {0};
  GetWindowTextA(volume->editBox, text, sizeof(text));
  EXPECT_STREQ(text, "00:30");
  // A relayout closes the open box as an abort.
  PlaceLane(2, kTop + 10);
  EXPECT_EQ(volume->editBox, nullptr);
  EXPECT_EQ(App->OpenItem, -1);
  EXPECT_EQ(Status(), "abort action");
  EXPECT_EQ(volume->snapButton.effTop, kTop + 13);
  EXPECT_EQ(volume->snapButton.effBottom, kTop + 25);
}

TEST_F(TilesTest, EditBoxStaysInsideTheLane) {
  EnvCtl* volume = Lane(2);
  timeline->envTool = kEnvToolValue;
  // Slot 0 sits at the left edge and the bottom; slot 3 near the right edge at the top.
  struct Case {
    int slot;
    int left, top;  // expected, in client pixels
  } cases[] = {{0, 0, kTop + 100 - 16}, {3, -1, kTop + 1}};
  for (const Case& c : cases) {
    volume->OnMouse(CentreX(volume, c.slot), CentreY(volume, c.slot), 0);
    ASSERT_NE(volume->editBox, nullptr);
    RECT box;
    GetWindowRect(volume->editBox, &box);
    POINT origin = {0, 0};
    ClientToScreen(MainWindowHandle, &origin);
    char text[32] = {0};
    GetWindowTextA(volume->editBox, text, sizeof(text));
    const int width = box.right - box.left;
    EXPECT_EQ(width, std::max(32, 7 * (int)strlen(text) + 15)) << text;
    if (c.left >= 0) EXPECT_EQ(box.left - origin.x, c.left);
    else EXPECT_EQ(box.left - origin.x, CentreX(volume, c.slot) - (int)lround(width / 2.0));
    EXPECT_EQ(box.top - origin.y, c.top);
    volume->AbortEdit(true);
  }
}

TEST_F(TilesTest, SnapSwitchAndCloseButtonHoldUntilRelease) {
  const int slot = AddTrack("FixtureParams");
  const int number = AddLane(slot, 3, 100);
  ASSERT_GE(number, 3);
  EnvCtl* lane = Lane(number);
  const int sx = lane->snapButton.effLeft + 2, sy = lane->snapButton.effTop + 2;

  // Left press while on: only a repaint; right press arms it, the release inside switches it off.
  lane->OnMouse(sx, sy, 0);
  EXPECT_FALSE(lane->snapPressed);
  lane->OnMouse(sx, sy, 4);
  EXPECT_TRUE(lane->snapPressed);
  EXPECT_EQ(Status(), "deactive snap for this envelope");
  lane->OnMouse(sx + 300, sy, 1);
  EXPECT_TRUE(lane->snapOn);
  EXPECT_FALSE(lane->snapPressed);
  EXPECT_EQ(Status(), "abort action");
  lane->OnMouse(sx, sy, 4);
  lane->OnMouse(sx, sy, 1);
  EXPECT_FALSE(lane->snapOn);
  EXPECT_EQ(Status(), "envelope snap deactivated");
  lane->OnMouse(sx, sy, 0);
  EXPECT_EQ(Status(), "active snap for this envelope");
  lane->OnMouse(sx, sy, 1);
  EXPECT_TRUE(lane->snapOn);
  EXPECT_EQ(Status(), "envelope snap activated");

  // The snap tool switches it too and ends edit mode; while editing the buttons ignore presses.
  timeline->envTool = kEnvToolSnap;
  lane->editActive = true;
  lane->OnMouse(600, 150, 4);
  EXPECT_FALSE(lane->snapOn);
  EXPECT_FALSE(lane->editActive);
  EXPECT_EQ(Status(), "envelope snap deactivated");
  lane->editActive = true;
  lane->OnMouse(lane->closeButton.effLeft + 2, lane->closeButton.effTop + 2, 0);
  EXPECT_FALSE(lane->closePressed);

  // The close button: down one pixel while held, restored by a release outside.
  lane->editActive = false;
  const int top = lane->closeButton.effTop;
  const int cx = lane->closeButton.effLeft + 2, cy = top + 2;
  lane->OnMouse(cx, cy, 0);
  EXPECT_TRUE(lane->closePressed);
  EXPECT_EQ(lane->closeButton.effTop, top + 1);
  EXPECT_EQ(Status(), "close this envelope");
  lane->OnMouse(cx, cy + 40, 1);
  EXPECT_FALSE(lane->closePressed);
  EXPECT_EQ(lane->closeButton.effTop, top);
  EXPECT_EQ(Status(), "abort action");
  lane->OnMouse(cx, cy, 0);
  lane->OnMouse(cx, cy, 1);
  EXPECT_FALSE(App->Lanes[number].used);
  EXPECT_EQ(App->Lanes[number].control, nullptr);
  EXPECT_EQ(Status(), "envelope closed");

  // The volume lane has no close button: a press there is an ordinary tool press.
  EnvCtl* volume = Lane(2);
  EXPECT_EQ(volume->closeButton.effRight, 0);
  timeline->envTool = kEnvToolMove;
  volume->OnMouse(111 + 2, kTop + 5, 0);
  EXPECT_FALSE(volume->closePressed);
  EXPECT_TRUE(App->Lanes[2].used);
}

TEST_F(TilesTest, EnterCommitsWhatWasTypedIntoTheFocusedBox) {
  EnvCtl* volume = Lane(2);
  timeline->envTool = kEnvToolValue;
  volume->OnMouse(CentreX(volume, 2), CentreY(volume, 2), 0);
  ASSERT_NE(volume->editBox, nullptr);
  // The main loop hands Enter with the focused window's text to the open lane.
  WinGuiTestTypeText(GetFocus(), "50");
  MSG enter = {};
  enter.hwnd = GetFocus();
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  EXPECT_TRUE(RunShortcut(&enter));
  EXPECT_NEAR(volume->points[2].value, 50.0f / 0.777f * 0.01f, 1e-5);
  EXPECT_EQ(volume->editBox, nullptr);
  EXPECT_EQ(Status(), "changed parameter point value");
}
