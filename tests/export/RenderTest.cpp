// APP::Render through real fixture modules: the rendered samples, the chain as the user set it,
// block sizes, non-finite samples, stopping, and every failure reported without "completed".
#include <gtest/gtest.h>
#include <math.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "APIwin.h"
#include "Export.h"
#include "ExportTestSupport.h"
#include "HostFixture.h"
#include "fixtures/TransportProbe.h"

namespace {

// In-process test double: passes audio through and clears Exporting at its stopAt-th call,
// as the Stop Export button would in the middle of a render.
struct StopperEffect {
  AEffect effect;
  int calls = 0;
  int stopAt = 0;
};

VstIntPtr StopperDispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

void StopperProcess(AEffect* effect, double** in, double** out, VstInt32 frames) {
  StopperEffect* self = reinterpret_cast<StopperEffect*>(effect->object);
  for (int c = 0; c < 2; ++c) memcpy(out[c], in[c], sizeof(double) * frames);
  if (++self->calls == self->stopAt) App->Exporting = false;
}

class ExportRenderTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (HasFatalFailure()) return;
    bar = new CountingBar();  // APP owns its lane controls
    App->Lanes[1].used = true;
    App->Lanes[1].control = bar;
    App->Lanes[1].track = App->Lanes[1].param = -1;
    App->LaneCount = 2;
    // The Export page's controls the render updates.
    page = CreateWindowExA(0, "static", "Export", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExA(0, "BUTTON", "Save File", WS_CHILD | WS_VISIBLE, 17, 245, 168, 23, page, (HMENU)(intptr_t)12,
                    nullptr, nullptr);
    CreateWindowExA(0, "BUTTON", "Stop Export", WS_CHILD | WS_VISIBLE, 210, 245, 168, 23, page, (HMENU)(intptr_t)13,
                    nullptr, nullptr);
    CreateWindowExA(0, "static", "", WS_CHILD | WS_VISIBLE, 14, 280, 372, 17, page, (HMENU)(intptr_t)6, nullptr, nullptr);
    ChildDialogWindow = page;
    ChildDialogPage = kPageExport;
    SampleRate = 48000;
    BlockSize = 1024;
    App->TargetGain = 1.0f;
    App->ProjectLength = 4500;
    App->WavBits = 32;
    folder = MakeScratchFolder();
  }

  void TearDown() override {
    ChildDialogWindow = nullptr;
    ChildDialogPage = 0;
    if (App) {
      for (int s = 0; s < MaxTracks; ++s) {
        if (App->Slots[s].effect == &stopper.effect) App->Slots[s].effect = nullptr;
      }
    }
    RemoveFolder(folder);
    HostTest::TearDown();
  }

  std::string PageText(int id) {
    WinGuiTestPump();
    char text[128] = "";
    GetDlgItemTextA(page, id, text, sizeof(text));
    return text;
  }

  std::vector<std::string> Posts() {
    std::lock_guard<std::mutex> lock(bar->mutex);
    for (bool changes : bar->changing) EXPECT_FALSE(changes);
    return bar->texts;
  }

  bool Posted(const char* text) {
    const std::vector<std::string> posts = Posts();
    return std::find(posts.begin(), posts.end(), text) != posts.end();
  }

  // Renders into folder + name with the given format; returns the path.
  std::string Render(int format, const std::string& name) {
    const std::string path = name[0] == '/' ? name : folder + name;
    App->ExportFormat = format;
    snprintf(App->ExportPath, kPathSize, "%s", path.c_str());
    App->Render();
    return path;
  }

  // Renders with the process's file size limit at `limit` bytes (0: none), as on a disk that
  // fills up after that many bytes: writes past it fail.
  void RenderWithFileSizeLimit(rlim_t limit, int format, const std::string& name) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, not the process
    if (limit) {
      rlimit limited = saved;
      limited.rlim_cur = limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    Render(format, name);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
  }

  // Starts this test again in a new process (a fork alone would inherit a process with threads),
  // with variable=value in its environment; its output goes to `log`.
  pid_t StartThisTestAsChild(const char* variable, const std::string& value, const std::string& log) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string setting = std::string(variable) + "=" + value;
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    environment.push_back(const_cast<char*>(setting.c_str()));
    environment.push_back(nullptr);
    char* arguments[] = {const_cast<char*>("export_render_tests"), const_cast<char*>(filter.c_str()), nullptr};
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(output, 1);
      dup2(output, 2);
      execve("/proc/self/exe", arguments, environment.data());
      _exit(127);
    }
    return child;
  }

  int AddStopper(int stopAt) {
    memset(&stopper.effect, 0, sizeof(stopper.effect));
    stopper.effect.magic = kEffectMagic;
    stopper.effect.dispatcher = StopperDispatch;
    stopper.effect.processDoubleReplacing = StopperProcess;
    stopper.effect.numInputs = stopper.effect.numOutputs = 2;
    stopper.effect.flags = effFlagsCanDoubleReplacing;
    stopper.effect.object = &stopper;
    stopper.stopAt = stopAt;
    const int slot = App->AddTrackSlot();
    App->Slots[slot].canDouble = true;
    App->Slots[slot].effect = &stopper.effect;
    return slot;
  }

  CountingBar* bar = nullptr;
  HWND page = nullptr;
  std::string folder;
  StopperEffect stopper;
};

// The fixture generator: 0.5 x sin(2 pi 440 t) on the left and its negation on the right.
double GenSample(long frame) { return 0.5 * sin(2.0 * M_PI * 440.0 / 48000.0 * (double)frame); }

TEST_F(ExportRenderTest, WavHoldsTheChainWithTheFirstBlockFadingIn) {
  ASSERT_GE(AddByName("FixtureGen"), 0);
  ASSERT_GE(AddByName("FixtureGain"), 0);
  App->TargetGain = 0.25f;
  App->WavBits = 64;
  const std::string path = Render(kExportWav, "chain.wav");

  const DecodedAudio audio = ReadWav(path);
  const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded", audio);
  ASSERT_TRUE(audio.ok);
  ASSERT_EQ(audio.channels, 2);
  EXPECT_EQ(audio.rate, 48000);
  ASSERT_EQ(audio.frames(), 4500);  // two full blocks and a short one
  for (long j = 0; j < 4500; ++j) {
    // The gain ramps from 0 to the target over the first 2000 frames, then holds.
    const double gain = 0.25 * std::min(1.0, (double)(j + 1) / 2000.0);
    const double expected = 2.0 * GenSample(j) * gain;
    ASSERT_NEAR(audio.samples[2 * j], expected, 2e-5) << j;  // float gain steps
    ASSERT_NEAR(audio.samples[2 * j + 1], -expected, 2e-5) << j;
  }
  EXPECT_FALSE(App->Exporting);
  EXPECT_EQ(App->PlayPosition, 4500);
  EXPECT_NEAR(App->PeakLeft, 0.25, 0.01);
  EXPECT_EQ(PageText(6), "Audio export completed");
  EXPECT_EQ(PageText(12), "Save File");
  EXPECT_EQ(Posts(), (std::vector<std::string>{"audio exporting - wait...", "audio export finishing - wait...",
                                                "audio export completed"}));
  EXPECT_TRUE(WaitForWarnings(0).empty());
}

TEST_F(ExportRenderTest, AMonoTrackIsRenderedOnBothChannels) {
  const int mono = AddByName("FixtureMono");
  ASSERT_GE(mono, 0);
  for (bool canDouble : {true, false}) {
    SCOPED_TRACE(canDouble ? "double precision" : "single precision");
    App->Slots[mono].canDouble = canDouble;
    App->WavBits = 64;
    const DecodedAudio audio = ReadWav(Render(kExportWav, canDouble ? "mono-double.wav" : "mono-single.wav"));
    const KeepAudioOnFailure kept = KeepDecodedOnFailure(canDouble ? "decoded-double" : "decoded-single", audio);
    ASSERT_TRUE(audio.ok);
    ASSERT_EQ(audio.frames(), 4500);
    for (long j = 0; j < 4500; ++j) ASSERT_EQ(audio.samples[2 * j], audio.samples[2 * j + 1]) << j;
    EXPECT_NEAR(audio.Rms(1, 2000, 4500), 0.5 / sqrt(2.0), 0.01);  // the sine at full gain
  }
}

TEST_F(ExportRenderTest, TracksAreRenderedAsSetInCallsOfTheAnnouncedBlockSize) {
  const int gen = AddByName("FixtureGen");
  const int recorder = AddByName("FixtureRecorder");
  const int gain = AddByName("FixtureGain");
  ASSERT_GE(gen, 0);
  ASSERT_GE(recorder, 0);
  ASSERT_GE(gain, 0);
  RecorderLog* log = LogOf(App->Slots[recorder].effect);
  struct Row {
    const char* what;
    bool muteGain, muteGen, soloGen;
    int pendingMute, pendingSolo;  // requests no stream carried out
    double amplitude;
    bool recorderRuns;
  } rows[] = {
      {"all playing", false, false, false, -1, -1, 1.0, true},
      {"gain muted", true, false, false, -1, -1, 0.5, true},
      {"generator muted", false, true, false, -1, -1, 0.0, true},
      {"generator soloed", false, false, true, -1, -1, 0.5, false},
      {"pending mute of the gain", false, false, false, MaxTracks + gain, -1, 0.5, true},
      {"pending solo of the generator", false, false, false, -1, MaxTracks + gen, 0.5, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int s : {gen, recorder, gain}) App->Slots[s].muted = App->Slots[s].solo = false;
    App->Slots[gain].muted = r.muteGain;
    App->Slots[gen].muted = r.muteGen;
    App->Slots[gen].solo = r.soloGen;
    App->AnySolo = r.soloGen;
    App->PendingMute = r.pendingMute;
    App->PendingSolo = r.pendingSolo;
    log->maxFrames = log->processCalls = log->setRateCount = 0;

    const DecodedAudio audio = ReadWav(Render(kExportWav, "set.wav"));
    const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded-" + testing::PrintToString(r.what), audio);
    ASSERT_TRUE(audio.ok);
    ASSERT_EQ(audio.frames(), 4500);
    float peak = 0;
    for (long j = 2000; j < 4500; ++j) peak = std::max(peak, fabsf(audio.samples[2 * j]));
    EXPECT_NEAR(peak, r.amplitude, 0.001);
    EXPECT_EQ(App->PendingMute, -1);
    EXPECT_EQ(App->PendingSolo, -1);
    // 2000-frame export blocks reach the recorder in calls of at most the 1024 frames announced.
    EXPECT_EQ(log->maxFrames, r.recorderRuns ? 1024 : 0);
    EXPECT_EQ(log->processCalls, r.recorderRuns ? 5 : 0);  // 1024 + 976, 1024 + 976, 500
    EXPECT_EQ(log->setRateCount, 1);                         // every instance is reset once at the start
    if (r.pendingMute >= 0) {
      EXPECT_TRUE(App->Slots[gain].muted);  // the request was carried out
    }
    if (r.pendingSolo >= 0) {
      EXPECT_TRUE(App->Slots[gen].solo && App->AnySolo);
    }
  }
}

TEST_F(ExportRenderTest, NonFiniteSamplesAreWrittenAsSilence) {
  ASSERT_GE(AddByName("FixtureGen"), 0);
  const int recorder = AddByName("FixtureRecorder");
  ASSERT_GE(recorder, 0);
  AEffect* effect = App->Slots[recorder].effect;
  effect->dispatcher(effect, effVendorSpecific, kRecorderSetNaN, 1, nullptr, 0);
  for (int bits : {16, 32}) {
    App->WavBits = bits;
    const DecodedAudio audio = ReadWav(Render(kExportWav, "nan.wav"));
    const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded-" + std::to_string(bits), audio);
    ASSERT_TRUE(audio.ok);
    ASSERT_EQ(audio.frames(), 4500);
    EXPECT_TRUE(std::all_of(audio.samples.begin(), audio.samples.end(), [](float v) { return v == 0.0f; })) << bits;
    EXPECT_EQ(App->PeakLeft, 0.0f);
    EXPECT_EQ(PageText(6), "Audio export completed");
  }
}

TEST_F(ExportRenderTest, AStoppedOrFailedExportLeavesTheOldFileAsItWas) {
  ASSERT_GE(AddByName("FixtureGen"), 0);
  AddStopper(0);
  App->ProjectLength = 48000.0 * 10;
  const char* kWrite = "Cannot write the export file!\nCheck the free disk space or choose another location.";
  const char* kEncode = "The audio encoder failed!\nThe export file was not written.";
  struct Row {
    const char* what;
    int format;
    int stopAt;               // the stopper's call during which Stop is pressed (two a block); 0 = never
    rlim_t fileSizeLimit;     // 0 = none
    const char* failingCall;  // an encoder call whose results count as errors
    const char* warning;      // null: none
    const char* logged;       // in the error output
    const char* status;
  } rows[] = {
      {"stopped WAV", kExportWav, 25, 0, nullptr, nullptr, "", "Audio export has been stopped"},
      {"stopped Ogg", kExportOgg, 25, 0, nullptr, nullptr, "", "Audio export has been stopped"},
      {"stopped MP3", kExportMp3, 25, 0, nullptr, nullptr, "", "Audio export has been stopped"},
      {"disk full, WAV", kExportWav, 0, 1 << 20, nullptr, kWrite, "write of", "Audio export has failed"},
      {"disk full, Ogg", kExportOgg, 0, 8 << 10, nullptr, kWrite, "fwrite of", "Audio export has failed"},
      {"disk full, MP3", kExportMp3, 0, 64 << 10, nullptr, kWrite, "fwrite of", "Audio export has failed"},
      {"MP3 block", kExportMp3, 0, 0, "lame_encode_buffer_float", kEncode, "lame_encode_buffer_float returned -1",
       "Audio export has failed"},
      {"MP3 flush", kExportMp3, 0, 0, "lame_encode_flush", kEncode, "lame_encode_flush returned -1",
       "Audio export has failed"},
      {"Ogg block", kExportOgg, 0, 0, "vorbis_analysis", kEncode, "vorbis_analysis returned -1",
       "Audio export has failed"},
      // The header packets go in first, at the set-up.
      {"Ogg packet", kExportOgg, 0, 0, "ogg_stream_packetin", "vorbis encode init  return -1",
       "ogg_stream_packetin returned -1", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    WinGuiTestClearBoxes();
    stopper.calls = 0;
    stopper.stopAt = r.stopAt;
    bar->texts.clear();
    bar->changing.clear();
    const char* name = r.format == kExportWav ? "old.wav" : r.format == kExportOgg ? "old.ogg" : "old.mp3";
    const std::string old = WriteOldFile(folder + name, 300000);
    ExportFailingCallForTests = r.failingCall;
    testing::internal::CaptureStderr();
    RenderWithFileSizeLimit(r.fileSizeLimit, r.format, name);
    const std::string logged = testing::internal::GetCapturedStderr();
    ExportFailingCallForTests = nullptr;

    EXPECT_TRUE(FileBytes(folder + name) == old) << "the old file changed";
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{name});  // no temporary file stays
    EXPECT_NE(logged.find(r.logged), std::string::npos) << logged;
    EXPECT_EQ(WaitForWarnings(r.warning ? 1 : 0), r.warning ? std::vector<std::string>{r.warning} : std::vector<std::string>{});
    EXPECT_EQ(PageText(6), r.status);
    EXPECT_EQ(PageText(12), "Save File");
    EXPECT_FALSE(App->Exporting);
    EXPECT_FALSE(Posted("audio export completed"));
    if (r.stopAt) {
      EXPECT_FALSE(Posted("audio export finishing - wait..."));
    }
    unlink((folder + name).c_str());
  }
}

// Set in the environment of the child that the killed-export test starts: the target it exports to.
const char kKilledExportTarget[] = "SONOREL_KILLED_EXPORT_TARGET";

TEST_F(ExportRenderTest, AKilledExportLeavesTheOldFileAndTheNextExportDeletesItsTemporaryFile) {
  ASSERT_GE(AddByName("FixtureGen"), 0);
  App->ProjectLength = 48000.0 * 3600;  // an hour: the child is killed long before its end
  App->ExportFormat = kExportWav;
  if (const char* target = getenv(kKilledExportTarget)) {
    // This process is the child: it exports until it is killed.
    RemoveFolder(folder);
    snprintf(App->ExportPath, kPathSize, "%s", target);
    App->Render();
    return;
  }
  const std::string path = folder + "killed.wav";
  const std::string old = WriteOldFile(path, 300000);
  const pid_t child = StartThisTestAsChild(kKilledExportTarget, path, "/dev/null");
  ASSERT_GE(child, 0);
  // Killed once its temporary file beside the target holds a good part of audio.
  std::string temp;
  const bool writing = WinGuiTestPumpUntil(
      [&] {
        for (const std::string& entry : FolderEntries(folder)) {
          if (entry != "killed.wav") temp = entry;
        }
        return !temp.empty() && FileSize(folder + temp) > (1 << 20);
      },
      60000);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(writing) << "no temporary file grew beside the target";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(FileBytes(path) == old) << "the old file changed";
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{".killed.wav.export-" + temp.substr(temp.size() - 6), "killed.wav"}));

  App->ProjectLength = 4500;
  Render(kExportWav, "killed.wav");
  // The old file's second name goes on a thread of its own.
  EXPECT_TRUE(WinGuiTestPumpUntil([&] { return FolderEntries(folder) == std::vector<std::string>{"killed.wav"}; }, 20000))
      << testing::PrintToString(FolderEntries(folder));
  const DecodedAudio audio = ReadWav(path);
  EXPECT_TRUE(audio.ok);
  EXPECT_EQ(audio.frames(), 4500);
}

// Set in the environment of the child that the file-size-limit test starts: the folder it exports to.
const char kLimitedExportFolder[] = "SONOREL_LIMITED_EXPORT_FOLDER";

// Under a file-size limit (ulimit -f) below the export's size, a write past the limit must fail as
// on a full disk: the export fails with its warning, its temporary file goes, the old target
// stays, and the program goes on. Run in a child, which sets itself up as the program's main does.
TEST_F(ExportRenderTest, AnExportPastTheFileSizeLimitFailsWithoutEndingTheProgram) {
  struct Row {
    int format;
    const char* name;
    rlim_t limit;  // well below what 10 seconds make in each format
  } rows[] = {{kExportWav, "limited.wav", 1 << 20}, {kExportOgg, "limited.ogg", 8 << 10}, {kExportMp3, "limited.mp3", 64 << 10}};
  ASSERT_GE(AddByName("FixtureGen"), 0);
  App->ProjectLength = 48000.0 * 10;
  if (const char* target = getenv(kLimitedExportFolder)) {
    // This process is the child.
    RemoveFolder(folder);
    IgnoreFileSizeSignal();
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      WinGuiTestClearBoxes();
      rlimit saved, limited;
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
      limited = saved;
      limited.rlim_cur = r.limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
      Render(r.format, std::string(target) + r.name);
      setrlimit(RLIMIT_FSIZE, &saved);  // the test's own output is not held to the limit
      EXPECT_EQ(WaitForWarnings(1),
                std::vector<std::string>{"Cannot write the export file!\nCheck the free disk space or choose another location."});
      EXPECT_EQ(PageText(6), "Audio export has failed");
      EXPECT_FALSE(App->Exporting);
    }
    return;
  }
  std::vector<std::string> names, olds;
  for (const Row& r : rows) {
    names.push_back(r.name);
    olds.push_back(WriteOldFile(folder + r.name, 300000));
  }
  std::sort(names.begin(), names.end());
  char log[] = "/tmp/sonorel-limited-export-XXXXXX";
  const int logFd = mkstemp(log);
  ASSERT_GE(logFd, 0);
  close(logFd);
  const pid_t child = StartThisTestAsChild(kLimitedExportFolder, folder, log);
  ASSERT_GE(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string output = FileBytes(log);
  unlink(log);
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the child was ended by signal " << WTERMSIG(status) << "\n" << output;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed:\n" << output;
  }
  EXPECT_EQ(FolderEntries(folder), names);  // no temporary file stays
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(FileBytes(folder + rows[i].name) == olds[i]) << rows[i].name << " changed";
}

TEST_F(ExportRenderTest, FailuresAreReportedAndNeverCompleted) {
  ASSERT_GE(AddByName("FixtureGen"), 0);
  const char* kWrite = "Cannot write the export file!\nCheck the free disk space or choose another location.";
  struct Row {
    const char* what;
    int format;
    int bits;
    int rate;
    double length;
    const char* target;
    const char* warning;
    const char* status;  // status line 6 afterwards
  } rows[] = {
      {"full disk, WAV", kExportWav, 24, 48000, 48000 * 5, "/dev/full", kWrite, "Audio export has failed"},
      {"full disk, Ogg", kExportOgg, 24, 48000, 48000 * 5, "/dev/full", kWrite, "Audio export has failed"},
      {"full disk, MP3", kExportMp3, 24, 48000, 48000 * 5, "/dev/full", kWrite, "Audio export has failed"},
      {"missing folder", kExportOgg, 24, 48000, 4500, "no/such/folder.ogg", "Cannot open file for export\nChoose another file", ""},
      {"vorbis refuses the rate", kExportOgg, 24, 400000, 4500, "rate.ogg", "vorbis encode init  return -130", ""},
      {"WAV past 4 GB", kExportWav, 64, 48000, 48000.0 * 3600 * 7, "long.wav",
       "The project is too long for a WAV file!\nChoose fewer bits or another format.", ""},
      {"bit depth not taken", kExportWav, 20, 48000, 4500, "bits.wav", "Cannot export WAV with 20 bits!\nChoose 24, 32 or 64 bits.", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    WinGuiTestClearBoxes();
    bar->texts.clear();
    bar->changing.clear();
    SetDlgItemTextA(page, 6, "");
    App->WavBits = r.bits;
    SampleRate = r.rate;
    App->ProjectLength = r.length;
    const std::string path = Render(r.format, r.target);
    EXPECT_EQ(WaitForWarnings(1), std::vector<std::string>{r.warning});
    EXPECT_EQ(PageText(6), r.status);
    EXPECT_EQ(PageText(12), "Save File");
    EXPECT_FALSE(App->Exporting);
    EXPECT_FALSE(Posted("audio export completed"));
    if (path == "/dev/full") {
      EXPECT_TRUE(PathExists("/dev/full"));
    } else {
      EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{});  // nothing half-made stays behind
    }
  }
}

TEST_F(ExportRenderTest, AnExistingTargetIsReplacedNotAppendedTo) {
  ASSERT_GE(AddByName("FixtureGen"), 0);
  const std::string path = folder + "again.wav";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::vector<char> junk(100000, 'x');
  fwrite(junk.data(), 1, junk.size(), f);
  fclose(f);
  App->WavBits = 32;
  Render(kExportWav, "again.wav");
  EXPECT_EQ(FileSize(path), 58 + 4500 * 2 * 4);  // float: format chunk with extension size, fact chunk
  const DecodedAudio audio = ReadWav(path);
  const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded", audio);
  ASSERT_TRUE(audio.ok);
  EXPECT_NEAR(audio.samples[2 * 3000], GenSample(3000), 1e-6);
}

}  // namespace

namespace {

TEST_F(ExportRenderTest, TheVolumeEnvelopeShapesTheExportAndOnlyTheExportAppliesIt) {
  ASSERT_GE(AddByName("FixtureGen"), 0);
  App->Lanes[2].used = true;
  App->Lanes[2].control = new EnvCtl(MaxTracks + 2, MakeRect(0, 0, 600, 60));  // fades over 5 % at each end
  App->Lanes[2].track = App->Lanes[2].param = -1;
  App->Lanes[2].lastValue = -1;
  App->LaneCount = 3;
  LastVolumeEnvelopeValue = -1;
  Duration = 2;
  App->ProjectLength = 96000;

  // The window timer leaves the gain alone while an export runs, and the export keeps its
  // envelope values to itself: the timer's position, gain and volume values stay as they were.
  App->PlayPosition = 48000;
  App->PositionSeconds = 1.0f;
  App->TargetGain = 0.5f;
  App->Exporting = true;
  App->ApplyAutomation(false);
  EXPECT_EQ(App->TargetGain, 0.5f);
  App->Exporting = false;
  App->VolumeEnvelopeValue = 0.7f;
  App->ApplyAutomation(true);
  const DecodedAudio audio = ReadWav(Render(kExportWav, "volume.wav"));
  EXPECT_EQ(App->TargetGain, 0.5f);
  EXPECT_EQ(App->PositionSeconds, 1.0f);
  EXPECT_EQ(App->VolumeEnvelopeValue, 0.7f);
  EXPECT_EQ(LastVolumeEnvelopeValue, -1.0f);
  const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded", audio);
  ASSERT_TRUE(audio.ok);
  ASSERT_EQ(audio.frames(), 96000);
  auto peak = [&](long from, long to) {
    float p = 0;
    for (long j = from; j < to; ++j) p = std::max(p, fabsf(audio.samples[2 * j]));
    return p;
  };
  const float full = 0.5f * MasterVolume * MasterVolume;
  EXPECT_NEAR(peak(20000, 76000), full, 0.001);
  EXPECT_LT(peak(0, 1000), 0.05 * full);     // fading in from silence
  EXPECT_LT(peak(95500, 96000), 0.5 * full);  // fading out at the end
  EXPECT_GT(peak(95500, 96000), 0.0);
  Duration = 600;
}

}  // namespace

namespace {

TEST_F(ExportRenderTest, AfterAnExportTheTimerSendsItsEnvelopeValuesAgain) {
  // The render drives the parameters with values of its own; the window timer, which sent the
  // start value before, must not take the plug-in to still hold it.
  const int gain = AddByName("FixtureGain");
  ASSERT_GE(gain, 0);
  AEffect* effect = App->Slots[gain].effect;
  Lane& lane = App->Lanes[3];
  lane.used = true;
  lane.track = gain;
  lane.param = 0;
  lane.lastValue = -1;
  EnvCtl* envelope = new EnvCtl(MaxTracks + 3, MakeRect(0, 0, 600, 60));
  lane.control = envelope;
  App->LaneCount = 4;
  ASSERT_EQ(envelope->pointCount, 2);
  envelope->points[0].value = 0.2f;  // rising to 0.9 at the end
  envelope->points[1].value = 0.9f;
  Duration = 1;
  App->ProjectLength = 48000;

  App->PlayPosition = 0;
  App->PositionSeconds = 0;
  App->ApplyAutomation(false);
  ASSERT_EQ(effect->getParameter(effect, 0), 0.2f);
  Render(kExportWav, "parameters.wav");
  EXPECT_GT(effect->getParameter(effect, 0), 0.85f);
  WinGuiTestPump();  // the render's notices
  App->PlayPosition = 0;
  App->PositionSeconds = 0;
  App->ApplyAutomation(false);
  EXPECT_EQ(effect->getParameter(effect, 0), 0.2f);
  Duration = 600;
}

}  // namespace

namespace {

TEST_F(ExportRenderTest, APageThatTookTheExportPagesPlaceKeepsItsControls) {
  // The dialog shows another page by the time the render reports: controls of the same ids there
  // are not the Export page's buttons and status line.
  ASSERT_GE(AddByName("FixtureGen"), 0);
  ChildDialogPage = kPageSettings;
  SetDlgItemTextA(page, 6, "a label of the other page");
  SetDlgItemTextA(page, 12, "another button");
  Render(kExportWav, "other-page.wav");
  EXPECT_EQ(PageText(6), "a label of the other page");
  EXPECT_EQ(PageText(12), "another button");
  EXPECT_EQ(ReadWav(folder + "other-page.wav").frames(), 4500);
}

}  // namespace

namespace {

double MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
}

class ExportProbeTest : public ExportRenderTest {
 protected:
  void SetUp() override {
    ExportRenderTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(LinkModules(HOST_FIXTURE_DIR, {"FixtureTransportProbe"}));
    ASSERT_GE(AddByName("FixtureGen"), 0);
    const int slot = AddByName("FixtureTransportProbe");
    ASSERT_GE(slot, 0);
    probe = App->Slots[slot].effect;
  }
  void Watch(TransportLog* log) { ASSERT_EQ(probe->dispatcher(probe, effVendorSpecific, kTransportProbeLog, 0, log, 0), 1); }
  AEffect* probe = nullptr;
};

// An editor's program change is sent inside a ChainHold on the GUI thread while the export worker
// renders. Each hold here is taken as a process call of the render has just begun: the hold must
// wait for that block to end, and the render must wait at its next block while the hold is open,
// so no request meets a process call, and the file is the same as one rendered without holds.
TEST_F(ExportProbeTest, HoldsTakenWhileRenderingMeetNoProcessCallAndLeaveTheFileAsItWas) {
  App->ProjectLength = 48000.0 * 3;  // 72 blocks, each in two process calls (1024 + 976 frames)
  App->WavBits = 64;
  const std::string quiet = FileBytes(Render(kExportWav, "quiet.wav"));
  ASSERT_EQ(quiet.size(), 58u + 144000u * 2 * 8);

  TransportLog log;
  log.spinMicroseconds = 2000;  // room for a request to arrive while the call runs
  ASSERT_NO_FATAL_FAILURE(Watch(&log));
  std::atomic<bool> rendering{true};
  std::atomic<int> holds{0};
  std::thread editor([&] {
    int seen = 0;
    while (rendering.load()) {
      const int calls = log.calls.load();
      if (calls == seen) {
        usleep(100);
        continue;
      }
      seen = calls;
      ChainHold hold(App);
      probe->dispatcher(probe, effSetProgram, 0, 0, nullptr, 0.0f);
      holds += 1;
    }
  });
  const std::string held = FileBytes(Render(kExportWav, "held.wav"));
  rendering = false;
  editor.join();

  EXPECT_EQ(log.calls.load(), 144);
  EXPECT_EQ(log.requestsInside.load(), 0) << "last request inside a process call: " << log.lastOpcodeInside.load();
  EXPECT_GE(holds.load(), 10) << "the holds did not meet the render";
  EXPECT_EQ(App->ChainHolds.load(), 0);
  EXPECT_FALSE(App->ChainBusy.load());
  EXPECT_TRUE(held == quiet) << "the render with holds differs from the one without";
  EXPECT_EQ(PageText(6), "Audio export completed");
}

// A plug-in that follows the musical position is told, in every process call of the render, where
// that call's frames begin in samples and in quarter notes at the project's tempo, and a clock that
// moves. Each 2000-frame block reaches the probe in two calls (its announced block is 1024): the
// second is told the block's start plus 1024, not the block's start again.
TEST_F(ExportProbeTest, EachRenderedBlockIsToldItsPositionInBeatsAndTheMonotonicClock) {
  TransportLog log;
  log.spinMicroseconds = 50;
  ASSERT_NO_FATAL_FAILURE(Watch(&log));
  Tempo = 97;
  App->ProjectLength = 48000.0 * 2;  // 48 blocks of 2000 frames
  const double before = MonotonicNanoseconds();
  Render(kExportWav, "time.wav");
  const double after = MonotonicNanoseconds();
  Tempo = 120;

  ASSERT_EQ(log.recorded.load(), 96);
  const VstInt32 told = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid;
  double clock = before;
  for (int i = 0; i < 96; ++i) {
    SCOPED_TRACE(i);
    const TransportEntry& entry = log.entries[i];
    const double position = 2000.0 * (i / 2) + (i % 2 ? 1024.0 : 0.0);
    EXPECT_EQ(entry.frames, i % 2 ? 976 : 1024);
    EXPECT_EQ(entry.samplePos, position);
    EXPECT_NEAR(entry.ppqPos, position / 48000.0 * 97.0 / 60.0, 1e-9);
    EXPECT_EQ(entry.tempo, 97.0);
    EXPECT_EQ(entry.sampleRate, 48000.0);
    EXPECT_EQ(entry.flags & told, told);
    EXPECT_GE(entry.nanoSeconds, clock);
    clock = entry.nanoSeconds;
  }
  EXPECT_LE(clock, after);
  EXPECT_GT(log.entries[95].nanoSeconds, log.entries[0].nanoSeconds);
  // One second in: 97 beats a minute make 1.61666... beats.
  EXPECT_NEAR(log.entries[48].ppqPos, 97.0 / 60.0, 1e-12);
  EXPECT_NEAR(log.entries[94].ppqPos, 94000.0 / 48000.0 * 97.0 / 60.0, 1e-12);
  // The last call, the second half of the last block, begins 976 frames before the end.
  EXPECT_EQ(log.entries[95].samplePos, 96000.0 - 976.0);
  EXPECT_NEAR(log.entries[95].ppqPos, 95024.0 / 48000.0 * 97.0 / 60.0, 1e-12);
}

// The stream's callback runs the same chain: a buffer larger than the probe's announced block
// (1024) reaches it in two calls. Playing, the second is told the block's start plus 1024; paused,
// the transport stands still, so both are told the same place.
TEST_F(ExportProbeTest, ALiveBlockSplitIntoCallsTellsEachCallWhereItBegins) {
  TransportLog log;
  ASSERT_NO_FATAL_FAILURE(Watch(&log));
  Tempo = 97;
  App->ProjectLength = 48000.0 * 60;
  App->AudioRestart = false;
  App->StopCountdown = 0;
  std::vector<float> out(2 * 2000);
  struct Case {
    bool playing;
    double second;  // where the block's second call begins
  } cases[] = {{true, 49024.0}, {false, 48000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playing ? "playing" : "paused");
    App->Playing = c.playing;
    App->PlayPosition = 48000.0;
    const int before = log.recorded.load();
    AudioCallback(nullptr, out.data(), 2000, 0, nullptr);
    ASSERT_EQ(log.recorded.load(), before + 2);
    const TransportEntry& first = log.entries[before];
    const TransportEntry& second = log.entries[before + 1];
    EXPECT_EQ(first.frames, 1024);
    EXPECT_EQ(second.frames, 976);
    EXPECT_EQ(first.samplePos, 48000.0);
    EXPECT_NEAR(first.ppqPos, 97.0 / 60.0, 1e-12);
    EXPECT_EQ(second.samplePos, c.second);
    EXPECT_NEAR(second.ppqPos, c.second / 48000.0 * 97.0 / 60.0, 1e-12);
    EXPECT_EQ((first.flags & kVstTransportPlaying) != 0, c.playing);
  }
  App->Playing = false;
  Tempo = 120;
}

}  // namespace
