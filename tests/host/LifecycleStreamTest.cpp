// The instances' life cycle with a real output stream through the JACK dummy server: every instance
// is resumed when it is made and stays resumed while stopped, so the chain is heard without Play;
// Play, a seek, an export and a stream restart restart the instances with the chain held, so no
// state-changing request ever meets a process call and nothing is processed while suspended.
#include <math.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "HostFixture.h"
#include "JackCapture.h"
#include "StreamSupport.h"
#include "fixtures/OrderWatch.h"

namespace {

const int kRate = 48000;
const float kSilent = 0.002f;

class LifecycleStreamTest : public HostTest {
 protected:
  void SetUp() override {
    needsAudioDevice = true;
    HostTest::SetUp();
    ASSERT_GT(App->DeviceCount, 0) << "no JACK server: run through scripts/test or set JACK_DEFAULT_SERVER";
    ASSERT_EQ(SampleRate, kRate) << "the JACK dummy server must run at 48000 Hz";
    App->TargetGain = 1.0f;
    std::string error;
    ASSERT_TRUE(capture.Open(&error)) << error;
    // The stream runs from here on, with the transport stopped, as after the program's start.
    OpenStreamInto(capture);
  }
  void TearDown() override {
    KeepCaptureOnFailure(capture);
    DropStream();
    HostTest::TearDown();
  }
  bool Processed(const OrderWatch& watch, int blocks) {
    const int from = watch.blocks.load();
    return WaitFor([&] { return watch.blocks.load() >= from + blocks; }, 5000);
  }
  // Records for `seconds` more and returns where the span began.
  size_t Record(double seconds) {
    const size_t from = capture.Frames();
    EXPECT_TRUE(capture.WaitFor(from, (size_t)(seconds * kRate)));
    return from;
  }
  float Peak(size_t begin, size_t end) { return capture.Peak(0, begin, end); }
  float LastPeak(double seconds) { return Peak(capture.Frames() - (size_t)(seconds * kRate), capture.Frames()); }
  // The smallest peak of the 256-frame windows over [begin, end): a fade or a gap shows up here.
  float LowestWindow(size_t begin, size_t end) {
    float lowest = 1e9f;
    for (size_t at = begin; at + 256 <= end; at += 256) lowest = std::min(lowest, Peak(at, at + 256));
    return lowest;
  }
  // The watch the order-checking instance in `slot` has reported into since its creation, so the
  // requests of its start are counted too; the test keeps it past the instance's close.
  OrderWatch* Watch(int slot) {
    OrderWatch* watch = nullptr;
    AEffect* effect = App->Slots[slot].effect;
    EXPECT_EQ(effect->dispatcher(effect, effVendorSpecific, kOrderWatch, 0, &watch, 0.0f), 1);
    watches.push_back(std::unique_ptr<OrderWatch>(watch));
    return watch;
  }

  JackCapture capture;
  std::vector<std::unique_ptr<OrderWatch>> watches;
};

TEST_F(LifecycleStreamTest, AGeneratorInsertedWhileStoppedIsHeardThroughPauseStopAndMute) {
  // Inserted into the running stream; the transport is never started in the first part.
  const int gen = AddByName("FixtureGen");  // 0.5 sine
  ASSERT_EQ(gen, 0);
  EXPECT_TRUE(App->Slots[gen].resumed);
  Record(1.2);  // past the stream's half-second fade-in
  EXPECT_NEAR(LastPeak(0.25), 0.5f, 0.01f);
  EXPECT_FALSE(App->Playing);
  EXPECT_EQ(App->PlayPosition, 0.0);

  // Play, then Pause and Stop: the tone goes on without a fade or a gap.
  App->ClickMenu(kCommandPlay);
  const size_t played = Record(1.0) + kRate * 3 / 4;  // Play's own fade-in is over by then
  App->ClickMenu(kCommandPause);
  EXPECT_FALSE(App->Playing);
  const double paused = App->PlayPosition;
  EXPECT_GT(paused, 0.0);
  Record(0.5);
  EXPECT_EQ(App->PlayPosition, paused);  // Pause keeps the position
  App->ClickMenu(kCommandPlay);
  Record(1.0);
  App->ClickMenu(kCommandStop);
  EXPECT_EQ(App->PlayPosition, 0.0);  // Stop rewinds
  const size_t stopped = Record(0.5);
  EXPECT_EQ(App->PlayPosition, 0.0);
  EXPECT_TRUE(App->Slots[gen].resumed);
  // Play's second fade-in lies in between; Pause and Stop each lie inside a span measured whole.
  EXPECT_GT(LowestWindow(played, played + kRate / 2), 0.45f) << "Pause faded or cut the tone";
  EXPECT_GT(LowestWindow(stopped - kRate / 4, capture.Frames()), 0.45f) << "Stop faded or cut the tone";

  // A mute while stopped fades out, and the unmute fades back in over half a second.
  size_t mark = capture.Frames();
  App->RequestMute(gen, true);
  EXPECT_TRUE(App->Slots[gen].muted);
  Record(0.5);
  EXPECT_LT(LastPeak(0.25), kSilent);
  mark = capture.Frames();
  App->RequestMute(gen, false);
  Record(1.2);
  size_t sound = mark;
  while (sound < capture.Frames() && fabsf(capture.Channel(0)[sound]) < 0.005f) ++sound;
  EXPECT_NEAR(Peak(sound + kRate / 4 - 55, sound + kRate / 4 + 55), 0.25f, 0.02f) << "the unmute did not fade in";
  EXPECT_NEAR(LastPeak(0.25), 0.5f, 0.01f);
  EXPECT_FALSE(App->Playing);
  CloseTrack(gen);
}

TEST_F(LifecycleStreamTest, NoRequestMeetsAProcessCallOverPlaySeekStopInsertsExportAndRestarts) {
  ASSERT_EQ(AddByName("FixtureGen"), 0);
  // Made while the stream runs and the transport is stopped: processed at once.
  const int slot = AddByName("FixtureOrder");
  ASSERT_EQ(slot, 1);
  OrderWatch* watch = Watch(slot);
  ASSERT_TRUE(Processed(*watch, 3));
  const std::string exportPath = dir + "render.wav";

  for (int cycle = 0; cycle < 12; ++cycle) {
    SCOPED_TRACE(cycle);
    // Each command at another point of the block (the waits end just after a block).
    usleep(1000 * (cycle * 7 % 21));
    App->ClickMenu(kCommandPlay);
    ASSERT_TRUE(Processed(*watch, 3));
    App->RequestSeek(kRate * (double)(cycle % 3));
    ASSERT_TRUE(Processed(*watch, 3));
    usleep(1000 * (cycle * 11 % 21));
    App->ClickMenu(cycle % 2 ? kCommandStop : kCommandPause);
    // Stopped: the chain runs on.
    ASSERT_TRUE(Processed(*watch, 3));

    // A track inserted while stopped joins the running chain, and is closed again.
    usleep(1000 * (cycle * 5 % 21));
    const int extra = AddByName("FixtureOrder");
    ASSERT_EQ(extra, 2);
    OrderWatch* extraWatch = Watch(extra);
    ASSERT_TRUE(Processed(*extraWatch, 2));
    CloseTrack(extra);

    if (cycle % 4 == 1) {
      // An export, then the Export page's close, which opens the stream again.
      App->RewindTransport();  // what the Export command does before its page opens
      App->ExportFormat = kExportWav;
      App->ProjectLength = kRate / 2;
      snprintf(App->ExportPath, kPathSize, "%s", exportPath.c_str());
      App->Render();
      ASSERT_EQ(access(exportPath.c_str(), F_OK), 0);
      OpenStreamInto(capture);
      ASSERT_TRUE(Processed(*watch, 3));
      EXPECT_TRUE(App->Slots[slot].resumed);
    }
    if (cycle % 4 == 3) {
      // A device or rate change on the Settings page, then the page's close.
      App->MinBuffers = PaV18_GetMinNumBuffers(BlockSize, SampleRate);
      App->RequestRestart();
      EXPECT_FALSE(App->Slots[slot].resumed);
      ASSERT_TRUE(WaitFor([] { return PaV18_StreamActive(App->Stream) == 0; }, 5000));
      OpenStreamInto(capture);
      ASSERT_TRUE(Processed(*watch, 3));
      EXPECT_TRUE(App->Slots[slot].resumed);
    }
  }
  CloseTrack(slot);
  for (size_t w = 0; w < watches.size(); ++w) {
    SCOPED_TRACE(w);
    const OrderWatch& each = *watches[w];
    EXPECT_EQ(each.callsInside.load(), 0) << "last opcode inside a process call: " << each.lastOpcodeInside.load();
    EXPECT_EQ(each.processDuringRequest.load(), 0);
    EXPECT_EQ(each.processSuspended.load(), 0);
    EXPECT_EQ(each.closes.load(), 1);
    EXPECT_EQ(each.closesResumed.load(), 0);
    EXPECT_GE(each.resumes.load(), 1);
    EXPECT_EQ(each.resumes.load(), each.suspends.load());
  }
  EXPECT_GE(watches[0]->resumes.load(), 12 + 3 + 3);  // Play, every export and every restart
}

}  // namespace
