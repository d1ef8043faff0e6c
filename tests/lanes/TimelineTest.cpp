// Lane 0: transport buttons, tools, volume, edit boxes, seeking, the ruler and the painted lane.
#include <math.h>

#include "LanesFixture.h"

namespace {

// Lane 0's geometry in a window: bottom B, top Y, right R.
struct LaneEdges {
  int32_t b, y, r;
};
// The lane is 105 pixels high (127 - 22), with 22 pixels of window left below it. The values are
// taken from the window size at the moment of the call, so a test that resizes the window has to
// call this again.
LaneEdges Edges() { return {WindowHeight - 22, WindowHeight - 127, WindowWidth}; }

int32_t CenterY(Rect& r) { return (r.effTop + r.effBottom) / 2; }
int32_t CenterXOf(Rect& r) { return (r.effLeft + r.effRight) / 2; }

}  // namespace

// Each row sets the state, presses a button, moves off it and releases. The press may show a
// status and mark the button held; the change itself waits for a release over the same button, and
// a release elsewhere ends in "abort action" with the old state kept.
TEST_F(LanesTest, TransportButtonsActOnReleaseInsideOnly) {
  BaseCtl* lane = Timeline();
  // The values index the rects and held arrays in the loop below, so all three must keep the same
  // order.
  enum Button { kStop, kPlay, kPause, kLoop };
  struct Case {
    Button button;
    bool playing, looping;
    bool releaseInside;
    // This text also decides whether the button should be held: a Play press answered with "audio
    // already playing" does not hold it.
    const char* pressStatus;
    const char* releaseStatus;
    bool playingAfter, playLitAfter, loopingAfter;
    // Looping is the one transport state here that marks the project as modified; stop, play and
    // pause leave the flag clear.
    bool modified;
  } cases[] = {
      {kStop, true, false, true, "audio stop", "audio stop", false, false, false, false},
      {kStop, true, false, false, "audio stop", "abort action", true, true, false, false},
      {kPlay, false, false, true, "audio play", "audio play", true, true, false, false},
      {kPlay, false, false, false, "audio play", "abort action", false, false, false, false},
      {kPlay, true, false, true, "audio already playing", "audio already playing", true, true, false, false},
      {kPause, true, false, true, "audio pause", "audio pause", false, false, false, false},
      {kPause, true, false, false, "audio pause", "abort action", true, true, false, false},
      {kLoop, false, false, true, "audio loop enable", "audio loop enable", false, false, true, true},
      {kLoop, false, true, true, "audio loop disable", "audio loop disable", false, false, false, true},
      {kLoop, false, false, false, "audio loop enable", "abort action", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << " playing " << c.playing << " inside "
                                    << c.releaseInside);
    App->Playing = c.playing;
    // The lane keeps its own playLit and loopOn beside the App's flags, so both sides are set, or
    // a row would start with a display that disagrees with the transport.
    lane->playLit = c.playing;
    App->Looping = lane->loopOn = c.looping;
    App->Modified = false;
    Rect* rects[] = {&lane->stopRect, &lane->playRect, &lane->pauseRect, &lane->loopRect};
    bool* held[] = {&lane->stopHeld, &lane->playHeld, &lane->pauseHeld, &lane->loopHeld};
    Rect& button = *rects[c.button];
    // The last argument is the mouse event: 0 is a left press, 1 a release, 2 a move and 4 a right
    // press.
    App->DispatchMouse(CenterXOf(button), CenterY(button), 0);
    EXPECT_EQ(Status(), c.pressStatus);
    // Comparing with a std::string compares the text; two plain char pointers would compare
    // addresses.
    EXPECT_EQ(*held[c.button], c.pressStatus != std::string("audio already playing")) << "held while pressed";
    EXPECT_EQ(App->Playing, c.playing) << "a press alone changes nothing";
    const int32_t x = c.releaseInside ? CenterXOf(button) : button.effRight + 60;
    // The pointer leaves the button by 30 pixels upwards even in the rows that release inside,
    // which shows that leaving and coming back does not cancel the press.
    App->DispatchMouse(x, CenterY(button) - 30, 2);
    App->DispatchMouse(x, CenterY(button), 1);
    EXPECT_EQ(Status(), c.releaseStatus);
    EXPECT_FALSE(*held[c.button]);
    EXPECT_EQ(App->Playing, c.playingAfter);
    EXPECT_EQ(lane->playLit, c.playLitAfter);
    EXPECT_EQ(App->Looping, c.loopingAfter);
    EXPECT_EQ(lane->loopOn, c.loopingAfter);
    EXPECT_EQ(App->Modified, c.modified);
  }
}

// The rows depend on their order: the tool is not reset between them, so toolAfter of one row is
// the starting tool of the next. The aborted snap press, for example, must leave the
// add-and-remove tool of the row before it.
TEST_F(LanesTest, ToolButtonsSelectOnReleaseAndARightPressDoesNothing) {
  BaseCtl* lane = Timeline();
  struct Case {
    Rect* button;
    bool releaseInside;
    int32_t toolAfter;
    const char* status;
    bool modified;
  } cases[] = {
      {&lane->moveToolRect, true, kEnvToolMove, "click on the envelopes points to move them",
       false},  // already selected
      {&lane->addToolRect, true, kEnvToolAddRemove,
       "click left to add envelopes points and click right to remove them", true},
      {&lane->snapToolRect, false, kEnvToolAddRemove, "abort action", false},
      {&lane->valueToolRect, true, kEnvToolValue,
       "click left to input parameter value and click right to input time value", true},
      {&lane->snapToolRect, true, kEnvToolSnap,
       "click left to activate envelopes points snap and click right to remove snap", true},
      {&lane->toolLabelRect, true, kEnvToolSnap, "envelopes tool, click one of right buttons", false},
  };
  ASSERT_EQ(lane->envTool, kEnvToolMove) << "a new lane starts with the move tool";
  for (const Case& c : cases) {
    App->Modified = false;
    Rect& r = *c.button;
    App->DispatchMouse(CenterXOf(r), CenterY(r), 0);
    App->DispatchMouse(c.releaseInside ? CenterXOf(r) : 5, CenterY(r), 1);
    EXPECT_EQ(lane->envTool, c.toolAfter) << c.status;
    EXPECT_EQ(Status(), c.status);
    // The flag follows a real change of tool: choosing the tool already selected, aborting, or
    // clicking the label leaves it clear.
    EXPECT_EQ(App->Modified, c.modified) << c.status;
    EXPECT_FALSE(lane->moveToolHeld || lane->addToolHeld || lane->snapToolHeld || lane->valueToolHeld);
  }

  // A right press anywhere in the lane does nothing.
  ClearStatus();
  const double position = App->PlayPosition;
  for (Rect* r : {&lane->stopRect, &lane->addToolRect, &lane->sliderRect, &lane->playheadRect}) {
    // With the position at 0 the playhead spans -3 to 5, so its centre is 1, at the lane's very
    // edge. The press goes to x = 300 instead, where a wrongly accepted seek would show in the
    // position check below.
    App->DispatchMouse(CenterXOf(*r) < 5 ? 300 : CenterXOf(*r), CenterY(*r), 4);
    App->DispatchMouse(CenterXOf(*r) < 5 ? 300 : CenterXOf(*r), CenterY(*r), 1);
  }
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(App->PlayPosition, position);
  EXPECT_EQ(lane->envTool, kEnvToolSnap);
}

TEST_F(LanesTest, SliderClicksAndKnobDragSetTheVolume) {
  BaseCtl* lane = Timeline();
  // A value other than 1 makes both factors of the gain visible: at volume 0.612 the target is
  // (0.5 * 0.612) squared, about 0.0936.
  App->VolumeEnvelopeValue = 0.5f;
  const int32_t s = lane->sliderRect.effLeft, row = CenterY(lane->sliderRect);
  ASSERT_EQ(s, WindowWidth - 154);
  struct Case {
    int32_t x;
    // At 1.0 the knob covers S + 75 to S + 106 and at 0.0 it covers S to S + 31. A press on the
    // knob would start a drag instead of jumping to the clicked place.
    float before;  // keeps the knob away from the click
    double volume;
  } cases[] = {{s + 14, 1.0f, 0.0}, {s + 52, 1.0f, 0.505}, {s + 60, 0.0f, 0.612}, {s + 90, 0.0f, 1.0},
               {s + 106, 0.0f, 1.0}, {s + 2, 1.0f, 0.0}};
  for (const Case& c : cases) {
    MasterVolume = c.before;
    lane->Layout();
    App->Modified = false;
    Click(c.x, row);
    EXPECT_FLOAT_EQ(MasterVolume, (float)c.volume) << "x = S + " << c.x - s;
    EXPECT_FLOAT_EQ(App->TargetGain, (0.5f * MasterVolume) * (0.5f * MasterVolume));
    // The knob's left edge travels 75 pixels, rounded to the nearest: 0.612 * 75 = 45.9, so it
    // stands at S + 46.
    EXPECT_EQ(lane->knobRect.effLeft, s + (int32_t)floor(c.volume * 75 + 0.5));
    EXPECT_EQ(lane->knobRect.effRight - lane->knobRect.effLeft, 31);
    EXPECT_EQ(Status(), "audio volume changed");
    EXPECT_TRUE(App->Modified);
  }

  // The drag keeps the grab offset, and a move off the knob changes nothing until it comes back.
  MasterVolume = 0.0f;
  lane->Layout();
  App->Modified = false;
  App->DispatchMouse(s + 20, row, 0);  // 4.5 right of the knob's centre: grab 4
  EXPECT_EQ(lane->knobGrab, 4);
  EXPECT_EQ(Status(), "change audio volume");
  // Every move has to land on the knob as the move before left it. It starts at S to S + 31, which
  // holds S + 30; at 0.16 it covers S + 12 to S + 43, which holds S + 40.
  App->DispatchMouse(s + 30, row, 2);
  EXPECT_FLOAT_EQ(MasterVolume, 0.16f);
  App->DispatchMouse(s + 40, row, 2);
  // Ten pixels further add 10 / 75, about 0.133, to the 0.16 before.
  EXPECT_FLOAT_EQ(MasterVolume, 0.293f);
  App->DispatchMouse(s + 100, row, 2);  // beyond the knob
  EXPECT_FLOAT_EQ(MasterVolume, 0.293f);
  // The volume already follows the drag, but the project counts as modified from the release on,
  // and that release works even off the knob.
  EXPECT_FALSE(App->Modified);
  App->DispatchMouse(s + 100, row, 1);
  EXPECT_EQ(Status(), "audio volume changed");
  EXPECT_TRUE(App->Modified);
  EXPECT_FALSE(lane->knobHeld);

  // A new project's default volume moves the knob too, not only the text beside it.
  DefaultVolume = 777;
  App->Modified = false;
  ASSERT_TRUE(App->CloseProject(true, false));
  // DefaultVolume counts thousandths, so 777 becomes 0.777 and the knob goes to S + 58.
  EXPECT_FLOAT_EQ(MasterVolume, 0.777f);
  EXPECT_EQ(lane->knobRect.effLeft, s + (int32_t)floor(0.777 * 75 + 0.5));
}

TEST_F(LanesTest, EditBoxesCommitGoodAndBadText) {
  BaseCtl* lane = Timeline();
  const LaneEdges e = Edges();
  struct DurationCase {
    const char* text;
    // Seconds past 59 carry into the minutes, so 2:75 is 195. Minutes are held between 0 and 999,
    // negative seconds count as 0, and the total is at least 1. In the last row 2147483647 =
    // 35791394 * 60 + 7, so 7 seconds remain beside the capped minutes, with no overflow.
    int32_t seconds;
  } durations[] = {{"2:75", 195},   {"1000:00", 999 * 60}, {"1:60", 120}, {"90", 90},  {"0", 1},
                   {"0:0", 1},      {"", 1},               {"-5:10", 10}, {"-5:00", 1}, {"abc", 1},
                   {"1:-7", 60},    {"2147483647:2147483647", 999 * 60 + 7}};
  for (const DurationCase& c : durations) {
    App->Modified = false;
    Click(300, e.b - 20);
    // The box must be open before the commit, because CommitEdit ignores text for a box that is
    // not; 217 is the duration box and 218 the volume box.
    ASSERT_EQ(lane->openEditId, 217);
    char shown[32];
    GetWindowTextA(lane->durationEdit, shown, sizeof(shown));
    char expected[32];
    // From the second row on this is the length the row before committed: after 195 seconds the
    // box opens with 03:15.
    snprintf(expected, sizeof(expected), "%02d:%02d", Duration / 60, Duration % 60);
    EXPECT_STREQ(shown, expected) << "the box opens with the duration";
    lane->CommitEdit(217, c.text);
    EXPECT_EQ(Duration, c.seconds) << '"' << c.text << '"';
    // The project length is kept in samples at 48000 a second, so it must change together with
    // Duration; 195 seconds are 9360000 samples.
    EXPECT_EQ(App->ProjectLength, 48000.0 * c.seconds);
    EXPECT_EQ(Status(), "time duration changed");
    EXPECT_TRUE(App->Modified);
    EXPECT_EQ(App->OpenItem, -1);
    EXPECT_FALSE(IsWindowVisible(lane->durationEdit));
  }

  // A shorter duration pulls the play position back to its end.
  Duration = 600;
  App->PlayPosition = 500.0 * 48000;
  Click(300, e.b - 20);
  lane->CommitEdit(217, "400");
  EXPECT_EQ(App->PlayPosition, 400.0 * 48000);

  struct VolumeCase {
    const char* text;
    // The typed percentage divided by 100 and held between 0 and 1. Text that is no number, "nan."
    // included, gives 0, so no NaN reaches the gain.
    float volume;
    const char* shown;  // the lane's text for it
  } volumes[] = {{"55.55", 0.5555f, "55.5%"}, {"150", 1.0f, "100.0%"}, {"-3", 0.0f, "0.0%"},
                 {"abc", 0.0f, "0.0%"},       {"nan.", 0.0f, "0.0%"},  {"42", 0.42f, "42.0%"}};
  for (const VolumeCase& c : volumes) {
    App->VolumeEnvelopeValue = 1.0f;
    Click(e.r - 70, e.b - 12);  // the volume text opens its box
    ASSERT_EQ(lane->openEditId, 218) << c.text;
    EXPECT_EQ(Status(), "insert audio volume");
    lane->CommitEdit(218, c.text);
    EXPECT_FLOAT_EQ(MasterVolume, c.volume) << c.text;
    EXPECT_FLOAT_EQ(App->TargetGain, c.volume * c.volume);
    EXPECT_EQ(Status(), "volume changed");
    char text[16];
    // The float nearest to 0.5555 lies slightly below it, so one decimal gives 55.5 and not 55.6.
    snprintf(text, sizeof(text), "%.1f%%", MasterVolume * 100.0f);
    EXPECT_STREQ(text, c.shown);
    EXPECT_EQ(lane->knobRect.effLeft, lane->sliderRect.effLeft + (int32_t)floor(c.volume * 75 + 0.5));
  }
  // Enter with no box open only closes nothing.
  const float volume = MasterVolume;
  // The last row's commit closed the box, so this text has nowhere to go; if it were taken, the
  // volume would fall from 0.42 to 0.12.
  lane->CommitEdit(218, "12");
  EXPECT_EQ(MasterVolume, volume);
}

TEST_F(LanesTest, AClickInTheBandSeeks) {
  // The expected positions hold for this width: the band runs from x = 5 to 624, 619 pixels for
  // 600 seconds or 28800000 samples. At x = 314 that is 309 / 619 of the length, rounded to
  // 14376737; clicks in the margins are held to the start or the end.
  ASSERT_EQ(WindowWidth, 629);
  const LaneEdges e = Edges();
  struct Case {
    int32_t x;
    double position;
  } cases[] = {{314, 14376737.0}, {5, 0.0}, {0, 0.0}, {624, 28800000.0}, {629, 28800000.0}, {6, 46527.0}};
  for (const Case& c : cases) {
    App->Modified = false;
    App->DispatchMouse(c.x, e.y + 40, 0);
    App->DispatchMouse(c.x, e.y + 40, 1);
    EXPECT_EQ(App->PlayPosition, c.position) << "x " << c.x;  // no stream: the seek applies at once
    EXPECT_EQ(Status(), "time position changed");
    EXPECT_TRUE(App->Modified);
    EXPECT_FLOAT_EQ(App->PositionSeconds, (float)(c.position / 48000.0));
  }
  // Just above and below the band nothing happens.
  App->PlayPosition = 0;
  Click(314, e.y + 21);
  Click(314, e.y + 60);
  EXPECT_EQ(App->PlayPosition, 0.0);
}

TEST_F(LanesTest, RulerStepFollowsDurationAndWidth) {
  struct Case {
    int32_t width, duration;
    // The distance between labels, counted in minutes when minutes is set and otherwise in tens of
    // seconds: 3 means 30 seconds in the row for 300 seconds.
    float step;
    // Whole label distances that fit in the duration: 450 / 40 gives 11, and a project of 1 second
    // has 0.
    int32_t count, subdivisions;
    bool minutes;
    // Pixels between two minor ticks. For 450 seconds, 40 seconds are split into 6 parts on 619
    // pixels: 40 * 619 / 450 / 6, about 9.2.
    float px;
  } cases[] = {
      {629, 30, 1, 3, 10, false, 619.0f / 30},  {629, 300, 3, 10, 10, false, 619.0f * 3 / 300},
      {629, 450, 4, 11, 6, false, 40 * 619.0f / 450 / 6}, {629, 600, 1, 10, 6, true, 10 * 619.0f / 600},
      {629, 3600, 5, 12, 6, true, 50 * 619.0f / 3600},   {1280, 600, 3, 20, 6, false, 30 * 1270.0f / 600 / 6},
      {629, 1, 1, 0, 10, false, 619.0f},                  {629, 120, 1, 12, 10, false, 619.0f / 120},
  };
  for (const Case& c : cases) {
    WindowWidth = c.width;
    Duration = c.duration;
    const BaseCtl::RulerTicks t = Timeline()->ComputeRulerTicks();
    SCOPED_TRACE(testing::Message() << c.width << " px, " << c.duration << " s");
    EXPECT_EQ(t.step, c.step);
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.subdivisions, c.subdivisions);
    EXPECT_EQ(t.minutes, c.minutes);
    EXPECT_NEAR(t.px, c.px, 1e-3);
  }
  // A duration of 0 from a file still gives a finite ruler.
  Duration = 0;
  const BaseCtl::RulerTicks t = Timeline()->ComputeRulerTicks();
  EXPECT_TRUE(std::isfinite(t.px));
  EXPECT_GT(t.px, 0.0f);
  // The loop changed these globals, so the usual width and duration are put back.
  WindowWidth = 629;
  Duration = 600;
}

TEST_F(LanesTest, PlayheadAndLevelHistory) {
  BaseCtl* lane = Timeline();
  ASSERT_EQ(WindowWidth, 629);
  struct Case {
    double seconds;
    int32_t left, right;
  } cases[] = {{300, 307, 315}, {0, -3, 5}, {600, 616, 624}, {5000, 5155, 5163}};
  for (const Case& c : cases) {
    // The argument is in samples. The image starts 3 pixels left of the rounded place and is 8
    // wide: 300 seconds give 309.5, rounded to 310, so 307 to 315. A position past the end is not
    // clamped. With -1, as used below, the playhead takes App->PlayPosition.
    lane->SetPlayhead(c.seconds * 48000);
    EXPECT_EQ(lane->playheadRect.effLeft, c.left) << c.seconds;
    EXPECT_EQ(lane->playheadRect.effRight, c.right) << c.seconds;
  }
  // The dirty area covers the old and the new playhead.
  lane->SetPlayhead(300 * 48000.0);
  lane->SetPlayhead(0);
  EXPECT_EQ(lane->playheadDirtyRect.effLeft, -3);
  EXPECT_EQ(lane->playheadDirtyRect.effRight, 315);

  // A level written at one slot and the next four slots on: the gap fills halfway each step.
  lane->ResetMeterHistory(false);
  const int32_t slots = lane->historyWidth - 10;
  // The slot is turned back into a play position, and meter and peak get the same level so that
  // smoothing leaves it as it is and the history receives exactly that number.
  auto DrawAt = [&](int32_t slot, float smoothed) {
    lane->meterLeft = lane->meterRight = smoothed;
    App->PeakLeft = App->PeakRight = smoothed;
    App->PlayPosition = (double)slot / slots * Duration * 48000;
    lane->SetPlayhead(-1);
    lane->DrawMeters();
  };
  DrawAt(100, 0.4f);
  DrawAt(104, 0.8f);
  // Each filled slot goes half the remaining way to the new level: from 0.4 towards 0.8 that is
  // 0.6, 0.7 and 0.75.
  EXPECT_FLOAT_EQ(lane->levelHistory[101], 0.6f);
  EXPECT_FLOAT_EQ(lane->levelHistory[102], 0.7f);
  EXPECT_FLOAT_EQ(lane->levelHistory[103], 0.75f);
  // One array holds two rows, the left channel first and the right one starting at historyWidth.
  EXPECT_FLOAT_EQ(lane->levelHistory[lane->historyWidth + 103], 0.75f);
  EXPECT_EQ(App->PeakLeft, 0.0f) << "the peaks are taken";
  DrawAt(105, 1.7f);
  EXPECT_EQ(lane->levelHistory[105], 1.0f);
  // Past the end the last slot takes the level; nothing is written beyond the row.
  App->PlayPosition = 10.0 * Duration * 48000;
  lane->meterLeft = 0.3f, App->PeakLeft = 0.3f;
  lane->SetPlayhead(-1);
  lane->DrawMeters();
  EXPECT_FLOAT_EQ(lane->levelHistory[slots], 0.3f);

  // The playhead jumping from the end back to the start begins a new pass.
  App->PlayPosition = 599.9 * 48000;
  // This call first puts the playhead near the end; without it the next call would see no jump
  // from the end to the start.
  lane->SetPlayhead(-1);
  App->PlayPosition = 0;
  lane->SetPlayhead(-1);
  lane->DrawMeters();
  // Slot 104 held 0.8 from the draws above, so zero shows that the old pass was cleared.
  EXPECT_EQ(lane->levelHistory[104], 0.0f);

  // A duration of 0 from a file: the playhead and the history stay at finite places.
  Duration = 0;
  App->PlayPosition = 3.0 * 48000;
  lane->SetPlayhead(-1);
  lane->DrawMeters();
  // A zero duration is treated as one second, so 3 seconds lie at 3 * 619 pixels, less the image's
  // offset of 3.
  EXPECT_EQ(lane->playheadRect.effLeft, 619 * 3 - 3);
  Duration = 600;

  // A display change rebuilds the history for the new desktop width.
  WinGuiTestSetDesktop(2560, 1440, 1400);
  lane->ResetMeterHistory(true);
  EXPECT_EQ(App->MaxLaneWidth, 2560 - FrameWidth);
  EXPECT_EQ(lane->historyWidth, App->MaxLaneWidth);
  // The history has a slot for each pixel of the widest possible lane, and this factor turns a
  // pixel of the present 619-pixel band into a slot.
  EXPECT_FLOAT_EQ(lane->historyScale, (float)(App->MaxLaneWidth - 10) / 619.0f);
  App->PlayPosition = 600.0 * 48000;
  lane->meterLeft = lane->meterRight = App->PeakLeft = App->PeakRight = 0.5f;
  lane->SetPlayhead(-1);
  lane->DrawMeters();
  EXPECT_FLOAT_EQ(lane->levelHistory[lane->historyWidth - 10], 0.5f);
  EXPECT_FLOAT_EQ(lane->levelHistory[2 * lane->historyWidth - 10], 0.5f);
}

TEST_F(LanesTest, PaintedLaneShowsPlayheadMetersAndTicks) {
  BaseCtl* lane = Timeline();
  const LaneEdges e = Edges();
  Duration = 30;
  App->ProjectLength = 30.0 * 48000;
  App->PlayPosition = 15.3 * 48000;  // first 0.45 s of a second: the early playhead image
  lane->meterLeft = lane->meterRight = 0.0f;
  App->PeakLeft = App->PeakRight = 0.0f;
  PaintAll();
  Rect meter = lane->meterRect;
  // The colour of the silent meter is kept from this first paint, to compare with the same pixel
  // once the bar covers it.
  const uint32_t emptyMeter = WinGuiTestPixel(MainWindowHandle, meter.effLeft + 5, meter.effBottom - 5);

  lane->meterLeft = 0.5f, App->PeakLeft = 0.5f;    // smoothed 0.5: a green bar 18 pixels high
  lane->meterRight = 1.0f, App->PeakRight = 1.0f;  // clipping: a red bar of the full height
  PaintAll();
  LICE_IBitmap* early = Images->Get(1017);
  ASSERT_NE(early, nullptr);
  // The playhead: p = round(619 * 15.3 / 30) = 316, image at 313.
  EXPECT_EQ(lane->playheadRect.effLeft, 313);
  for (int32_t dy : {3, 18, 30}) {
    const uint32_t image = LICE_GetPixel(early, 4, dy);
    if ((image >> 24) != 0xFF) continue;  // only opaque pixels show unchanged
    EXPECT_EQ(WinGuiTestPixel(MainWindowHandle, 313 + 4, e.y + 22 + dy), image) << "row " << dy;
  }
  // A lead of 40 between the channels keeps grey or merely tinted background from passing as a
  // bar.
  auto Green = [](uint32_t p) { return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 40; };
  auto Red = [](uint32_t p) { return ((p >> 16) & 0xFF) > ((p >> 8) & 0xFF) + 40; };
  const int32_t left = meter.effLeft + 5, right = meter.effRight - 5;
  EXPECT_TRUE(Green(WinGuiTestPixel(MainWindowHandle, left, meter.effBottom - 1)));
  EXPECT_TRUE(Green(WinGuiTestPixel(MainWindowHandle, left, meter.effBottom - 18)));
  // The full bar is 36 pixels high, so a level of 0.5 fills the 18 rows up from the bottom and the
  // 19th must be free.
  EXPECT_FALSE(Green(WinGuiTestPixel(MainWindowHandle, left, meter.effBottom - 19)));
  EXPECT_NE(WinGuiTestPixel(MainWindowHandle, left, meter.effBottom - 5), emptyMeter);
  EXPECT_TRUE(Red(WinGuiTestPixel(MainWindowHandle, right, meter.effBottom - 1)));
  EXPECT_TRUE(Red(WinGuiTestPixel(MainWindowHandle, right, meter.effBottom - 36)));

  // Ruler of a 30 s project: minor tick at x = 26, half tick at 108; x = 36 and 118 have none,
  // and minor ticks stay below the half ticks' top.
  auto At = [&](int32_t x, int32_t dy) { return WinGuiTestPixel(MainWindowHandle, x, e.y + dy); };
  // A second is 619 / 30, about 20.6 pixels, and the band starts at 5: the first tick falls at
  // 25.6, drawn at 26, and the half tick after five seconds at 108. The one at 129 is the sixth
  // second's minor tick.
  EXPECT_NE(At(26, 19), At(36, 19));
  EXPECT_NE(At(108, 14), At(118, 14));
  EXPECT_EQ(At(129, 14), At(119, 14));

  mkdir(SCREENSHOT_DIR, 0755);
  const std::string path = std::string(SCREENSHOT_DIR) + "/lanes_timeline.png";
  // The window as painted: the back buffer holds the last full paint.
  EXPECT_TRUE(LICE_WritePNG(path.c_str(), BackBuffer)) << path;
}
