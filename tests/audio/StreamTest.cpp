// The audio callback on a real PortAudio stream through JACK: what the stream played is recorded by a
// JACK client of the test's own and measured.
#include <math.h>
#include <pa_jack.h>

#include <algorithm>
#include <functional>

#include "APIwin.h"
#include "HostFixture.h"
#include "JackCapture.h"
#include "StreamSupport.h"

static const size_t kRate = 48000;
static const size_t kBlock = 1024;
static const float kSilent = 0.002f;

class StreamTest : public HostTest {
 protected:
  void SetUp() override {
    needsAudioDevice = true;
    HostTest::SetUp();
    ASSERT_GT(App->DeviceCount, 0) << "no JACK server: run through scripts/test or set JACK_DEFAULT_SERVER";
    ASSERT_EQ(SampleRate, 48000) << "the JACK dummy server must run at 48000 Hz";
    gen = AddByName("FixtureGen");   // 0.5 sine
    gain = AddByName("FixtureGain");  // x2
    rec = AddByName("FixtureRecorder");
    ASSERT_EQ(gen, 0);
    ASSERT_EQ(gain, 1);
    ASSERT_EQ(rec, 2);
    App->TargetGain = 0.25f;  // steady output: 0.5 x 2 x 0.25
    std::string error;
    ASSERT_TRUE(capture.Open(&error)) << error;
    Open();  // the instances were resumed when they were made: the chain is heard at once
  }
  void TearDown() override {
    KeepCaptureOnFailure(capture);
    DropStream();
    HostTest::TearDown();
  }
  void Open() { OpenStreamInto(capture); }
  // Records for `seconds` more and returns where the span began.
  size_t Record(double seconds) {
    const size_t from = capture.Frames();
    EXPECT_TRUE(capture.WaitFor(from, (size_t)(seconds * kRate)));
    return from;
  }
  float Peak(size_t begin, size_t end) { return capture.Peak(0, begin, end); }
  // The smallest window peak over [begin, end): a dip anywhere shows up here.
  float LowestWindow(size_t begin, size_t end, size_t window = 256) {
    float lowest = 1e9f;
    for (size_t at = begin; at + window <= end; at += window) lowest = std::min(lowest, Peak(at, at + window));
    return lowest;
  }
  // First sample index >= begin that starts a silent window of 64 frames.
  size_t FirstSilence(size_t begin, size_t end) {
    for (size_t at = begin; at + 64 <= end; ++at) {
      if (Peak(at, at + 64) < kSilent) return at;
    }
    return end;
  }
  size_t FirstSound(size_t begin, size_t end) {
    for (size_t at = begin; at < end; ++at) {
      if (fabsf(capture.Channel(0)[at]) > 0.01f) return at;
    }
    return end;
  }

  JackCapture capture;
  int gen = -1, gain = -1, rec = -1;
};

TEST_F(StreamTest, PlaysTheChainWhetherOrNotTheTransportRuns) {
  EXPECT_EQ(App->FadeWaitMs, 43);
  EXPECT_EQ(App->FadeInLength, 24000);
  const size_t start = Record(1.5);
  const size_t end = capture.Frames();
  EXPECT_NEAR(Peak(end - kRate / 2, end), 0.25f, 0.01f);
  // The fixture generator makes opposite channels.
  const std::vector<float>& left = capture.Channel(0);
  const std::vector<float>& right = capture.Channel(1);
  for (size_t i = end - 4800; i < end; ++i) ASSERT_NEAR(left[i], -right[i], 1e-6f) << i;
  EXPECT_EQ(App->PlayPosition, 0.0);  // stopped: the position stays
  (void)start;

  // Play moves the position in whole blocks at the stream's pace; Pause and Stop do not fade.
  App->Playing = true;
  const size_t playing = Record(1.0);
  const double moved = App->PlayPosition;
  EXPECT_NEAR(moved, 48000.0, 6000.0);
  EXPECT_EQ(fmod(moved, (double)kBlock), 0.0);
  App->Playing = false;  // Pause
  const double paused = App->PlayPosition;
  const size_t after_pause = Record(0.3);
  EXPECT_EQ(App->PlayPosition, paused);
  App->PlayPosition = 0;  // Stop
  Record(0.3);
  EXPECT_EQ(App->PlayPosition, 0.0);
  EXPECT_GT(LowestWindow(playing, capture.Frames()), 0.2f);
  (void)after_pause;
}

TEST_F(StreamTest, RequestsFadeOutOneBlockTakeEffectAndFadeInOverHalfASecond) {
  Record(1.2);
  App->Playing = true;
  RecorderLog* log = LogOf(App->Slots[rec].effect);
  struct Case {
    const char* what;
    std::function<void()> request;
    std::function<bool()> applied;
    float before, after;
  };
  const Case cases[] = {
      {"mute the gain track", [&] { App->RequestMute(gain, true); }, [&] { return App->Slots[gain].muted.load(); }, 0.25f, 0.125f},
      {"unmute it", [&] { App->RequestMute(gain, false); }, [&] { return !App->Slots[gain].muted; }, 0.125f, 0.25f},
      {"solo the generator", [&] { App->RequestSolo(gen, true); }, [&] { return App->AnySolo && App->Slots[gen].solo; }, 0.25f, 0.125f},
      {"unsolo it", [&] { App->RequestSolo(gen, false); }, [&] { return !App->AnySolo; }, 0.125f, 0.25f},
      {"seek", [&] { App->RequestSeek(240000.0); },
       [&] {
         const double beyond = App->PlayPosition - 240000.0;
         return beyond >= kBlock && beyond <= 4 * kBlock && fmod(beyond, (double)kBlock) == 0.0;
       },
       0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int rates = log->setRateCount;
    const size_t mark = capture.Frames();
    c.request();
    // The GUI's wait is long enough for the callback to have carried the request out.
    EXPECT_TRUE(c.applied());
    EXPECT_EQ(App->PendingMute, -1);
    EXPECT_EQ(App->PendingSolo, -1);
    EXPECT_EQ(App->PendingSeek, -1.0);
    EXPECT_EQ(log->setRateCount, rates + (strcmp(c.what, "seek") == 0 ? 1 : 0));
    ASSERT_TRUE(capture.WaitFor(mark, kRate * 3 / 2));
    const size_t end = capture.Frames();

    EXPECT_NEAR(Peak(mark > kBlock ? mark - kBlock : 0, mark), c.before, 0.01f);
    const size_t silence = FirstSilence(mark, end);
    ASSERT_LT(silence, end);
    // One fade-out block: the sound falls from its level to silence within one block.
    size_t loud = silence;
    while (loud > mark && fabsf(capture.Channel(0)[loud]) < c.before * 0.5f) --loud;
    EXPECT_GT(loud, mark);
    EXPECT_LE(silence - loud, kBlock);
    // The fade-in follows at once (a seek after the GUI's restart of the instances) and rises in
    // a straight line over half a second: about half its level a quarter second in.
    const size_t sound = FirstSound(silence, end);
    EXPECT_LE(sound - silence, 4 * kBlock);
    const float half = Peak(silence + kRate / 4 - 55, silence + kRate / 4 + 55);
    EXPECT_GT(half, 0.35f * c.after);
    EXPECT_LT(half, 0.55f * c.after);
    EXPECT_NEAR(Peak(end - kRate / 4, end), c.after, 0.01f);
  }
}

// Blocks slower than the GUI's fade wait (the recorder sleeps 50 ms in each, the wait is 43 ms):
// the plug-ins have been restarted for a seek, with the chain held, when RequestSeek returns.
TEST_F(StreamTest, ASeekHasResetThePluginsWhenItReturnsEvenWithASlowChain) {
  AEffect* recorder = App->Slots[rec].effect;
  RecorderLog* log = LogOf(recorder);
  ASSERT_EQ(recorder->dispatcher(recorder, effVendorSpecific, kRecorderSetSlow, 50, nullptr, 0.0f), 1);
  ASSERT_LT(App->FadeWaitMs, 50);
  for (double position : {96000.0, 48000.0}) {
    SCOPED_TRACE(position);
    const int rates = log->setRateCount;
    App->RequestSeek(position);
    EXPECT_EQ(log->setRateCount, rates + 1) << "the reset was still to come when the seek returned";
    const int count = log->count;
    char name[64];
    recorder->dispatcher(recorder, effGetEffectName, 0, 0, name, 0.0f);  // the GUI thread's next call
    ASSERT_GE(count, 1);
    EXPECT_EQ(log->opcodes[count - 1], effMainsChanged);  // the restart's last request, resume
  }
  recorder->dispatcher(recorder, effVendorSpecific, kRecorderSetSlow, 0, nullptr, 0.0f);
}

TEST_F(StreamTest, TheEndOfTheProjectLoopsOrRewinds) {
  Record(1.2);  // past the fade-in after opening
  App->ProjectLength = 48000.0;
  App->Looping = true;
  App->Playing = true;
  const size_t looping = Record(2.5);
  EXPECT_TRUE(App->Playing);
  EXPECT_LE(App->PlayPosition, 48000.0 + kBlock);
  EXPECT_GT(LowestWindow(looping, capture.Frames()), 0.2f);  // a loop does not fade

  App->Looping = false;
  App->TransportEndedNotice.store(false);
  const size_t rewinding = Record(1.5);
  EXPECT_FALSE(App->Playing);
  EXPECT_EQ(App->PlayPosition, 0.0);
  EXPECT_TRUE(App->TransportEndedNotice.load());
  EXPECT_GT(LowestWindow(rewinding, capture.Frames()), 0.2f);  // stopped, still heard
}

TEST_F(StreamTest, RestartFadesOutCountsDownAndStopsTheStreamWhichOpensAgain) {
  Record(1.2);
  RecorderLog* log = LogOf(App->Slots[rec].effect);
  const int rates = log->setRateCount;
  App->MinBuffers = PaV18_GetMinNumBuffers(BlockSize, SampleRate);
  EXPECT_GE(App->MinBuffers, 2);
  App->Playing = true;
  App->PlayPosition = 5000;
  const size_t mark = capture.Frames();
  App->AudioRestart = true;
  for (int i = 0; i < 300 && PaV18_StreamActive(App->Stream) == 1; ++i) usleep(10000);
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 0);
  EXPECT_FALSE(App->Playing);
  EXPECT_EQ(App->PlayPosition, 0.0);
  EXPECT_EQ(App->StopCountdown, 0);
  EXPECT_EQ(log->setRateCount, rates);  // the callback makes no plug-in call for it
  ASSERT_TRUE(capture.WaitFor(mark, kRate / 2));
  const size_t silence = FirstSilence(mark, capture.Frames());
  EXPECT_LE(silence - mark, 4 * kBlock);
  EXPECT_LT(Peak(silence, capture.Frames()), kSilent);  // nothing after the fade-out block

  Open();  // the Settings dialog's close
  EXPECT_FALSE(App->AudioRestart);
  // The new stream resumes every instance: heard again with the transport stopped.
  EXPECT_TRUE(App->Slots[rec].resumed);
  Record(1.2);
  EXPECT_NEAR(Peak(capture.Frames() - kRate / 4, capture.Frames()), 0.25f, 0.01f);
}

TEST_F(StreamTest, TracksComeAndGoWhileTheStreamPlays) {
  // Closing waits until the callback has left the chain, so no instance is used after it is closed
  // or its module unloaded (the sanitizers would see it). A track is resumed as it is made.
  App->Playing = true;
  Record(0.8);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    CloseTrack(gain);
    Record(0.03);
    ASSERT_EQ(AddByName("FixtureGain"), gain);
    Record(0.03);
  }
  Record(1.0);
  EXPECT_NEAR(Peak(capture.Frames() - kRate / 4, capture.Frames()), 0.25f, 0.01f);
}

// A rate chosen on the Settings page while the stream plays: the running callback goes on reading
// the rate (the generator asks for the time in every block) while the page writes it; the old
// stream fades out and stops itself, and the stream opened again at the server's rate plays the
// chain with the instances reset to that rate.
TEST_F(StreamTest, ARateChosenOnTheSettingsPageRestartsThePlayingStream) {
  const int kRateList = 1;  // the page's rate list
  snprintf(App->RateTexts[0], kRateTextSize, "44100");
  snprintf(App->RateTexts[1], kRateTextSize, "48000");
  App->RateCount = 2;
  App->RateIndex = 1;
  App->Playing = true;
  Record(0.3);
  RecorderLog* log = LogOf(App->Slots[rec].effect);
  const int rates = log->setRateCount;
  App->OnDialogCommand(kPageSettings, kRateList, "", 0);
  EXPECT_EQ(SampleRate, 44100);
  EXPECT_EQ(BlockSize, 1024);
  EXPECT_EQ(App->ProjectLength, 44100.0 * Duration);
  EXPECT_TRUE(App->AudioRestart);
  EXPECT_FALSE(App->Slots[rec].resumed) << "the restart suspends the instances";
  EXPECT_TRUE(WaitFor([] { return PaV18_StreamActive(App->Stream) == 0; }, 5000)) << "the old stream did not stop";
  EXPECT_FALSE(App->Playing);
  EXPECT_EQ(log->setRateCount, rates) << "no instance hears of the rate before it is resumed";

  // Back to the server's rate, and the page's close opens the stream at it, which resumes every
  // instance with that rate.
  App->OnDialogCommand(kPageSettings, kRateList, "", 1);
  EXPECT_EQ(SampleRate, 48000);
  Open();
  EXPECT_FALSE(App->AudioRestart);
  EXPECT_TRUE(App->Slots[rec].resumed);
  EXPECT_EQ(log->setRateCount, rates + 1);
  ASSERT_LT(log->count, 64) << "the log is full: its last rate is not the newest";
  int lastRate = -1;
  for (int i = 0; i < log->count; ++i) {
    if (log->opcodes[i] == effSetSampleRate) lastRate = i;
  }
  ASSERT_GE(lastRate, 0);
  EXPECT_EQ(log->opts[lastRate], 48000.0f);
  Record(1.2);
  EXPECT_NEAR(Peak(capture.Frames() - kRate / 4, capture.Frames()), 0.25f, 0.01f);
  SampleRate = 48000;
  BlockSize = 1024;
}
