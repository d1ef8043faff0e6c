// The time the callback's blocks are told where the transport wraps at the loop's end or stops at
// the project's end, fed straight to AudioCallback (no stream): what each process call hears from
// audioMasterGetTime, in the block that crosses the end and in the blocks after it.
#include <vector>

#include "HostFixture.h"
#include "fixtures/TransportProbe.h"

namespace {

class BlockTime : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(LinkModules(HOST_FIXTURE_DIR, {"FixtureTransportProbe"}));
    const int slot = AddByName("FixtureTransportProbe");
    ASSERT_GE(slot, 0);
    AEffect* probe = App->Slots[slot].effect;
    ASSERT_EQ(probe->dispatcher(probe, effVendorSpecific, kTransportProbeLog, 0, &log, 0), 1);
    SampleRate = 48000;
    App->ProjectLength = 48000.0;
    App->AudioRestart = false;
    App->StopCountdown = 0;
  }
  void TearDown() override {
    App->Playing = false;
    App->Looping = false;
    HostTest::TearDown();
  }
  TransportLog log;
};

// A 2000-frame block reaches the probe (announced block 1024) in two calls. The wrap and the stop
// are made at a block's start, once the position has passed the end: the block that crosses the
// end goes on counting past it, call by call, and the next block begins where the loop's start
// lies as far on (looping), or at 0 with the transport stopped (not looping), both its calls then
// told 0.
TEST_F(BlockTime, TheBlockThatCrossesTheEndAndTheBlocksAfterItAreToldWhereTheirCallsBegin) {
  struct Told {
    double first, second;  // samplePos of the block's two calls
    bool playing;
  };
  struct Case {
    const char* what;
    bool looping;
    Told blocks[3];
    double after;  // the position after the third block
  };
  const Case cases[] = {
      {"looping", true, {{47000, 48024, true}, {1000, 2024, true}, {3000, 4024, true}}, 5000},
      {"ending", false, {{47000, 48024, true}, {0, 0, false}, {0, 0, false}}, 0},
  };
  std::vector<float> out(2 * 2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App->Looping = c.looping;
    App->Playing = true;
    App->PlayPosition = 47000.0;
    App->TransportEndedNotice.store(false);
    for (int block = 0; block < 3; ++block) {
      SCOPED_TRACE(block);
      const int before = log.recorded.load();
      ASSERT_EQ(AudioCallback(nullptr, out.data(), 2000, 0, nullptr), 0);
      ASSERT_EQ(log.recorded.load(), before + 2);
      const TransportEntry& first = log.entries[before];
      const TransportEntry& second = log.entries[before + 1];
      const Told& told = c.blocks[block];
      EXPECT_EQ(first.frames, 1024);
      EXPECT_EQ(second.frames, 976);
      EXPECT_EQ(first.samplePos, told.first);
      EXPECT_EQ(second.samplePos, told.second);
      EXPECT_NEAR(second.ppqPos, told.second / 48000.0 * Tempo.load() / 60.0, 1e-12);
      EXPECT_EQ((first.flags & kVstTransportPlaying) != 0, told.playing);
      EXPECT_EQ((second.flags & kVstTransportPlaying) != 0, told.playing);
    }
    EXPECT_EQ(App->PlayPosition, c.after);
    EXPECT_EQ(App->Playing, c.looping);
    EXPECT_EQ(App->TransportEndedNotice.load(), !c.looping) << "the GUI hears of the stop";
  }
}

}  // namespace
