// History and settings writes run off the GUI and audio threads: plug-in reports never wait on the
// disk, host-set parameters are no edits, failed writes are told once and roll the history back.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "Helpers.h"
#include "ProjectFixture.h"

namespace {

// While set, every sync is held until the test's audio thread has processed kBlocksPerSync more
// blocks, as on a disk slower than any block: a sync made while something holds the lock that
// processing needs sees no blocks come, gives up after kPatience (only reached then), and counts.
const long kBlocksPerSync = 4;
const std::chrono::seconds kPatience(20);
std::atomic<bool> gatedDisk(false);
std::atomic<long> audioBlocks(0);
std::atomic<int> syncsPassed(0);
std::atomic<int> syncsStalled(0);

void HoldSyncForBlocks() {
  const long until = audioBlocks + kBlocksPerSync;
  const auto giveUp = std::chrono::steady_clock::now() + kPatience;
  while (audioBlocks < until) {
    if (std::chrono::steady_clock::now() > giveUp) {
      syncsStalled += 1;
      gatedDisk = false;  // one is proof enough; the rest of the test runs unhindered
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  syncsPassed += 1;
}

}  // namespace

// The program's syncs reach this first; the C library does the work.
extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (gatedDisk) HoldSyncForBlocks();
  return real(fd);
}

namespace {

// The parameter of an instance with that name; -1 when none.
int ParamNamed(AEffect* effect, const char* wanted) {
  for (int i = 0; i < effect->numParams; ++i) {
    char name[96] = {0};
    effect->dispatcher(effect, effGetParamName, i, 0, name, 0.0f);
    if (strcmp(name, wanted) == 0) return i;
  }
  return -1;
}

// Normalized values of Lumetto's "Pan Offset" (-100..100) that the pan-range rule pushes back
// toward the centre while "Pan Width" stays at its default of 70: each set makes it report.
const float kOffsetFarRight = 0.9f;
const float kOffsetFarLeft = 0.1f;

}  // namespace

class DiskWritesTest : public ProjectTest {
 protected:
  void TearDown() override {
    gatedDisk = false;
    ProjectTest::TearDown();
  }

  // Lumetto on slot 0, processed once so its pan-range rule is live; null when not built.
  AEffect* AddLumetto() {
    const int slot = AddTrack("Lumetto");
    if (slot < 0) return nullptr;
    AEffect* effect = App->Slots[slot].effect;
    ProcessBlock(effect);
    return effect;
  }

  static void ProcessBlock(AEffect* effect) {
    static float silence[2][512], out[2][512];
    float* ins[2] = {silence[0], silence[1]};
    float* outs[2] = {out[0], out[1]};
    effect->processReplacing(effect, ins, outs, 512);
  }

  void TickAt(double seconds) {
    App->PlayPosition = seconds * SampleRate;
    App->PositionSeconds = static_cast<float>(seconds);
    App->ApplyAutomation(false);
  }

  static size_t BoxesWith(const char* part) {
    size_t seen = 0;
    for (const WinGuiBoxRecord& box : WinGuiTestBoxes()) seen += box.text.find(part) != std::string::npos;
    return seen;
  }
  // Waits until the warning boxes shown hold `count` texts containing `part`.
  static bool WaitForBoxesWith(const char* part, size_t count) {
    return WinGuiTestPumpUntil([&] { return BoxesWith(part) >= count; }, 20000);
  }

  void Change(int tempo) {
    Tempo = tempo;
    bar->PostAction("tempo changed", true);
  }
  // The GUI's next tick once the writer has ended what was queued: results are taken, and a
  // rollback's settings are written too.
  void SettleWrites() {
    WaitForFileWrites();
    bar->OnTimer();
    WaitForFileWrites();
  }
};

// A knob turned in the editor: the plug-in reports while it holds the lock its processing
// needs. However slow the disk, the audio thread gets its blocks through while each sync waits.
TEST_F(DiskWritesTest, PluginReportsAndHistoryWritesNeverHoldTheAudioThread) {
  AEffect* effect = AddLumetto();
  if (!effect) GTEST_SKIP() << "Lumetto is not built";
  const int offset = ParamNamed(effect, "Pan Offset");
  ASSERT_GE(offset, 0);
  syncsPassed = 0;
  syncsStalled = 0;
  gatedDisk = true;

  std::atomic<bool> running(true);
  std::thread audio([&] {
    while (running) {
      ProcessBlock(effect);
      audioBlocks += 1;
      std::this_thread::yield();
    }
  });
  for (int edit = 0; edit < 3; ++edit) {
    // As the plug-in's own editor calls it: not inside a host-set scope.
    effect->setParameter(effect, offset, edit % 2 ? kOffsetFarLeft : kOffsetFarRight);
    for (int tick = 0; tick < 25; ++tick) bar->OnTimer();  // the status lane's ticks write the state
  }
  WaitForFileWrites();
  gatedDisk = false;
  running = false;
  audio.join();

  EXPECT_EQ(syncsStalled.load(), 0) << "the audio thread waited on the plug-in's lock across file work";
  EXPECT_GE(syncsPassed.load(), 3) << "each state's sync was made while the audio thread ran";
  EXPECT_EQ(App->HistoryCount, 3) << "each edit is still a history state";
  EXPECT_NE(ReadBytes(App->HistoryStatePath(3)).find("eff=Lumetto"), std::string::npos);
}

// Envelopes, the export and project loading set parameters themselves: what a plug-in reports
// back then is no user edit. Its own reports still are.
TEST_F(DiskWritesTest, PlayingEnvelopeOnPanOffsetWritesNoState) {
  AEffect* effect = AddLumetto();
  if (!effect) GTEST_SKIP() << "Lumetto is not built";
  const int offset = ParamNamed(effect, "Pan Offset");
  ASSERT_GE(offset, 0);
  App->AddEnvelopeLane(0, offset);
  const int lane = LaneOf(0, offset);
  ASSERT_GT(lane, 2);
  // Left edge to right edge over the project: the rule pushes the offset back all the time.
  EnvCtl* envelope = Envelope(lane);
  envelope->points[0].value = 0.0f;
  envelope->points[1].value = 1.0f;
  App->Modified = false;
  App->Playing = true;
  const int32_t statesBefore = App->HistoryCount;
  for (int tick = 0; tick <= 400; ++tick) TickAt(600.0 * tick / 400.0);  // the GUI timer while playing
  for (int block = 0; block <= 40; ++block) {  // the export's own automation
    App->PlayPosition = 600.0 * SampleRate * block / 40.0;
    App->ApplyAutomation(true);
  }
  App->Playing = false;
  for (int tick = 0; tick < 3; ++tick) bar->OnTimer();
  WaitForFileWrites();
  EXPECT_NE(effect->getParameter(effect, offset), 0.5f) << "the envelope drove the plug-in";
  EXPECT_EQ(App->HistoryCount, statesBefore);
  EXPECT_FALSE(App->Modified);
  EXPECT_FALSE(FileExists(App->HistoryStatePath(statesBefore + 1)));

  // The same report made by the plug-in on its own (its editor) is an edit.
  effect->setParameter(effect, offset, kOffsetFarRight);
  bar->OnTimer();
  EXPECT_EQ(App->HistoryCount, statesBefore + 1);
  EXPECT_TRUE(App->Modified);
}

// The queue of posts from other threads is full of progress texts: a change posted then still
// gives its history state.
TEST_F(DiskWritesTest, FullStatusQueueKeepsTheChange) {
  std::thread worker([this] {
    for (int i = 0; i < 40; ++i) bar->PostAction("export 50%", false);
    bar->PostAction("param changed from plugin", true);
  });
  worker.join();
  EXPECT_EQ(App->HistoryCount, 0);
  bar->OnTimer();
  EXPECT_EQ(App->HistoryCount, 1);
  EXPECT_TRUE(App->Modified);
}

// A History folder that cannot take states: said once, not once per edit; the history falls back
// to the newest state on disk, so Undo, Redo and a restart only ever open states that exist.
TEST_F(DiskWritesTest, UnwritableHistoryFolderIsToldOnceAndTheHistoryStaysOnDisk) {
  const std::string history = dir + "x64/History";
  const std::string away = dir + "x64/History.away";
  struct Case {
    const char* name;
    const char* breakIt;
    const char* mendIt;
    bool needsNonRoot;  // permissions do not stop the root user
  };
  const Case cases[] = {
      {"missing", "mv '%1$s' '%2$s'", "mv '%2$s' '%1$s'", false},
      {"a file in its place", "mv '%1$s' '%2$s' && touch '%1$s'", "rm '%1$s' && mv '%2$s' '%1$s'", false},
      {"read-only", "chmod 0555 '%1$s'", "chmod 0755 '%1$s'", true},
  };
  const std::string settings = dir + "x64/settings.ini";
  const int windowWidth = WindowW;
  WindowW = 640;  // not a first run: reading the settings back registers no file association
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && geteuid() == 0) continue;
    App->HistoryPosition = App->HistoryCount = 0;
    WinGuiTestClearBoxes();
    Change(101);
    Change(102);
    SettleWrites();
    ASSERT_EQ(App->HistoryCount, 2);

    char command[3 * kPathSize];
    snprintf(command, sizeof(command), c.breakIt, history.c_str(), away.c_str());
    ASSERT_EQ(system(command), 0);
    Change(103);
    Change(104);
    SettleWrites();
    Change(105);
    SettleWrites();
    EXPECT_EQ(App->HistoryPosition, 2);
    EXPECT_EQ(App->HistoryCount, 2);
    EXPECT_TRUE(App->Modified);
    ASSERT_TRUE(WaitForBoxesWith("Cannot write history states", 1));
    // A warning raised after the failures arrives after any that they raised.
    App->ShowWarning("sentinel");
    ASSERT_TRUE(WaitForBoxesWith("sentinel", 1));
    EXPECT_EQ(BoxesWith("Cannot write history states"), 1u);
    EXPECT_EQ(BoxesWith("x64/History/3.snrl"), 1u) << "the box names the state it could not write";

    snprintf(command, sizeof(command), c.mendIt, history.c_str(), away.c_str());
    ASSERT_EQ(system(command), 0);
    ASSERT_TRUE(App->HistoryStep(kCommandUndo));
    EXPECT_EQ(Tempo, 101);
    ASSERT_TRUE(App->HistoryStep(kCommandRedo));
    EXPECT_EQ(Tempo, 102);
    EXPECT_FALSE(App->HistoryStep(kCommandRedo));

    // A start after a crash opens the newest state that reached the disk.
    App->HistoryPosition = App->HistoryCount = 0;
    App->ReadSettings();
    EXPECT_EQ(App->HistoryPosition, 2);
    EXPECT_NE(ReadBytes(App->HistoryStatePath(2)).find("tempo=102"), std::string::npos);
    EXPECT_EQ(access((settings + ".part").c_str(), F_OK), -1);
  }
  WindowW = windowWidth;
}

// A settings file that cannot be written keeps the old one whole and is told once.
TEST_F(DiskWritesTest, FailedSettingsWriteIsToldOnceAndKeepsTheOldFile) {
  const std::string settings = dir + "x64/settings.ini";
  WriteBytes(settings, "def_volume=123\r\n");
  ASSERT_EQ(mkdir((settings + ".part").c_str(), 0755), 0);  // the temporary file cannot be made
  WinGuiTestClearBoxes();
  for (int i = 0; i < 3; ++i) {
    App->WriteSettings();
    SettleWrites();
  }
  EXPECT_EQ(ReadBytes(settings), "def_volume=123\r\n");
  ASSERT_TRUE(WaitForBoxesWith("Cannot write the settings file", 1));
  App->ShowWarning("sentinel");
  ASSERT_TRUE(WaitForBoxesWith("sentinel", 1));
  EXPECT_EQ(BoxesWith("Cannot write the settings file"), 1u);
}
