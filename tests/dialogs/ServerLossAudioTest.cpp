// The sound server going away and coming later, on a JACK dummy server of the test's own: nothing
// waits on a stream whose server is gone (export, pages, a device change, Quit), and a server
// started after the program is used once the device is chosen again on the Settings page.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <pa_jack.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "DialogsFixture.h"
#include "JackCapture.h"
#include "StatesLog.h"
#include "StreamSupport.h"

extern char** environ;

// A jackd with the dummy driver under a name of this process's own.
class PrivateJack {
 public:
  PrivateJack() : name_("sonorel-loss-" + std::to_string(getpid())) {}
  // A killed server leaves its entry in JACK's server registry, which has room for a few only;
  // one starting under the same name takes it back, and a terminated one gives it up.
  ~PrivateJack() {
    if (killed_ && Start()) Kill(SIGTERM);
    Kill(SIGTERM);
    // The semaphore of the program's client, which the killed server could not remove.
    const std::string leftovers = "rm -f /dev/shm/jack_sem.*_'" + name_ + "'_* 2>/dev/null";
    if (system(leftovers.c_str()) != 0) fprintf(stderr, "could not remove %s's semaphores\n", name_.c_str());
  }
  const std::string& Name() const { return name_; }
  // Started and ready: the server answers and its playback ports are there (PortAudio lists no
  // output device before them).
  bool Start() {
    const char* argv[] = {"jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "1024", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid_, "jackd", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    const std::string wait = "jack_wait -s '" + name_ + "' -w -t 30 >/dev/null 2>&1";
    if (system(wait.c_str()) != 0) return false;
    const std::string ports = "jack_lsp -s '" + name_ + "' 2>/dev/null | grep -q '^system:playback_1$'";
    return WaitFor([&] { return system(ports.c_str()) == 0; }, 30000);
  }
  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    killed_ = signal == SIGKILL;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool killed_ = false;
};

static double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ServerLoss : public DialogsTest {
 public:
  void SetUp() override {
    setenv("JACK_DEFAULT_SERVER", jack.Name().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    if (serverAtStart) {
      ASSERT_TRUE(jack.Start()) << "jackd did not start";
      needsAudioDevice = true;
    }
    DialogsTest::SetUp();
    App->BuildMainMenu();
  }
  void TearDown() override {
    DropStream();
    DialogsTest::TearDown();
  }
  PrivateJack jack;
  bool serverAtStart = true;
};

TEST_F(ServerLoss, KilledServerLeavesNothingWaitingAndQuitEndsWithEverythingWritten) {
  ASSERT_GT(App->DeviceCount, 0);
  App->OutputDevice = PaV18_GetDefaultOutputDeviceID();
  const int slot = AddTrack("FixtureStates");
  ASSERT_GE(slot, 0);
  StatesWatch watch;
  AEffect* effect = App->Slots[slot].effect;
  effect->dispatcher(effect, effVendorSpecific, kStatesWatch, 0, &watch, 0.0f);
  App->OpenAudio();
  ASSERT_TRUE(App->StreamOpen);
  App->ClickMenu(10);  // Play
  ASSERT_TRUE(WaitForBlocks(3, 5000)) << "the stream does not run the chain";
  WinGuiTestClearBoxes();

  jack.Kill(SIGKILL);
  // The main window's timer notices it and tells it once.
  ASSERT_TRUE(WaitFor([] { App->ApplyAudioNotices(); return App->ServerGone.load(); }, 10000));
  EXPECT_NE(std::string(bar->text).find("audio stream lost"), std::string::npos) << bar->text;
  EXPECT_FALSE(App->StreamRunning());
  const std::chrono::steady_clock::time_point mute = std::chrono::steady_clock::now();
  App->RequestMute(slot, true);
  App->RequestMute(slot, false);
  EXPECT_LT(SecondsSince(mute), 1.0) << "a request waited on a stream that is gone";

  // The export renders without a stream and completes; the page's close opens nothing.
  Duration = 1;
  App->ProjectLength = 0.25 * SampleRate;
  snprintf(App->ExportPath, kPathSize, "%slost.wav", dir.c_str());
  RunPage(kPageExport, [&](HWND dialog) {
    WinGuiTestClickButton(GetDlgItem(dialog, 12));
    ASSERT_TRUE(WinGuiTestPumpUntil([dialog] { return Text(dialog, 6) == "Audio export completed"; }, 30000));
  });
  const std::string wav = ReadBytes(App->ExportPath);
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  ASSERT_GE(wav.size(), data + 8);
  const uint32_t dataBytes = (uint8_t)wav[data + 4] | (uint8_t)wav[data + 5] << 8 | (uint8_t)wav[data + 6] << 16 |
                             (uint32_t)(uint8_t)wav[data + 7] << 24;
  EXPECT_EQ(dataBytes, (size_t)(0.25 * SampleRate) * 2 * (App->WavBits / 8)) << "the file is not whole";
  EXPECT_EQ(wav.size(), data + 8 + dataBytes);
  EXPECT_FALSE(App->StreamOpen);

  // A rate change on the Settings page and the page's close: no stream to wait for.
  RunPage(kPageSettings, [&](HWND dialog) {
    for (int row = 0; row < App->RateCount; ++row) {
      if (atoi(App->RateTexts[row]) != SampleRate) {
        WinGuiTestChooseItem(GetDlgItem(dialog, 1), row);
        break;
      }
    }
  });
  EXPECT_FALSE(App->StreamOpen);
  EXPECT_NE(std::string(bar->text).find("audio stream lost"), std::string::npos)
      << "a new stream asked for after the loss is answered with the same words: " << bar->text;

  // Quit: prompt, settings, plug-ins, all at once.
  App->Modified = false;
  StopFileWriter();  // what the pages wrote is on the disk; the file Quit writes comes anew
  unlink((dir + "x64/settings.ini").c_str());
  const std::chrono::steady_clock::time_point quit = std::chrono::steady_clock::now();
  App->ClickMenu(0);
  const double quitSeconds = SecondsSince(quit);
  printf("Quit took %.3f s after the server was killed\n", quitSeconds);
  EXPECT_LT(quitSeconds, 10.0);
  EXPECT_FALSE(IsWindow(MainWindowHandle));
  EXPECT_EQ(App->Slots[slot].effect, nullptr) << "the plug-in was not closed";
  StopFileWriter();  // the settings reach the disk
  EXPECT_NE(ReadBytes(dir + "x64/settings.ini"), "") << "Quit did not write the settings";
}

class ServerLaterAtStart : public ServerLoss {
 public:
  void SetUp() override {
    serverAtStart = false;
    ServerLoss::SetUp();
  }
};

TEST_F(ServerLaterAtStart, ChoosingTheDeviceOnTheSettingsPageUsesAServerStartedLater) {
  EXPECT_EQ(App->DeviceCount, 0);
  App->OpenAudio();  // as at start-up: the program goes on without sound
  EXPECT_FALSE(App->StreamOpen);
  WinGuiTestClearBoxes();
  const int gen = AddTrack("FixtureGen");  // 0.5 sine
  ASSERT_GE(gen, 0);
  App->TargetGain = 1.0f;

  ASSERT_TRUE(jack.Start()) << "jackd did not start";
  JackCapture capture;
  std::string error;
  ASSERT_TRUE(capture.Open(&error)) << error;
  RunPage(kPageSettings, [&](HWND dialog) {
    ASSERT_GT(App->DeviceCount, 0) << "the Settings page does not list the server started later";
    int row = -1;
    for (int r = 0; r < App->DeviceCount; ++r) {
      if (App->DeviceIndex[r] == PaV18_GetDefaultOutputDeviceID()) row = r;
    }
    ASSERT_GE(row, 0);
    WinGuiTestChooseItem(GetDlgItem(dialog, 0), row);
  });
  ASSERT_TRUE(App->StreamOpen) << "the page's close did not open the stream";
  ASSERT_EQ(PaV18_StreamActive(App->Stream), 1);
  const char* client = nullptr;
  ASSERT_EQ(PaJack_GetClientName(&client), paNoError);
  ASSERT_TRUE(capture.ConnectOutputsOf(client)) << client;
  // Past the fade-in (half a second), the sine is heard.
  const size_t from = capture.Frames();
  ASSERT_TRUE(capture.WaitFor(from, 48000));
  EXPECT_GT(capture.Peak(0, from + 36000, from + 48000), 0.3f);
  KeepCaptureOnFailure(capture);
  DropStream();
}
