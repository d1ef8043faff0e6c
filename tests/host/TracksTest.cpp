// Track modules: loading by name and path, request order, slots, warnings, channel counts, exit.
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "HostFixture.h"
#include "ModuleLibraries.h"
#include "fixtures/OrderWatch.h"

typedef HostTest TracksTest;

TEST_F(TracksTest, LoadsByNameAndByPathAndKeepsABareNameOnlyForTracksModules) {
  mkdir((dir + "Tracks/sub").c_str(), 0755);
  const std::string recorder = std::string(HOST_FIXTURE_DIR) + "FixtureRecorder_x64.so";
  ASSERT_EQ(symlink(recorder.c_str(), (dir + "Tracks/sub/FixtureRecorder_x64.so").c_str()), 0);
  ASSERT_EQ(symlink(recorder.c_str(), (dir + "Tracks/plain.so").c_str()), 0);
  struct Case {
    const char* what;
    std::string nameOrPath;
    bool byPath;
    std::string expectedName;
  };
  const Case cases[] = {
      {"catalogue name", dir + "Tracks/FixtureRecorder", false, "FixtureRecorder"},
      {"file in Tracks", dir + "Tracks/FixtureRecorder_x64.so", true, "FixtureRecorder"},
      {"outside the program folder", recorder, true, recorder},
      {"below a subfolder of Tracks", dir + "Tracks/sub/FixtureRecorder_x64.so", true, dir + "Tracks/sub/FixtureRecorder_x64.so"},
      {"Tracks file without the suffix", dir + "Tracks/plain.so", true, dir + "Tracks/plain.so"},
      {"module with only a main entry", dir + "Tracks/FixtureMainOnly", false, "FixtureMainOnly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int slot = AddTrack(c.nameOrPath, c.byPath);
    ASSERT_GE(slot, 0);
    EXPECT_NE(App->Slots[slot].effect, nullptr);
    EXPECT_STREQ(App->Slots[slot].name, c.expectedName.c_str());
    EXPECT_EQ(Loader->loading, nullptr);
    EXPECT_NE(Loader->modules[slot], nullptr);
  }
  EXPECT_TRUE(WaitForWarnings(0).empty());
}

TEST_F(TracksTest, CreationSendsTheRequestsInOrderWithTheBlockSizeOfTheRate) {
  struct Case {
    int32_t rate;
    bool playing;
    VstIntPtr block;
  };
  const Case cases[] = {{22050, false, 512}, {48000, false, 1024}, {96000, true, 2048}, {176400, true, 3072}, {32000, true, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    SampleRate = c.rate;
    BlockSize = BlockSizeForRate(c.rate);
    App->Playing = c.playing;
    const int slot = AddByName("FixtureRecorder");
    ASSERT_GE(slot, 0);
    RecorderLog* log = LogOf(App->Slots[slot].effect);
    // Resumed whether or not the transport plays: the chain is heard while stopped.
    const std::vector<VstInt32> expected = {effOpen, effSetSampleRate, effSetBlockSize, effMainsChanged, effStartProcess};
    ASSERT_EQ(std::vector<VstInt32>(log->opcodes, log->opcodes + log->count), expected);
    EXPECT_EQ(log->opts[1], (float)c.rate);
    EXPECT_EQ(log->values[2], c.block);
    EXPECT_EQ(log->values[3], 1);
    EXPECT_TRUE(App->Slots[slot].resumed);
    EXPECT_EQ(App->AnnouncedBlock[slot], c.block);
  }
  SampleRate = 48000;
  BlockSize = 1024;
}

// Play starts each instance afresh (suspend, rate, block size, resume); Pause and Stop send
// nothing, so the chain goes on processing every instance while stopped.
TEST_F(TracksTest, PlayRestartsEveryInstanceAndPauseAndStopLeaveThemRunning) {
  const int slot = AddByName("FixtureRecorder");
  ASSERT_GE(slot, 0);
  RecorderLog* log = LogOf(App->Slots[slot].effect);
  struct Step {
    int32_t command;
    std::vector<std::pair<VstInt32, VstIntPtr>> requests;  // opcode, value (0 where it does not matter)
    bool resumed;
  };
  const std::vector<std::pair<VstInt32, VstIntPtr>> restart = {
      {effMainsChanged, 0}, {effSetSampleRate, 0}, {effSetBlockSize, 1024}, {effMainsChanged, 1}};
  const Step steps[] = {
      {kCommandPause, {}, true},  // stopped since its creation, and processed
      {kCommandPlay, restart, true},
      {kCommandPause, {}, true},
      {kCommandStop, {}, true},
      {kCommandPlay, restart, true},
      {kCommandStop, {}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    const int from = log->count;
    const int blocks = log->processCalls;
    App->ClickMenu(step.command);
    std::vector<std::pair<VstInt32, VstIntPtr>> got;
    for (int k = from; k < log->count; ++k) {
      got.push_back({log->opcodes[k], log->opcodes[k] == effSetSampleRate ? 0 : log->values[k]});
    }
    EXPECT_EQ(got, step.requests);
    EXPECT_EQ(App->Slots[slot].resumed.load(), step.resumed);
    std::vector<float> out(2 * 1024);
    AudioCallback(nullptr, out.data(), 1024, 0, nullptr);
    EXPECT_EQ(log->processCalls, blocks + (step.resumed ? 1 : 0));
  }
}

// The audio callback, run inside each state-changing request of a new instance as if a block came
// at that moment; it also counts how often it ran.
struct BlockInsideRequests {
  int runs = 0;
  static void Run(void* context) {
    static_cast<BlockInsideRequests*>(context)->runs += 1;
    std::vector<float> out(2 * 1024);
    AudioCallback(nullptr, out.data(), 1024, 0, nullptr);
  }
};

// Order-checking instances report into watches that outlive them, the test and its teardown.
class TracksOrderTest : public HostTest {
 protected:
  // A watch for the next order-checking instance, handed over through the one in `slot`.
  OrderWatch* WatchNext(int slot) {
    watches.emplace_back(new OrderWatch());
    AEffect* effect = App->Slots[slot].effect;
    EXPECT_EQ(effect->dispatcher(effect, effVendorSpecific, kOrderWatchNext, 0, watches.back().get(), 0.0f), 1);
    return watches.back().get();
  }
  // The watch the instance in `slot` has reported into since its creation.
  OrderWatch* WatchOf(int slot) {
    OrderWatch* watch = nullptr;
    AEffect* effect = App->Slots[slot].effect;
    EXPECT_EQ(effect->dispatcher(effect, effVendorSpecific, kOrderWatch, 0, &watch, 0.0f), 1);
    watches.emplace_back(watch);
    return watch;
  }
  std::vector<std::unique_ptr<OrderWatch>> watches;
};

// A new instance joins the chain only once it is opened, told the rate and block size, resumed
// and started: a block that comes during any of those requests runs the chain without it.
TEST_F(TracksOrderTest, ABlockDuringAnyRequestOfTheStartPassesTheNewInstanceBy) {
  const int first = AddByName("FixtureOrder");  // in the chain already; hands the next instance its watch
  ASSERT_EQ(first, 0);
  OrderWatch* firstWatch = WatchOf(first);
  OrderWatch* watch = WatchNext(first);
  BlockInsideRequests blocks;
  watch->duringRequest = BlockInsideRequests::Run;
  watch->context = &blocks;
  const int firstBlocks = firstWatch->blocks;
  const int slot = AddByName("FixtureOrder");
  watch->duringRequest = nullptr;
  ASSERT_EQ(slot, 1);
  // open, rate, block size, resume, start of processing at least; the chain ran in each
  EXPECT_GE(blocks.runs, 5);
  EXPECT_EQ(firstWatch->blocks - firstBlocks, blocks.runs);
  EXPECT_EQ(watch->processDuringRequest.load(), 0);
  EXPECT_EQ(watch->blocks.load(), 0);
  EXPECT_EQ(watch->resumes.load(), 1);

  // Started: the next block reaches it.
  std::vector<float> out(2 * 1024);
  AudioCallback(nullptr, out.data(), 1024, 0, nullptr);
  EXPECT_EQ(watch->blocks.load(), 1);
  EXPECT_EQ(watch->processSuspended.load(), 0);
  CloseTrack(slot);
  EXPECT_EQ(watch->closes.load(), 1);
  EXPECT_EQ(watch->closesResumed.load(), 0);
}

// A start that fails at any of its requests leaves the instance as VST 2 wants it closed: a
// failure after the resume suspends it before effClose; one before it closes it without a suspend.
TEST_F(TracksOrderTest, AStartThatFailsSuspendsTheInstanceBeforeClosingIt) {
  const int first = AddByName("FixtureOrder");  // hands each failing instance its watch
  ASSERT_EQ(first, 0);
  struct Case {
    VstInt32 throwOn;
    int resumes;
  };
  const Case cases[] = {{effOpen, 0}, {effSetSampleRate, 0}, {effSetBlockSize, 0}, {effMainsChanged, 0},
                        {effStartProcess, 1}};
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.throwOn);
    OrderWatch* watch = WatchNext(first);
    watch->throwOn = c.throwOn;
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddByName("FixtureOrder"), -1);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("a request while starting threw: refused while starting"), std::string::npos) << logged;
    const std::vector<std::string> warnings = WaitForWarnings(++count);
    ASSERT_EQ(warnings.size(), count);
    EXPECT_EQ(warnings.back(), "Cannot load plugin: " + dir + "Tracks/FixtureOrder_x64.so\nIt failed while starting: "
                                "refused while starting");
    EXPECT_EQ(watch->resumes.load(), c.resumes);
    EXPECT_EQ(watch->suspends.load(), c.resumes);
    EXPECT_EQ(watch->closes.load(), 1);
    EXPECT_EQ(watch->closesResumed.load(), 0);
    EXPECT_FALSE(App->Slots[1].used);
    EXPECT_FALSE(App->Slots[1].resumed);
    EXPECT_EQ(Loader->modules[1], nullptr);
  }
  EXPECT_EQ(App->SlotCount, 1);
}

TEST_F(TracksTest, FailedCreationWarnsAndLeavesNoSlotOrModule) {
  struct Case {
    std::string nameOrPath;
    bool byPath;
    std::string warning;
    std::string logged = "";  // the failed step the error output names ("" when not checked)
  };
  const Case cases[] = {
      {dir + "Tracks/Missing", false, "Failed to load plugin: " + dir + "Tracks/Missing_x64.so"},
      {"/no/such/module.so", true, "Failed to load plugin: /no/such/module.so"},
      {dir + "Tracks/" + std::string(600, 'x'), false, "Failed to load plugin: " + dir + "Tracks/" + std::string(600, 'x') + "_x64.so"},
      {dir + "Tracks/FixtureNoEntry", false, "Track main entry not found!",
       "FixtureNoEntry: GetProcAddress found none of VSTPluginMain, PluginMain, main"},
      {dir + "Tracks/FixtureNull", false, "Failed to create track instance!",
       "FixtureNull: the main entry returned no instance"},
      {dir + "Tracks/FixtureHuge", false, "Track has too many channels (2 in, 65 out)!\nAt most 64 are supported.",
       "FixtureHuge: the instance's numInputs or numOutputs is out of range"},
      // Refused from their files: loading them would end the test process.
      {dir + "Tracks/FixtureGtk2", false,
       "Cannot load plugin: " + dir + "Tracks/FixtureGtk2_x64.so\nIt is built on GTK 2 (it needs libgtk-x11-2.0.so.0),"
       "\nand GTK 2 cannot run beside this program's GTK 3."},
      {std::string(HOST_FIXTURE_DIR) + "FixtureGtk4_x64.so", true,
       "Cannot load plugin: " + std::string(HOST_FIXTURE_DIR) + "FixtureGtk4_x64.so\nIt is built on GTK 4 (it needs "
       "libgtk-4.so.1),\nand GTK 4 cannot run beside this program's GTK 3."},
  };
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddTrack(c.nameOrPath, c.byPath), -1);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    std::vector<std::string> warnings = WaitForWarnings(++count);
    ASSERT_EQ(warnings.size(), count);
    EXPECT_EQ(warnings.back(), c.warning);
    EXPECT_EQ(App->SlotCount, 0);
    EXPECT_FALSE(App->Slots[0].used);
    EXPECT_EQ(Loader->loading, nullptr);
    EXPECT_EQ(Loader->modules[0], nullptr);
    EXPECT_EQ(App->MaxChannels, 2);
  }
}

TEST_F(TracksTest, AFreedSlotIsReusedAndTheTrackGoesToTheEndOfTheChain) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(AddByName("FixtureRecorder"), i);
  CloseTrack(2);
  EXPECT_FALSE(App->Slots[2].used);
  EXPECT_EQ(App->Slots[2].chainPos, -1);
  EXPECT_EQ(App->SlotCount, 5);
  const int slot = AddByName("FixtureGain");
  ASSERT_EQ(slot, 2);
  int last = -1;
  for (int s : {0, 1, 3, 4}) last = std::max(last, App->Slots[s].chainPos);
  EXPECT_EQ(App->Slots[2].chainPos, last + 1);
  EXPECT_EQ(App->ChainOrder[last + 1], 2);
  for (int s = 0; s < 5; ++s) EXPECT_EQ(App->ChainOrder[App->Slots[s].chainPos], s) << s;

  // Removing the highest slots shrinks SlotCount past every free slot below them.
  CloseTrack(4);
  EXPECT_EQ(App->SlotCount, 4);
  CloseTrack(1);
  EXPECT_EQ(App->SlotCount, 4);
  CloseTrack(3);
  EXPECT_EQ(App->SlotCount, 3);
}

TEST_F(TracksTest, TheHundredthTrackIsRefused) {
  for (int i = 0; i < kMaxTracks; ++i) ASSERT_EQ(AddByName("FixtureGain"), i);
  EXPECT_EQ(AddByName("FixtureGain"), -1);
  std::vector<std::string> warnings = WaitForWarnings(1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Cannot add track!\nRich maximum numbers.");
  EXPECT_EQ(App->SlotCount, kMaxTracks);
  EXPECT_EQ(Loader->loading, nullptr);
}

TEST_F(TracksTest, TheIgnoredInputsWarningComesOncePerRunAndNotForTheFirstTrack) {
  ASSERT_EQ(AddByName("FixtureGen"), 0);  // first chain position: no warning
  ASSERT_EQ(AddByName("FixtureGain"), 1);
  ASSERT_EQ(AddByName("FixtureGen"), 2);
  ASSERT_EQ(AddByName("FixtureGen"), 3);
  std::vector<std::string> warnings = WaitForWarnings(1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "This plugin ignore inputs.\nUse it only on the first track, otherwise the previous tracks will be ignored!");
  EXPECT_FALSE(App->InputsWarningPending);
}

TEST_F(TracksTest, MaxChannelsFollowsTheWidestTrack) {
  EXPECT_EQ(App->MaxChannels, 2);
  const int gain = AddByName("FixtureGain");
  EXPECT_EQ(App->MaxChannels, 2);
  const int wide = AddByName("FixtureWide");
  EXPECT_EQ(App->MaxChannels, 6);
  const int wide2 = AddByName("FixtureWide");
  CloseTrack(wide);
  EXPECT_EQ(App->MaxChannels, 6);
  CloseTrack(wide2);
  EXPECT_EQ(App->MaxChannels, 2);
  CloseTrack(gain);
  EXPECT_EQ(App->MaxChannels, 2);
}

TEST_F(TracksTest, TileGridNeverHasZeroColumns) {
  struct Case {
    int32_t width;
    int32_t position;  // tracks already in the chain
    int32_t x, y, right;
  };
  const Case cases[] = {
      {629, 0, 2, 2, 211},         // three columns
      {629, 4, 211, 90, 629},      // second row, second column
      {100, 0, 2, 2, 211},         // narrower than one tile: one column
      {100, 2, 2, 178, 211},
      {0, 1, 2, 90, 211},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.position);
    for (int i = 0; i < c.position; ++i) ASSERT_GE(App->AddTrackSlot(), 0);
    WindowWidth = c.width;
    const int slot = App->AddTrackSlot();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(App->NextTileX, c.x);
    EXPECT_EQ(App->NextTileY, c.y);
    EXPECT_EQ(App->TileAreaRight, c.right);
    EXPECT_EQ(App->TileAreaBottom, c.y + 86 + 2);
    EXPECT_EQ(App->Slots[slot].tile->rect.left, c.x);
    EXPECT_EQ(App->Slots[slot].tile->rect.bottom, c.y + 86);
    WindowWidth = 629;
    for (int s = App->SlotCount - 1; s >= 0; --s) App->RemoveTrack(s);
  }
}

// Records the requests an instance gets while the program exits.
static std::vector<VstInt32> gExitRequests;
static AEffectDispatcherProc gRecorderDispatch;
static VstIntPtr ExitSpy(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  gExitRequests.push_back(opcode);
  return gRecorderDispatch(effect, opcode, index, value, ptr, opt);
}

TEST_F(TracksTest, AtExitEveryInstanceIsClosedBeforeItsModuleIsUnloaded) {
  const int slot = AddByName("FixtureRecorder");
  ASSERT_EQ(App->AddTrackSlot(), 1);  // a slot without instance: nothing to close or unload
  AEffect* effect = App->Slots[slot].effect;
  gRecorderDispatch = effect->dispatcher;
  effect->dispatcher = ExitSpy;
  gExitRequests.clear();
  DestroyPluginLoader();
  DestroyApp();
  EXPECT_EQ(gExitRequests, (std::vector<VstInt32>{effStopProcess, effMainsChanged, effClose}));
}

TEST(ModuleLibrariesTest, NeededLibrariesAreReadFromTheFileAlone) {
  const std::string fixtures = HOST_FIXTURE_DIR;
  std::vector<std::string> needed;
  ASSERT_TRUE(ReadNeededLibraries((fixtures + "FixtureGtk2_x64.so").c_str(), &needed));
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libgtk-x11-2.0.so.0"), needed.end());
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());
  std::string library;
  EXPECT_STREQ(ConflictingToolkit((fixtures + "FixtureGtk2_x64.so").c_str(), &library), "GTK 2");
  EXPECT_EQ(library, "libgtk-x11-2.0.so.0");
  EXPECT_STREQ(ConflictingToolkit((fixtures + "FixtureGtk4_x64.so").c_str(), &library), "GTK 4");
  EXPECT_EQ(ConflictingToolkit((fixtures + "FixtureRecorder_x64.so").c_str(), &library), nullptr);

  // Files that are no module, or a module cut short anywhere, are read without harm and left to
  // the loader's own message.
  char scratch[] = "/tmp/sonorel-elf-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string folder = scratch;
  std::ifstream whole(fixtures + "FixtureGtk2_x64.so", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4096u);
  const std::string cut = folder + "/cut.so";
  for (size_t length : {size_t(0), size_t(3), size_t(64), size_t(200), size_t(1000), bytes.size() / 2}) {
    SCOPED_TRACE(length);
    std::ofstream(cut, std::ios::binary | std::ios::trunc).write(bytes.data(), (std::streamsize)length);
    needed.clear();
    ReadNeededLibraries(cut.c_str(), &needed);  // whatever it finds, it stays inside the file
    if (length <= 1000) {
      EXPECT_EQ(ConflictingToolkit(cut.c_str(), nullptr), nullptr);  // no dynamic section yet
    }
  }
  std::ofstream(folder + "/text.so") << "not a module\n";
  EXPECT_FALSE(ReadNeededLibraries((folder + "/text.so").c_str(), &needed));
  EXPECT_FALSE(ReadNeededLibraries(folder.c_str(), &needed));  // a folder
  EXPECT_FALSE(ReadNeededLibraries((folder + "/missing.so").c_str(), &needed));
  EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}
