// Envelope points, their order and values, and the automation tick that drives parameters and the gain.
#include <math.h>

#include <algorithm>

#include "ProjectFixture.h"

class AutomationTest : public ProjectTest {
 protected:
  // One tick of the window timer at a play position in seconds.
  void TickAt(double seconds) {
    App->PlayPosition = seconds * SampleRate;
    App->PositionSeconds = static_cast<float>(seconds);
    App->ApplyAutomation(false);
  }
};

TEST_F(AutomationTest, PointStoreFillsHolesAndRefusesTheThirtyFourthPoint) {
  EnvCtl* volume = Envelope(2);
  EXPECT_EQ(volume->pointCount, 4);
  int added = 0;
  while (volume->AddPoint(0.5f, 0.5f) > 0) ++added;
  EXPECT_EQ(added, 29);
  EXPECT_EQ(volume->pointCount, 33);
  EXPECT_EQ(volume->AddPoint(0.6f, 0.6f), -1);
  const std::vector<std::string> warnings = WarningsNow();
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Cannot add points!\nRich maximum numbers."), 2)  // one per refused add
      << warnings.size();
  volume->RemovePoint(10);
  EXPECT_EQ(volume->pointCount, 33);
  EXPECT_EQ(volume->AddPoint(0.7f, 0.1f), 33);
  EXPECT_TRUE(volume->points[10].used);
  EXPECT_EQ(volume->points[10].time, 0.7f);
  for (int slot = 32; slot >= 4; --slot) volume->RemovePoint(slot);
  EXPECT_EQ(volume->pointCount, 4);
  volume->RemovePoint(3);
  volume->RemovePoint(2);
  EXPECT_EQ(volume->pointCount, 2);
}

TEST_F(AutomationTest, OrderUsesPixelBucketsAndValuesInterpolate) {
  EnvCtl* e = Envelope(2);
  e->RemovePoint(3);
  e->RemovePoint(2);
  // Slots 2 and 3 share one bucket of 1290 (a vertical step at 0.5); slot 4 lands in the same
  // bucket too and is left out of the order.
  e->AddPoint(0.5002f, 1.0f);   // slot 2, later time but lower slot
  e->AddPoint(0.5f, 0.2f);      // slot 3
  e->AddPoint(0.5001f, 0.9f);   // slot 4
  e->points[1].value = 0.6f;
  e->RebuildPointOrder();
  const int expected_order[] = {0, 2, 4, 1, -1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e->order[i], expected_order[i]) << i;

  struct Probe {
    float d;
    bool has;
    float value;
  };
  const Probe probes[] = {
      {0.0f, true, 0.0f},
      {0.25f, true, 0.25f / 0.5002f},
      {0.5002f, true, 1.0f},   // the segment that ends at the step's lower slot
      {0.6f, true, 0.9f + (0.6f - 0.9f) * (0.6f - 0.5001f) / (1.0f - 0.5001f)},
      {1.0f, true, 0.6f},
      {1.5f, false, 0.0f},
      {-0.1f, false, 0.0f},
      {NAN, false, 0.0f},
  };
  for (const Probe& p : probes) {
    float v = -1.0f;
    EXPECT_EQ(e->ValueAt(p.d, &v), p.has) << p.d;
    if (p.has) {
      EXPECT_NEAR(v, p.value, 1e-6f) << p.d;
    }
  }
}

TEST_F(AutomationTest, TimerDrivesParametersStepsAndTheMasterGain) {
  const int slot = AddTrack("FixtureStates");
  ASSERT_GE(slot, 0);
  AEffect* effect = App->Slots[slot].effect;
  effect->setParameter(effect, 0, 0.2f);
  App->AddEnvelopeLane(slot, 0);  // continuous
  App->AddEnvelopeLane(slot, 1);  // three steps
  EnvCtl* smooth = Envelope(LaneOf(slot, 0));
  EnvCtl* stepped = Envelope(LaneOf(slot, 1));
  EXPECT_STREQ(smooth->title, "T 1: Level");
  EXPECT_EQ(smooth->steps, 0);
  EXPECT_EQ(stepped->steps, 3);
  EXPECT_EQ(smooth->points[0].value, 0.2f);  // initial points at the current value
  smooth->points[1].value = 1.0f;             // 0.2 at 0 s rising to 1 at the end
  // A stepped lane's points sit on its grid: 0.3 -> 0.5, 0.2 -> 0.
  EXPECT_EQ(stepped->Quantize(0.3f), 0.5f);
  EXPECT_EQ(stepped->Quantize(0.2f), 0.0f);
  EXPECT_EQ(stepped->Quantize(0.8f), 1.0f);
  stepped->points[0].value = stepped->Quantize(0.2f);
  stepped->points[1].value = stepped->Quantize(0.8f);
  stepped->AddPoint(0.5f, stepped->Quantize(0.3f));
  stepped->AddPoint(0.5f, stepped->Quantize(0.8f));  // a step up at half time

  MasterVolume = 0.5f;
  struct Row {
    double seconds;
    float level, steps, gain;
  };
  const Row rows[] = {
      {0.0, 0.2f, 0.0f, 0.0f},
      {15.0, 0.22f, 0.025f, 0.0625f},  // half way up the fade-in; the stepped slope is sent unquantised
      {30.0, 0.24f, 0.05f, 0.25f},
      {300.0, 0.6f, 0.5f, 0.25f},  // the step's own time: end of the lower segment
      {301.0, 0.6f + 0.8f / 600.0f, 1.0f, 0.25f},
      {600.0, 1.0f, 1.0f, 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seconds);
    TickAt(r.seconds);
    EXPECT_NEAR(effect->getParameter(effect, 0), r.level, 1e-5f);
    EXPECT_NEAR(effect->getParameter(effect, 1), r.steps, 1e-6f);
    EXPECT_NEAR(App->TargetGain, r.gain, 1e-6f);
  }

  // Stopped transport: after the first tick the plug-in's own edit is left alone.
  TickAt(120.0);
  effect->setParameter(effect, 0, 0.9f);
  TickAt(120.0);
  EXPECT_EQ(effect->getParameter(effect, 0), 0.9f);
  // Export ticks take the position from PlayPosition.
  App->PlayPosition = 600.0 * SampleRate;
  App->ApplyAutomation(true);
  EXPECT_EQ(effect->getParameter(effect, 0), 1.0f);
  // Nothing while loading.
  App->Loading = true;
  TickAt(0.0);
  App->Loading = false;
  EXPECT_EQ(effect->getParameter(effect, 0), 1.0f);
}

TEST_F(AutomationTest, DuplicateEnvelopeIsRefusedWithItsName) {
  const int slot = AddTrack("FixtureStates");
  ASSERT_GE(slot, 0);
  App->AddEnvelopeLane(slot, 0);
  const int lanes = App->LaneCount;
  App->AddEnvelopeLane(slot, 0);
  EXPECT_EQ(App->LaneCount, lanes);
  EXPECT_STREQ(bar->text, "envelope for Level already created");
  App->RemoveLane(LaneOf(slot, 0));
  EXPECT_EQ(App->LaneCount, 3);
}
