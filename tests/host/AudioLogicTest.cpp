// The audio callback's logic driven block by block (no device), and the GUI side of the requests.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "HostFixture.h"

class AudioLogicTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    gen = AddByName("FixtureGen");
    rec = AddByName("FixtureRecorder");
    ASSERT_EQ(gen, 0);
    ASSERT_EQ(rec, 1);
    App->TargetGain = 0.25f;
    App->FadeInLength = 24000;
    App->FadeInCounter = 24000;  // no fade-in unless a test asks for one
    CurrentGain = 0.25f;
  }
  // One block of n frames; the interleaved output.
  std::vector<float> Block(int n, int* result = nullptr) {
    std::vector<float> out(2 * n, 99.0f);
    int r = AudioCallback(nullptr, out.data(), n, 0, nullptr);
    if (result) *result = r;
    return out;
  }
  static float Peak(const std::vector<float>& out) {
    float peak = 0;
    for (float v : out) peak = std::max(peak, fabsf(v));
    return peak;
  }
  int gen = -1, rec = -1;
};

TEST_F(AudioLogicTest, SteadyOutputIsTheChainTimesTheGain) {
  std::vector<float> out = Block(1024);
  // Generator 0.5 sine, pass-through, gain 0.25; right is the negated left.
  EXPECT_NEAR(Peak(out), 0.125f, 0.002f);
  for (int i = 0; i < 1024; ++i) EXPECT_FLOAT_EQ(out[2 * i], -out[2 * i + 1]);
  EXPECT_NEAR(App->PeakLeft, 0.125f, 0.002f);
  EXPECT_FALSE(App->ChainBusy.load());
  EXPECT_EQ(App->ChainPasses.load(), 1u);
}

// The peak of the left channel over one period of the generator's 440 Hz tone around `at`.
static float LevelAt(const std::vector<float>& out, int at) {
  float peak = 0;
  for (int i = std::max(0, at - 55); i < at + 55 && 2 * i < (int)out.size(); ++i) {
    peak = std::max(peak, fabsf(out[2 * i]));
  }
  return peak;
}

TEST_F(AudioLogicTest, EachRequestFadesOutOneBlockThenTakesEffectAndFadesIn) {
  struct Case {
    const char* what;
    std::function<void()> request;
    std::function<bool()> applied;
    bool holds;      // silent after its fade-out until the GUI starts the fade-in (FadeInAfterHold)
    float peakAfter;  // once the fade-in is over
  };
  const Case cases[] = {
      {"mute generator", [&] { App->PendingMute = kMaxTracks + gen; }, [&] { return App->Slots[gen].muted.load(); }, false, 0.0f},
      {"unmute generator", [&] { App->PendingMute = gen; }, [&] { return !App->Slots[gen].muted; }, false, 0.125f},
      {"solo recorder", [&] { App->PendingSolo = kMaxTracks + rec; }, [&] { return App->AnySolo && App->Slots[rec].solo; }, false, 0.0f},
      {"solo generator", [&] { App->PendingSolo = kMaxTracks + gen; }, [&] { return App->Slots[gen].solo.load(); }, false, 0.125f},
      {"unsolo recorder", [&] { App->PendingSolo = rec; }, [&] { return App->AnySolo && !App->Slots[rec].solo; }, false, 0.125f},
      {"unsolo generator", [&] { App->PendingSolo = gen; }, [&] { return !App->AnySolo; }, false, 0.125f},
      {"seek", [&] { App->PendingSeek = 96000.0; }, [&] { return App->PlayPosition == 96000.0; }, true, 0.125f},
      {"hold (Play, the export's start)", [&] { App->PendingHold = 0; }, [&] { return App->FadeOutHeld.load(); }, true, 0.125f},
  };
  RecorderLog* log = LogOf(App->Slots[rec].effect);
  float level = 0.125f;  // before the first request
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.request();
    std::vector<float> fade = Block(1024);
    // A straight line from the level to 0 at the block's last frame (within the fall across one
    // period of the tone); the gain itself is not faded.
    for (int quarter = 1; quarter <= 3; ++quarter) {
      const float expected = level * (float)(4 - quarter) / 4.0f;
      EXPECT_NEAR(LevelAt(fade, quarter * 256), expected, level * 0.06f + 0.001f) << quarter << "/4";
    }
    EXPECT_EQ(fade[2 * 1023], 0.0f);
    EXPECT_EQ(CurrentGain, 0.25f);
    EXPECT_TRUE(c.applied());
    EXPECT_EQ(App->PendingMute, -1);
    EXPECT_EQ(App->PendingSolo, -1);
    EXPECT_EQ(App->PendingSeek, -1.0);
    EXPECT_EQ(App->PendingHold, -1);
    EXPECT_EQ(App->FadeOutHeld, c.holds);
    if (c.holds) {
      // Silent, with the chain running, however long the GUI takes to restart the instances.
      const int calls = log->processCalls;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Peak(Block(1024)), 0.0f);
      EXPECT_EQ(log->processCalls, calls + 3);
      App->FadeInAfterHold();
      EXPECT_FALSE(App->FadeOutHeld);
    }
    EXPECT_EQ(App->FadeInCounter, 0);
    // The fade-in: a straight line from 0 (its first frame) to the level over 24000 frames.
    std::vector<float> in;
    for (int i = 0; i < 25; ++i) {
      const std::vector<float> block = Block(1024);
      in.insert(in.end(), block.begin(), block.end());
    }
    EXPECT_EQ(in[0], 0.0f);
    for (int quarter = 1; quarter <= 3; ++quarter) {
      EXPECT_NEAR(LevelAt(in, quarter * 6000), c.peakAfter * (float)quarter / 4.0f, 0.002f) << quarter << "/4";
    }
    EXPECT_EQ(App->FadeInCounter, 24000);
    EXPECT_NEAR(Peak(Block(1024)), c.peakAfter, 0.002f);
    level = c.peakAfter;
  }
}

// A fade-out that meets a fade-in half done starts from where the sound stands, not from full.
TEST_F(AudioLogicTest, AFadeOutStartsWhereTheFadeInStands) {
  App->FadeInCounter = 12000;
  App->PendingMute = kMaxTracks + gen;
  std::vector<float> fade = Block(1024);
  EXPECT_NEAR(LevelAt(fade, 55), 0.0625f, 0.004f);
  EXPECT_NEAR(LevelAt(fade, 512), 0.03125f, 0.004f);
  EXPECT_EQ(fade[2 * 1023], 0.0f);
}

TEST_F(AudioLogicTest, TheTransportMovesThePositionAndTheEndLoopsOrRewinds) {
  struct Case {
    bool playing, looping;
    double start, length;
    double after;  // position after one block of 1024
    bool stillPlaying, noticed;
  };
  const Case cases[] = {
      {false, false, 500.0, 48000.0, 500.0, false, false},       // stopped: the chain runs, position stays
      {true, false, 500.0, 48000.0, 1524.0, true, false},
      {true, true, 48500.0, 48000.0, 1524.0, true, false},        // beyond the end: wrapped, then advanced
      {true, false, 48500.0, 48000.0, 0.0, false, true},          // rewound and stopped
      {false, true, 48500.0, 48000.0, 500.0, false, false},       // stopped beyond the end: wrapped
      {false, false, 48500.0, 48000.0, 0.0, false, true},
      {true, false, 48000.0, 48000.0, 49024.0, true, false},      // at the end exactly: not yet past it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.playing << c.looping << " " << c.start);
    App->TransportEndedNotice.store(false);
    App->Playing = c.playing;
    App->Looping = c.looping;
    App->PlayPosition = c.start;
    App->ProjectLength = c.length;
    std::vector<float> out = Block(1024);
    EXPECT_EQ(App->PlayPosition, c.after);
    EXPECT_EQ(App->Playing, c.stillPlaying);
    EXPECT_EQ(App->TransportEndedNotice.load(), c.noticed);
    EXPECT_GT(Peak(out), 0.1f);  // heard in every case
  }
}

TEST_F(AudioLogicTest, AHoldKeepsTheChainOutUntilLetGoAndNests) {
  RecorderLog* log = LogOf(App->Slots[rec].effect);
  const int processed = log->processCalls;
  {
    ChainHold outer(App);
    {
      ChainHold inner(App);
      EXPECT_EQ(App->ChainHolds.load(), 2);
    }
    EXPECT_EQ(Peak(Block(1024)), 0.0f);
    EXPECT_EQ(log->processCalls, processed);  // no instance is entered while held
  }
  EXPECT_EQ(App->ChainHolds.load(), 0);
  Block(1024);
  EXPECT_GT(log->processCalls, processed);
}

TEST_F(AudioLogicTest, RestartFadesCountsDownAndEndsTheStreamWithoutCallingThePlugins) {
  RecorderLog* log = LogOf(App->Slots[rec].effect);
  const int rates_before = log->setRateCount;
  App->MinBuffers = 2;
  App->Playing = true;
  App->PlayPosition = 5000;
  App->AudioRestart = true;
  int result = -1;
  std::vector<float> fade = Block(1024, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fade[2 * 1023], 0.0f);
  EXPECT_EQ(log->setRateCount, rates_before);  // the GUI thread suspends them (RequestRestart)
  EXPECT_EQ(App->StopCountdown, 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<float> silent = Block(1024, &result);
    EXPECT_EQ(Peak(silent), 0.0f);
    EXPECT_EQ(result, i == 2 ? 1 : 0);  // the last silent block ends the stream through the return value
  }
  EXPECT_EQ(App->StopCountdown, 0);
  EXPECT_FALSE(App->Playing);
  EXPECT_EQ(App->PlayPosition, 0.0);
  EXPECT_TRUE(App->TransportEndedNotice.load());
  EXPECT_TRUE(App->AudioRestart);  // stays set until the stream opens again
}

TEST_F(AudioLogicTest, NoInstanceGetsMoreFramesThanAnnounced) {
  RecorderLog* log = LogOf(App->Slots[rec].effect);
  App->AnnouncedBlock[rec] = 512;
  const int calls = log->processCalls;
  std::vector<float> out = Block(1536);
  EXPECT_EQ(log->maxFrames, 512);
  EXPECT_EQ(log->processCalls, calls + 3);
  // Split processing still gives the continuous signal.
  EXPECT_NEAR(Peak(out), 0.125f, 0.002f);
}

// A single-precision module that walks its buffers by moving the host's pointers, as a careless
// plug-in may: every call must still get the host's buffers, so nothing is read or written
// outside them and the signal stays whole.
namespace {
float* gWalkerFirstIn = nullptr;
float* gWalkerFirstOut = nullptr;
int gWalkerMovedCalls = 0;
void WalkerProcess(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
  if (!gWalkerFirstIn) {
    gWalkerFirstIn = inputs[0];
    gWalkerFirstOut = outputs[0];
  }
  if (inputs[0] != gWalkerFirstIn || outputs[0] != gWalkerFirstOut) gWalkerMovedCalls += 1;
  for (VstInt32 i = 0; i < frames; ++i) {
    *outputs[0]++ = *inputs[0]++;
    *outputs[1]++ = *inputs[1]++;
  }
}
}  // namespace

TEST_F(AudioLogicTest, AModuleThatMovesItsBufferPointersGetsTheHostsBuffersAgain) {
  AEffect walker;
  memset(&walker, 0, sizeof(walker));
  walker.numInputs = walker.numOutputs = 2;
  walker.processReplacing = WalkerProcess;
  AEffect* recorder = App->Slots[rec].effect;  // the walker takes the recorder's place in the chain
  const bool recorderCanDouble = App->Slots[rec].canDouble;
  App->Slots[rec].canDouble = false;
  App->AnnouncedBlock[rec] = 512;
  App->Slots[rec].effect = &walker;
  gWalkerFirstIn = gWalkerFirstOut = nullptr;
  gWalkerMovedCalls = 0;
  for (int block = 0; block < 3; ++block) {
    SCOPED_TRACE(block);
    std::vector<float> out = Block(1024);
    EXPECT_NEAR(Peak(out), 0.125f, 0.002f);
  }
  EXPECT_EQ(gWalkerMovedCalls, 0);
  App->Slots[rec].effect = recorder;
  App->Slots[rec].canDouble = recorderCanDouble;
}

// A stereo module that writes only its left output (a constant 0.5), in either precision.
namespace {
template <typename Sample>
void LeftOnlyProcess(AEffect*, Sample**, Sample** outputs, VstInt32 frames) {
  for (VstInt32 i = 0; i < frames; ++i) outputs[0][i] = static_cast<Sample>(0.5);
}
}  // namespace

// Third in the chain, behind the generator (a 0.5 sine on both sides) and the recorder (a
// pass-through), the left-only module must leave its right output silent: the buffer it writes
// into held the generator's output, and in single precision the conversion buffer held the
// recorder's.
TEST_F(AudioLogicTest, AnOutputAModuleLeavesUnwrittenIsSilent) {
  const int third = AddByName("FixtureGain");
  ASSERT_EQ(third, 2);
  AEffect leftOnly;
  memset(&leftOnly, 0, sizeof(leftOnly));
  leftOnly.numInputs = leftOnly.numOutputs = 2;
  leftOnly.processReplacing = LeftOnlyProcess<float>;
  leftOnly.processDoubleReplacing = LeftOnlyProcess<double>;
  AEffect* gain = App->Slots[third].effect;
  App->Slots[third].effect = &leftOnly;
  const bool recorderCanDouble = App->Slots[rec].canDouble;
  for (bool canDouble : {true, false}) {
    SCOPED_TRACE(canDouble ? "double precision" : "single precision");
    App->Slots[rec].canDouble = canDouble;
    App->Slots[third].canDouble = canDouble;
    for (int block = 0; block < 2; ++block) {
      std::vector<float> out = Block(1024);
      for (int i = 0; i < 1024; ++i) {
        ASSERT_FLOAT_EQ(out[2 * i], 0.125f) << "frame " << i;  // 0.5 x gain 0.25
        ASSERT_EQ(out[2 * i + 1], 0.0f) << "frame " << i;
      }
    }
  }
  App->Slots[rec].canDouble = recorderCanDouble;
  App->Slots[third].effect = gain;
}

TEST_F(AudioLogicTest, NonFiniteSamplesBecomeSilenceAndLoadingSilencesTheBlock) {
  AEffect* effect = App->Slots[rec].effect;
  effect->dispatcher(effect, effVendorSpecific, kRecorderSetNaN, 1, nullptr, 0);
  std::vector<float> out = Block(1024);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(App->PeakLeft, 0.0f);
  effect->dispatcher(effect, effVendorSpecific, kRecorderSetNaN, 0, nullptr, 0);
  App->TargetGain = NAN;  // a broken volume envelope: the gain ramps down to silence
  out = Block(1024);
  for (float v : out) ASSERT_TRUE(isfinite(v));
  EXPECT_NEAR(CurrentGain, 0.0f, 1e-6f);
  App->TargetGain = 0.25f;
  App->Loading = true;
  out = Block(1024);
  EXPECT_EQ(Peak(out), 0.0f);
  EXPECT_EQ(CurrentGain, 0.0f);
  App->Loading = false;
}

TEST_F(AudioLogicTest, RequestsWithoutAStreamAreAppliedAtOnce) {
  ASSERT_FALSE(App->StreamRunning());
  App->RequestMute(gen, true);
  EXPECT_TRUE(App->Slots[gen].muted);
  EXPECT_EQ(App->PendingMute, -1);
  App->RequestMute(gen, false);
  EXPECT_FALSE(App->Slots[gen].muted);
  App->RequestSolo(rec, true);
  EXPECT_TRUE(App->AnySolo);
  EXPECT_TRUE(App->Slots[rec].solo);
  App->RequestSolo(rec, false);
  EXPECT_FALSE(App->AnySolo);
  EXPECT_EQ(App->PendingSolo, -1);
  RecorderLog* log = LogOf(App->Slots[rec].effect);
  const int rates = log->setRateCount;
  App->RequestSeek(4800.0);
  EXPECT_EQ(App->PlayPosition, 4800.0);
  EXPECT_EQ(App->PendingSeek, -1.0);
  EXPECT_EQ(log->setRateCount, rates + 1);
}

TEST_F(AudioLogicTest, SampleRateListFromARangeOrAList) {
  struct Case {
    const char* what;
    int numRates;
    std::vector<double> rates;
    int32_t rateBefore;
    std::vector<std::string> texts;
    int32_t index;
    int32_t rateAfter;
  };
  const Case cases[] = {
      {"list", 6, {11025, 22050, 44100, 8000, 32000, 48000}, 44100, {"8000", "11025", "22050", "32000", "44100", "48000"}, 4, 44100},
      {"list, nearest rate", 3, {96000, 44100.4, 22050}, 48000, {"22050", "44100", "96000"}, 1, 44100},
      {"list, too large left out", 2, {2000000, 48000}, 192000, {"48000"}, 0, 48000},
      {"empty list", 0, {}, 48000, {}, 0, 48000},
      {"range", -1, {22050, 96000}, 48000, {"22050", "32000", "44100", "48000", "64000", "88200", "96000"}, 3, 48000},
      {"range below the rate", -1, {8000, 44100}, 96000, {"8000", "11025", "22050", "32000", "44100"}, 0, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaV18DeviceInfo device;
    memset(&device, 0, sizeof(device));
    device.numSampleRates = c.numRates;
    for (size_t k = 0; k < c.rates.size(); ++k) device.sampleRates[k] = c.rates[k];
    App->RateCount = 0;
    App->RateIndex = 0;
    for (auto& text : App->RateTexts) text[0] = 0;
    SampleRate = c.rateBefore;
    App->BuildSampleRateList(&device);
    std::vector<std::string> texts(App->RateTexts, App->RateTexts + App->RateCount);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(App->RateIndex, c.index);
    EXPECT_EQ(SampleRate, c.rateAfter);
  }
  SampleRate = 48000;
}

TEST(BlockSizeTest, FollowsTheSampleRate) {
  const int32_t cases[][2] = {{8000, 512},    {22050, 512},   {31999, 512},    {32000, 1024},  {48000, 1024},
                              {88199, 1024},  {88200, 2048},  {96000, 2048},   {176399, 2048}, {176400, 3072},
                              {192000, 3072}};
  for (const auto& c : cases) EXPECT_EQ(BlockSizeForRate(c[0]), c[1]) << c[0];
}

// A module with one output (a mono generator) is heard in both ears: the chain gives its output
// to the second channel too, in both precisions and wherever it stands in the chain.
TEST_F(HostTest, AMonoModuleIsHeardOnBothSides) {
  struct Case {
    const char* what;
    std::vector<const char*> chain;
    bool canDouble;  // of the mono module
    float peak;      // of each side, at gain 0.25
  };
  const Case cases[] = {
      {"mono alone, double precision", {"FixtureMono"}, true, 0.125f},
      {"mono alone, single precision", {"FixtureMono"}, false, 0.125f},
      {"stereo effect after mono", {"FixtureMono", "FixtureGain"}, true, 0.25f},
      // The mono output lands in the set that still holds the stereo generator's right side.
      {"mono after a stereo generator", {"FixtureGen", "FixtureGain", "FixtureMono"}, false, 0.125f},
  };
  App->TargetGain = 0.25f;
  App->FadeInLength = 24000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> slots;
    for (const char* name : c.chain) {
      slots.push_back(AddByName(name));
      ASSERT_GE(slots.back(), 0);
      if (strcmp(name, "FixtureMono") == 0) App->Slots[slots.back()].canDouble = c.canDouble;
    }
    App->FadeInCounter = 24000;
    CurrentGain = 0.25f;
    std::vector<float> out(2 * 1024);
    for (int block = 0; block < 2; ++block) {
      ASSERT_EQ(AudioCallback(nullptr, out.data(), 1024, 0, nullptr), 0);
      float peak = 0;
      for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i << " of block " << block;
        peak = std::max(peak, fabsf(out[2 * i]));
      }
      EXPECT_NEAR(peak, c.peak, 0.002f);
    }
    for (int slot : slots) CloseTrack(slot);
  }
}
