// Lane 0's timer tick: it repaints only what changed, and the screen it leaves is the one a whole
// repaint would show.
#include <vector>

#include "LanesFixture.h"

namespace {

const uint32_t kMarker = 0xFFFF00FFu;  // a colour the lane never draws

// Paints the marker straight onto the window's surface over the area, as if stale pixels were left.
void Mark(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  HDC dc = GetDC(MainWindowHandle);
  HBRUSH brush = CreateSolidBrush(RGB(0xFF, 0x00, 0xFF));
  RECT area = {left, top, right, bottom};
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  ReleaseDC(MainWindowHandle, dc);
}

bool Marked(int32_t x, int32_t y) { return WinGuiTestPixel(MainWindowHandle, x, y) == kMarker; }

// Lane 0 and the status lane below it, as the window shows them.
std::vector<uint32_t> LanePixels(BaseCtl* lane) {
  std::vector<uint32_t> pixels;
  for (int32_t y = lane->rect.effTop; y < WindowHeight; ++y)
    for (int32_t x = 0; x < WindowWidth; ++x) pixels.push_back(WinGuiTestPixel(MainWindowHandle, x, y));
  return pixels;
}

}  // namespace

TEST_F(LanesTest, TickRepaintsOnlyWhatChanged) {
  BaseCtl* lane = Timeline();
  App->PlayPosition = 100.0 * 48000;
  App->PeakLeft = App->PeakRight = 0.0f;
  lane->meterLeft = lane->meterRight = 0.0f;
  PaintAll();
  WinGuiTestAdvanceTime(41);  // a first tick takes the repaint the window's layout asked for
  WinGuiTestPump();

  // Probes: the playhead, the position clock, the meter, the duration display, a ruler label.
  Rect& position = lane->positionRect;
  Rect& meter = lane->meterRect;
  const int32_t bandY = lane->playheadRect.effTop + 18;
  const int32_t durationX = position.effRight + 6 + position.Width() / 2;
  enum Probe { kPlayhead, kClock, kMeter, kDuration, kRuler, kProbes };
  const char* names[kProbes] = {"playhead", "clock", "meter", "duration", "ruler"};
  struct Case {
    const char* name;
    void (*change)(BaseCtl*);
    bool repainted[kProbes];
  } cases[] = {
      {"stopped and silent", [](BaseCtl*) {}, {false, false, false, false, false}},
      {"a peak arrives", [](BaseCtl*) { App->PeakLeft = 0.5f; }, {true, true, true, false, false}},
      {"the meter falls back", [](BaseCtl*) {}, {true, true, true, false, false}},
      {"the play position moves", [](BaseCtl*) { App->PlayPosition = App->PlayPosition + 3.0 * 48000; },
       {true, true, true, false, false}},
      {"a state shown elsewhere changed alone", [](BaseCtl* l) { l->playLit = true; },
       {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(lane);
    Mark(0, lane->rect.effTop, WindowWidth, lane->rect.effBottom);
    WinGuiTestAdvanceTime(41);
    WinGuiTestPump();
    const int32_t probes[kProbes][2] = {{lane->playheadRect.effLeft + 4, bandY},
                                        {position.effLeft + 2, position.effTop + 2},
                                        {meter.effLeft + 12, meter.effTop + 2},
                                        {durationX, position.effTop + 2},
                                        {100, lane->rect.effTop + 8}};
    for (int32_t p = 0; p < kProbes; ++p)
      EXPECT_EQ(!Marked(probes[p][0], probes[p][1]), c.repainted[p]) << names[p];
  }
  App->PeakLeft = App->PeakRight = 0.0f;
}

TEST_F(LanesTest, TicksShowWhatAWholeRepaintShows) {
  BaseCtl* lane = Timeline();
  Duration = 30;
  App->ProjectLength = 30.0 * 48000;
  // Play position (s) and peaks before each tick: playing, clipping, paused and decaying, a jump
  // forward (the history gap is filled), one back, the end and the wrap to a new pass.
  struct Step {
    double seconds;
    float left, right;
    bool pressStop;  // a paint of the Stop button alone comes before the tick
  } steps[] = {
      {0.5, 0.3f, 0.2f, false}, {1.0, 0.9f, 0.4f, false}, {1.0, 0.0f, 0.0f, false}, {1.0, 0.0f, 0.0f, false},
      {1.6, 1.3f, 0.5f, false}, {12.0, 0.5f, 0.5f, false}, {12.4, 0.2f, 0.1f, false}, {13.9, 0.4f, 0.3f, false},
      {14.0, 0.3f, 0.3f, false}, {14.1, 0.3f, 0.3f, true},
      {5.0, 0.4f, 0.4f, false}, {29.9, 0.6f, 0.6f, false}, {0.2, 0.3f, 0.3f, false}, {0.2, 0.0f, 0.0f, false},
      {0.2, 0.0f, 0.0f, false}, {0.7, 0.1f, 0.8f, false},
  };
  auto Run = [&](bool whole) {
    lane->ResetMeterHistory(false);
    lane->meterLeft = lane->meterRight = 0.0f;
    lane->lastHistorySlot = 0;
    App->PlayPosition = 0;
    App->PeakLeft = App->PeakRight = 0.0f;
    lane->SetPlayhead(-1);
    PaintAll();
    WinGuiTestPump();
    std::vector<std::vector<uint32_t>> shown;
    for (const Step& s : steps) {
      App->PlayPosition = s.seconds * 48000;
      App->PeakLeft = s.left, App->PeakRight = s.right;
      if (s.pressStop) {  // moves the playhead and takes the peaks without showing them
        RECT stop = {lane->stopRect.effLeft, lane->stopRect.effTop, lane->stopRect.effRight, lane->stopRect.effBottom};
        InvalidateRect(MainWindowHandle, &stop, FALSE);
        UpdateWindow(MainWindowHandle);
      }
      if (whole) {
        RECT all = {0, 0, WindowWidth, WindowHeight};
        InvalidateRect(MainWindowHandle, &all, FALSE);
      }
      App->ApplyAutomation(false);  // the tick, painting in one go what it invalidated
      WinGuiTestPump();
      shown.push_back(LanePixels(lane));
    }
    return shown;
  };
  const auto ticked = Run(false);
  const auto repainted = Run(true);
  ASSERT_EQ(ticked.size(), repainted.size());
  for (size_t i = 0; i < ticked.size(); ++i) {
    size_t differing = 0, first = 0;
    for (size_t p = 0; p < ticked[i].size(); ++p)
      if (ticked[i][p] != repainted[i][p] && differing++ == 0) first = p;
    EXPECT_EQ(differing, 0u) << "step " << i << ": first at x " << first % WindowWidth << ", y "
                             << lane->rect.effTop + (int32_t)(first / WindowWidth);
  }
  Duration = 600;
  App->ProjectLength = 600.0 * 48000;
}

// A steady tone brings the meters to levels that each new peak leaves as they are, so the ticks
// repaint nothing; then the blocks stop coming (the sound server killed or frozen: the callback
// runs no more) and the meters fall to silence within a moment, as when the tone stops.
TEST_F(LanesTest, MetersFallWhenBlocksStopComing) {
  BaseCtl* lane = Timeline();
  const Rect& meter = lane->meterRect;
  auto Lit = [&](int32_t x) {
    const uint32_t p = WinGuiTestPixel(MainWindowHandle, x, meter.effBottom - 1);
    const int32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF;
    return green > red + 40 || red > green + 40;
  };
  auto Tick = [] {
    WinGuiTestAdvanceTime(41);
    WinGuiTestPump();
  };
  struct Case {
    const char* name;
    float left, right;
  } cases[] = {{"a tone", 0.64f, 0.64f}, {"louder on the right", 0.3f, 0.9f}, {"clipping", 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App->PlayPosition = 4.8 * 48000;  // the transport stopped: the position stands
    App->PeakLeft = App->PeakRight = 0.0f;
    lane->meterLeft = lane->meterRight = 0.0f;
    PaintAll();
    Tick();
    // The callback raises the peaks to the tone's level before each tick, until a tick finds
    // nothing new to show (the peaks still there when it looks).
    bool steady = false;
    for (int32_t tick = 0; tick < 200 && !steady; ++tick) {
      App->PeakLeft = c.left, App->PeakRight = c.right;
      steady = !lane->MetersChanged();
      Tick();
    }
    ASSERT_TRUE(steady) << "the meters never stood still";
    ASSERT_TRUE(Lit(meter.effLeft + 5) && Lit(meter.effRight - 5)) << "the tone is not shown";

    // No block comes any more: within a second of ticks both bars are gone.
    bool silent = false;
    for (int32_t tick = 0; tick < 24 && !silent; ++tick) {
      Tick();
      silent = !Lit(meter.effLeft + 5) && !Lit(meter.effRight - 5);
    }
    EXPECT_TRUE(silent) << "the meters hold " << lane->meterLeft << " and " << lane->meterRight
                        << " with peaks " << App->PeakLeft << " and " << App->PeakRight << " waiting";
  }
  App->PeakLeft = App->PeakRight = 0.0f;
}
