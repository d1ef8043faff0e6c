// The instances' life cycle with a real output stream through the JACK dummy server: Play resumes
// them and Stop suspends them with the chain held, so no state-changing request ever meets a
// process call, nothing is processed while suspended, and nothing is heard while stopped.
#include <unistd.h>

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
    ASSERT_EQ(AddByName("FixtureGen"), 0);  // 0.5 sine
    App->TargetGain = 1.0f;
    std::string error;
    ASSERT_TRUE(capture.Open(&error)) << error;
    OpenStreamInto(capture);
  }
  void TearDown() override {
    KeepCaptureOnFailure(capture);
    DropStream();
    HostTest::TearDown();
  }
  // Waits until the callback has run `passes` more blocks.
  bool Passes(uint32_t passes) {
    const uint32_t from = App->ChainPasses.load();
    return WaitFor([&] { return App->ChainPasses.load() >= from + passes; }, 5000);
  }
  bool Processed(const OrderWatch& watch, int blocks) {
    const int from = watch.blocks.load();
    return WaitFor([&] { return watch.blocks.load() >= from + blocks; }, 5000);
  }

  JackCapture capture;
};

TEST_F(LifecycleStreamTest, PlayStopSeekAndRestartNeverMeetAProcessCall) {
  // Made while the stream runs and the transport is stopped: suspended until Play.
  const int slot = AddByName("FixtureOrder");
  ASSERT_EQ(slot, 1);
  OrderWatch watch;
  AEffect* effect = App->Slots[slot].effect;
  ASSERT_EQ(effect->dispatcher(effect, effVendorSpecific, kOrderWatch, 0, &watch, 0.0f), 1);
  ASSERT_TRUE(Passes(4));

  for (int cycle = 0; cycle < 12; ++cycle) {
    SCOPED_TRACE(cycle);
    // Each command at another point of the block (the waits end just after a block).
    usleep(1000 * (cycle * 7 % 21));
    App->ClickMenu(kCommandPlay);
    ASSERT_TRUE(Processed(watch, 3));
    App->RequestSeek(kRate * (double)(cycle % 3));
    ASSERT_TRUE(Processed(watch, 3));
    usleep(1000 * (cycle * 11 % 21));
    App->ClickMenu(cycle % 2 ? kCommandStop : kCommandPause);
    // Stopped: the callback runs on, the instance is left out, and nothing is heard.
    const int stoppedAt = watch.blocks.load();
    const size_t heard = capture.Frames();
    ASSERT_TRUE(Passes(3));
    EXPECT_EQ(watch.blocks.load(), stoppedAt);
    ASSERT_TRUE(capture.WaitFor(heard, 2048));
    EXPECT_LT(capture.Peak(0, heard + 1024, capture.Frames()), kSilent);
    if (cycle % 4 == 3) {
      // A device change on the Settings page, then the page's close.
      App->MinBuffers = PaV18_GetMinNumBuffers(BlockSize, SampleRate);
      App->RequestRestart();
      ASSERT_TRUE(WaitFor([] { return PaV18_StreamActive(App->Stream) == 0; }, 5000));
      OpenStreamInto(capture);
      ASSERT_TRUE(Passes(3));
    }
  }
  EXPECT_EQ(watch.callsInside.load(), 0) << "last opcode inside a process call: " << watch.lastOpcodeInside.load();
  EXPECT_EQ(watch.processSuspended.load(), 0);
  EXPECT_GE(watch.resumes.load(), 12);
  EXPECT_EQ(watch.resumes.load(), watch.suspends.load());
  CloseTrack(slot);
}

}  // namespace
