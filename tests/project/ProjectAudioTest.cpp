// Opening and closing projects while the output stream runs through the JACK dummy server: no
// instance is closed while an audio block is inside it, and the stream keeps running.
#include <functional>

#include "ProjectFixture.h"
#include "StreamSupport.h"

class ProjectAudioTest : public ProjectTest {
 protected:
  void SetUp() override {
    needsAudioDevice = true;
    ProjectTest::SetUp();
    ASSERT_GT(App->DeviceCount, 0) << "no JACK server: run through scripts/test or set JACK_DEFAULT_SERVER";
  }
  void TearDown() override {
    DropStream();
    ProjectTest::TearDown();
  }
};

TEST_F(ProjectAudioTest, ClosingWaitsUntilTheCallbackHasLeftTheChain) {
  App->OpenAudio();
  ASSERT_TRUE(App->StreamOpen);
  const std::string path = dir + "Chain.snrl";
  WriteBytes(path, "snrl=1\nsrate=48000\ntrack_id=0\neff=FixtureStates\ntrack_id=1\neff=FixtureStates\n"
                   "track_id=2\neff=FixtureStates\ntrack_id=3\neff=FixtureStates");
  StatesWatch watch;
  App->Playing = true;
  for (int round = 0; round < 30; ++round) {
    App->Modified = false;
    App->OpenProjectFile(path.c_str());
    ASSERT_EQ(App->SlotCount, 4);
    for (int s = 0; s < 4; ++s) {
      AEffect* effect = App->Slots[s].effect;
      ASSERT_NE(effect, nullptr);
      effect->dispatcher(effect, effVendorSpecific, kStatesWatch, 0, &watch, 0.0f);
    }
    const int before = watch.blocks.load();
    ASSERT_TRUE(WaitFor([&] { return watch.blocks.load() >= before + 8; }, 3000)) << "the chain is not processed";
    // Close at a different point of the block each round.
    usleep(1000 * (round % 21));
  }
  ASSERT_TRUE(App->CloseProject(true, false));
  EXPECT_EQ(watch.closesInside.load(), 0);
  EXPECT_EQ(App->Stream ? PaV18_StreamActive(App->Stream) : 0, 1);
}

TEST_F(ProjectAudioTest, ProjectAtAnotherRateRestartsTheStreamAtThatRate) {
  App->OpenAudio();
  ASSERT_TRUE(App->StreamOpen);
  PaV18Stream* first = App->Stream;
  const std::string same = dir + "Same.snrl";
  const std::string other = dir + "Other.snrl";
  WriteBytes(same, "snrl=1\nsrate=48000\ntrack_id=0\neff=FixtureGain");
  WriteBytes(other, "snrl=1\nsrate=22050\ntrack_id=0\neff=FixtureGain");

  App->OpenProjectFile(same.c_str());
  EXPECT_EQ(App->Stream, first);  // same rate: the stream runs on
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);

  WinGuiTestClearBoxes();
  App->OpenProjectFile(other.c_str());
  EXPECT_EQ(SampleRate, 22050);
  EXPECT_EQ(BlockSize, 512);
  // The stream was closed and opened at the project's rate; the JACK server runs at 48000 only,
  // so that open is refused and says so.
  EXPECT_NE(App->Stream, first);
  const std::vector<std::string> boxes = WarningsNow();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "Audio error (open), check your sound driver!");

  App->OpenProjectFile(same.c_str());
  EXPECT_EQ(SampleRate, 48000);
  EXPECT_EQ(BlockSize, 1024);
  ASSERT_NE(App->Stream, nullptr);
  EXPECT_TRUE(App->StreamOpen);
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);
}
