// A stream that opens but does not start, on the test's JACK server: the start is made to fail by
// wrapping Pa_StartStream at link time in this test executable only (-Wl,--wrap). The user is told
// in the start's box, the error is logged, and the stream counts as ended by the program, so the
// main window's timer takes it for no lost server and the next open closes it and plays at once.
#include <atomic>
#include <chrono>

#include "Helpers.h"
#include "HostFixture.h"
#include "StreamSupport.h"

static std::atomic<bool> gFailStart{false};

extern "C" PaError __real_Pa_StartStream(PaStream* stream);
extern "C" PaError __wrap_Pa_StartStream(PaStream* stream) {
  if (gFailStart.load()) return paDeviceUnavailable;
  return __real_Pa_StartStream(stream);
}

class StartFailure : public HostTest {
 protected:
  void SetUp() override {
    needsAudioDevice = true;
    HostTest::SetUp();
    ASSERT_GT(App->DeviceCount, 0) << "no JACK server: run through scripts/test or set JACK_DEFAULT_SERVER";
    App->OutputDevice = PaV18_GetDefaultOutputDeviceID();
    ASSERT_GE(AddByName("FixtureGain"), 0);
    WinGuiTestClearBoxes();
  }
  void TearDown() override {
    gFailStart = false;
    DropStream();
    HostTest::TearDown();
  }
};

TEST_F(StartFailure, IsToldAndLoggedAndTheNextOpenPlaysWithoutAWaitOrLostServerWords) {
  gFailStart = true;
  App->OpenAudio();
  gFailStart = false;
  EXPECT_TRUE(App->StreamOpen);
  ASSERT_NE(App->Stream, nullptr);
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 0);
  std::vector<WinGuiBoxRecord> boxes = WinGuiTestBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Audio error (start), check your sound driver!");
  EXPECT_EQ(boxes[0].type, (UINT)(MB_ICONWARNING | MB_OK));
  char expected[128];
  snprintf(expected, sizeof(expected), "[Footer:%d:APP::OpenAudio] audio err: %d\r", kAudioLogLineStart,
           (int)paDeviceUnavailable);
  EXPECT_EQ(ReadTextFile(dir + "exceptions.log"), std::string(expected) + "\n");

  // The main window's timer ticks over the stream that never ran.
  for (int tick = 0; tick < 5; ++tick) App->ApplyAudioNotices();
  EXPECT_FALSE(App->ServerGone.load()) << "a stream that never started was taken for a lost server";

  // Its close (as the next open makes it) waits for no block, which would never come: less than
  // the two seconds given to a stalled stream. The next open then runs the chain.
  const std::chrono::steady_clock::time_point before = std::chrono::steady_clock::now();
  App->CloseAudio(nullptr);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 1.5);
  App->OpenAudio();
  EXPECT_TRUE(App->StreamOpen);
  ASSERT_NE(App->Stream, nullptr);
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);
  EXPECT_TRUE(WaitForBlocks(3, 3000)) << "the stream opened after the failed start does not run";
  EXPECT_FALSE(App->ServerGone.load());
  EXPECT_FALSE(App->PortAudioUnsafe.load()) << "the stream that never ran was left open";
  EXPECT_EQ(WinGuiTestBoxes().size(), 1u) << "the second open warned";
}
