// Without any audio server or card: the placeholder device, no rates, and the open error with its log line.
#include <stdlib.h>

#include "Helpers.h"
#include "HostFixture.h"

class NoDeviceTest : public HostTest {
 protected:
  void SetUp() override {
    // A server name nobody runs, and no start of one on demand.
    setenv("JACK_DEFAULT_SERVER", "sonorel-no-such-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    HostTest::SetUp();
  }
};

TEST_F(NoDeviceTest, ListsThePlaceholderAndReportsTheOpenError) {
  if (Pa_GetDeviceCount() > 0) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_EQ(App->DeviceCount, 0);
  ASSERT_NE(App->DeviceNames, nullptr);
  EXPECT_STREQ(App->DeviceNames[0], " - - - - - - - - - - - - ");
  EXPECT_EQ(App->RateCount, 0);
  EXPECT_STREQ(App->RateTexts[0], "");
  EXPECT_EQ(App->OutputDevice, -1);
  EXPECT_EQ(SampleRate, 48000);
  EXPECT_EQ(App->ProjectLength, 48000.0 * 600);

  App->OpenAudio();
  EXPECT_FALSE(App->StreamOpen);
  EXPECT_EQ(App->Stream, nullptr);
  std::vector<WinGuiBoxRecord> boxes = WinGuiTestBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Audio error (open), check your sound driver!");
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[0].type, (UINT)(MB_ICONWARNING | MB_OK));
  EXPECT_FALSE(boxes[0].from_worker);  // shown directly
  char expected[128];
  snprintf(expected, sizeof(expected), "[Footer:178:APP::OpenAudio] audio err: %d\r", (int)paInvalidDevice);
  EXPECT_EQ(ReadTextFile(dir + "exceptions.log"), std::string(expected) + "\n");

  // Requests still work without a stream: they are carried out at once.
  const int slot = AddByName("FixtureGain");
  App->RequestMute(slot, true);
  EXPECT_TRUE(App->Slots[slot].muted);
  App->RequestSeek(1000.0);
  EXPECT_EQ(App->PlayPosition, 1000.0);
}

TEST_F(NoDeviceTest, OpeningSetsTheFadeLengthAndTheGuiWaitFromTheRate) {
  if (Pa_GetDeviceCount() > 0) GTEST_SKIP() << "this machine has a sound card";
  struct Case {
    int32_t rate, block, waitMs, fadeIn;
  };
  const Case cases[] = {{48000, 1024, 43, 24000}, {44100, 1024, 47, 22050}, {11025, 512, 93, 5513}, {192000, 3072, 32, 96000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    SampleRate = c.rate;
    BlockSize = c.block;
    App->FadeInCounter = 99;
    App->FadeOutHeld = true;
    App->StopCountdown = 5;
    App->AudioRestart = true;
    CurrentGain = 0.5f;
    App->OpenAudio();  // fails without a device, after setting up the values
    EXPECT_EQ(App->FadeWaitMs, c.waitMs);
    EXPECT_EQ(App->FadeInLength, c.fadeIn);
    EXPECT_EQ(App->FadeInCounter, 0);
    EXPECT_FALSE(App->FadeOutHeld);
    EXPECT_EQ(App->StopCountdown, 0);
    EXPECT_FALSE(App->AudioRestart);
    EXPECT_EQ(CurrentGain, 0.0f);
  }
  SampleRate = 48000;
  BlockSize = 1024;
}
