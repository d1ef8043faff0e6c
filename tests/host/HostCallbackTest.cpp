// Host callback: fixed answers, strings, capabilities, time information, automation reports, watch table.
#include <string.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Helpers.h"
#include "HostFixture.h"

class HostCallbackTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    bar = new CountingBar();
    App->Lanes[1].used = true;
    App->Lanes[1].control = bar;
    App->LaneCount = 2;
  }
  size_t PostsAfter(std::function<void()> report) {
    report();
    std::lock_guard<std::mutex> lock(bar->mutex);
    return bar->texts.size();
  }
  CountingBar* bar = nullptr;
};

TEST_F(HostCallbackTest, AnswersTheFixedRequests) {
  const int slot = AddByName("FixtureGain");
  AEffect* effect = App->Slots[slot].effect;
  SampleRate = 44100;
  struct Case {
    VstInt32 opcode;
    VstIntPtr answer;
  };
  const Case cases[] = {
      {audioMasterVersion, 2400}, {audioMasterCurrentId, effect->uniqueID}, {audioMasterIdle, 0},
      {audioMasterGetSampleRate, 44100}, {audioMasterGetInputLatency, 0}, {audioMasterGetOutputLatency, 0},
      {audioMasterGetCurrentProcessLevel, 0}, {audioMasterGetAutomationState, 1}, {audioMasterGetVendorVersion, 2},
      {audioMasterGetLanguage, 1}, {audioMasterSizeWindow, 0}, {audioMasterBeginEdit, 0},
      {audioMasterProcessEvents, 0}, {audioMasterUpdateDisplay, 0}, {45, 0}, {1000, 0}, {-1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HostCallback(effect, c.opcode, 0, 0, nullptr, 0), c.answer) << c.opcode;
  EXPECT_EQ(HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 2400);  // before the instance exists
  EXPECT_EQ(HostCallback(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0), 0);
  SampleRate = 48000;

  char text[80];
  memset(text, 'x', sizeof(text));
  EXPECT_EQ(HostCallback(effect, audioMasterGetVendorString, 0, 0, text, 0), 0);
  EXPECT_STREQ(text, "Kestrova");
  EXPECT_EQ(HostCallback(effect, audioMasterGetProductString, 0, 0, text, 0), 0);
  EXPECT_STREQ(text, "Sonorel");
  EXPECT_TRUE(bar->texts.empty());
}

TEST_F(HostCallbackTest, CanDoComparesWholeTextsWithCase) {
  struct Case {
    const char* text;
    VstIntPtr answer;
  };
  const Case cases[] = {{"sendVstEvents", 1}, {"receiveVstEvents", 1}, {"sizeWindow", 1}, {"startStopProcess", 1},
                        {"SizeWindow", 0}, {"sizeWindow ", 0}, {"size", 0}, {"", 0}, {"receiveVstMidiEvent", 0}};
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(HostCallback(nullptr, audioMasterCanDo, 0, 0, &text[0], 0), c.answer) << c.text;
  }
  EXPECT_EQ(HostCallback(nullptr, audioMasterCanDo, 0, 0, nullptr, 0), 0);
}

static double MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
}

TEST_F(HostCallbackTest, TimeInformationReflectsTheTransportAndExport) {
  struct Case {
    bool playing, exporting;
    double position;
    int32_t rate, tempo;
    VstInt32 flags;
    double beats;  // quarter notes from the start
  };
  const Case cases[] = {
      {false, false, 0.0, 48000, 120, 0x2700, 0.0},
      {true, false, 48000.0, 48000, 120, 0x2702, 2.0},
      {false, true, 12345.0, 48000, 97, 0x2702, 12345.0 / 48000.0 * 97.0 / 60.0},
      {true, true, 44100.0 * 90, 44100, 60, 0x2702, 90.0},
      {false, false, 22050.0, 44100, 140, 0x2700, 70.0 / 60.0},  // paused: where the transport stands
  };
  VstTimeInfo* first = nullptr;
  double clock = MonotonicNanoseconds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beats);
    App->Playing = c.playing;
    App->Exporting = c.exporting;
    App->PlayPosition = c.position;
    SampleRate = c.rate;
    Tempo = c.tempo;
    VstTimeInfo* info = reinterpret_cast<VstTimeInfo*>(HostCallback(nullptr, audioMasterGetTime, 0, 0xFFFF, nullptr, 0));
    ASSERT_NE(info, nullptr);
    if (!first) first = info;
    EXPECT_EQ(info, first);  // always the same record
    EXPECT_EQ(info->flags, c.flags);
    EXPECT_EQ(info->samplePos, c.position);
    EXPECT_EQ(info->sampleRate, (double)c.rate);
    EXPECT_EQ(info->tempo, (double)c.tempo);
    EXPECT_NEAR(info->ppqPos, c.beats, 1e-12);
    // The monotonic clock, read at the request.
    EXPECT_GE(info->nanoSeconds, clock);
    clock = info->nanoSeconds;
    EXPECT_LE(clock, MonotonicNanoseconds());
    EXPECT_EQ(info->timeSigNumerator, 4);
    EXPECT_EQ(info->timeSigDenominator, 4);
  }
  App->Playing = App->Exporting = false;
  SampleRate = 48000;
  Tempo = 120;
}

// Plug-ins on two threads read the record while a third thread refills it as the position moves:
// no read may see the tempo cleared or a flag missing. The reads are whole-word loads, as a
// plug-in's aligned read of a field is.
TEST_F(HostCallbackTest, TimeInformationReadOnTwoThreadsWhileAnotherFillsItIsNeverHalfCleared) {
  const int kReads = 2000000;
  App->Playing = true;
  App->PlayPosition = 0.0;
  VstTimeInfo* info = reinterpret_cast<VstTimeInfo*>(HostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0));
  ASSERT_NE(info, nullptr);
  std::atomic<bool> filling{true};
  std::thread filler([&] {
    for (double position = 1024.0; filling.load(std::memory_order_relaxed); position += 1024.0) {
      App->PlayPosition = position;
      HostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0);
    }
  });
  auto read = [&](long* wrong) {
    for (int i = 0; i < kReads; ++i) {
      double tempo;
      VstInt32 flags;
      __atomic_load(&info->tempo, &tempo, __ATOMIC_RELAXED);
      __atomic_load(&info->flags, &flags, __ATOMIC_RELAXED);
      if (tempo != 120.0 || flags != 0x2702) *wrong += 1;
    }
  };
  long wrong[2] = {0, 0};
  std::thread first(read, &wrong[0]), second(read, &wrong[1]);
  first.join();
  second.join();
  filling = false;
  filler.join();
  EXPECT_EQ(wrong[0] + wrong[1], 0) << "reads of a half-cleared record";
  App->Playing = false;
}

TEST_F(HostCallbackTest, RepeatedAutomationReportsArePostedOnceAndEndEditAlways) {
  AEffect* a = App->Slots[AddByName("FixtureGain")].effect;
  AEffect* b = App->Slots[AddByName("FixtureGain")].effect;
  struct Step {
    AEffect* effect;
    VstInt32 opcode, index;
    float value;
    size_t posts;
  };
  const Step steps[] = {
      {a, audioMasterAutomate, 3, 0.5f, 1}, {a, audioMasterAutomate, 3, 0.5f, 1},  // repeat: not posted
      {b, audioMasterAutomate, 3, 0.5f, 1},                                       // other instance, same report
      {a, audioMasterAutomate, 4, 0.5f, 2}, {a, audioMasterAutomate, 3, 0.5f, 3},
      {a, audioMasterAutomate, 3, 0.25f, 4}, {a, audioMasterEndEdit, 0, 0.0f, 5},
      {a, audioMasterEndEdit, 0, 0.0f, 6}, {a, audioMasterBeginEdit, 0, 0.0f, 6},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(PostsAfter([&] { EXPECT_EQ(HostCallback(s.effect, s.opcode, s.index, 0, nullptr, s.value), 0); }), s.posts)
        << s.opcode << " " << s.index << " " << s.value;
  }
  for (size_t i = 0; i < bar->texts.size(); ++i) {
    EXPECT_EQ(bar->texts[i], "param changed from plugin");
    EXPECT_TRUE(bar->changing[i]);
  }
}

// A plug-in reports from its editor on the GUI thread while it reports from its processing on
// the audio thread. Every report differs from each one before it, so each is posted: none may be
// taken for a repeat of a remembered report made of halves of two.
TEST_F(HostCallbackTest, AutomationReportsFromTwoThreadsAtOnceAreEachPosted) {
  AEffect* effect = App->Slots[AddByName("FixtureGain")].effect;
  const int kReports = 20000;
  auto report = [&](VstInt32 param) {
    for (int i = 1; i <= kReports; ++i) HostCallback(effect, audioMasterAutomate, param, 0, nullptr, (float)i);
  };
  std::thread audio(report, 1);
  report(2);
  audio.join();
  EXPECT_EQ(bar->texts.size(), 2u * kReports);
}

// Before the first report the loader remembers "no report", which no report may match: each of
// these, made first, is posted. A "no report" that names a parameter a plug-in can report must
// still let that very report through.
TEST_F(HostCallbackTest, TheFirstReportIsPostedWhateverItsParameterAndValue) {
  AEffect* effect = App->Slots[AddByName("FixtureGain")].effect;
  const uint64_t none = Loader->lastReport.load();
  struct Report {
    VstInt32 index;
    float value;
  };
  std::vector<Report> reports = {{0, 0.0f}, {0, -0.0f}, {0, 1.0f}, {1, 0.0f}, {3, 0.5f}, {7, 1.0f}};
  // What the remembered word reads as, taken apart as the callback takes it apart.
  float noneValue;
  const uint32_t noneBits = (uint32_t)(none >> 32);
  memcpy(&noneValue, &noneBits, sizeof(noneValue));
  const int32_t noneIndex = (int32_t)(uint32_t)none;
  if (noneIndex >= 0) reports.push_back({noneIndex, noneValue});
  for (const Report& r : reports) {
    SCOPED_TRACE(testing::Message() << r.index << " " << r.value);
    Loader->lastReport.store(none);  // as at the start
    const size_t before = PostsAfter([] {});
    EXPECT_EQ(PostsAfter([&] { HostCallback(effect, audioMasterAutomate, r.index, 0, nullptr, r.value); }), before + 1);
    // and the same report again is a repeat
    EXPECT_EQ(PostsAfter([&] { HostCallback(effect, audioMasterAutomate, r.index, 0, nullptr, r.value); }), before + 1);
  }
}

TEST_F(HostCallbackTest, ReportsFromTheAudioThreadWriteNoHistoryThere) {
  // The real status lane: a change report flags the project and writes a history state, but
  // only on the GUI thread.
  App->Lanes[1].control = new BarCtl(kMaxTracks + 1, MakeRect(0, 338, 629, 360));
  delete bar;
  bar = nullptr;
  AEffect* effect = App->Slots[AddByName("FixtureGain")].effect;
  std::thread audio([&] { HostCallback(effect, audioMasterAutomate, 2, 0, nullptr, 0.75f); });
  audio.join();
  EXPECT_FALSE(App->Modified);
  EXPECT_EQ(App->HistoryCount, 0);
  static_cast<BarCtl*>(App->Lanes[1].control)->OnTimer();  // the GUI thread's next tick
  EXPECT_TRUE(App->Modified);
  EXPECT_EQ(App->HistoryCount, 1);
  WaitForFileWrites();
  EXPECT_TRUE(FileExists(App->HistoryStatePath(1)));
}

TEST_F(HostCallbackTest, WatchedGeneratorParameterRestartsTheFadeInOnce) {
  AEffect* effect = App->Slots[AddByName("FixtureRecorder")].effect;
  char name[] = "Tonewell";
  effect->dispatcher(effect, effVendorSpecific, kRecorderSetName, 0, name, 0);
  struct Step {
    VstInt32 index;
    float value;
    bool triggered;
    int32_t count;
    bool fadeRestarted;
  };
  const Step steps[] = {
      {5, 1.0f, true, 1, true},    {5, 1.0f, true, 2, false},   {4, 1.0f, true, 2, false},  // other parameter
      {5, 0.5f, true, 1, false},   {5, 0.5f, false, 0, false},  {5, 0.0f, false, 0, false},  // never below 0
      {5, 1.0f, true, 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.index << " " << s.value);
    App->FadeInCounter = 777;
    HostCallback(effect, audioMasterAutomate, s.index, 0, nullptr, s.value);
    EXPECT_EQ(App->WatchTriggered, s.triggered);
    EXPECT_EQ(App->WatchCount, s.count);
    EXPECT_EQ(App->FadeInCounter, s.fadeRestarted ? 0 : 777);
  }
  // Another module's parameter 5 is not watched; an over-long name does not overrun the host.
  char longName[64];
  memset(longName, 'N', sizeof(longName) - 1);
  longName[63] = 0;
  effect->dispatcher(effect, effVendorSpecific, kRecorderSetName, 0, longName, 0);
  HostCallback(effect, audioMasterAutomate, 5, 0, nullptr, 0.5f);
  EXPECT_EQ(App->WatchCount, 1);
}
