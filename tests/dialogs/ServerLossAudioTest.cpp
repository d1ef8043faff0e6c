// The sound server going away and coming later, on a JACK dummy server of the test's own: nothing
// waits on a stream whose server is gone (export, pages, a device change, Quit), and a server
// started after the program is used once the device is chosen again on the Settings page.
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <pa_jack.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <string>

#include "DialogsFixture.h"
#include "JackCapture.h"
#include "StatesLog.h"
#include "StreamSupport.h"

// A jackd with the dummy driver under a name of this process's own.
class PrivateJack {
 public:
  PrivateJack() : name_("sonorel-loss-" + std::to_string(getpid())) {}
  // A killed server leaves its entry in JACK's server registry, which has room for a few only;
  // one starting under the same name takes it back, and a terminated one gives it up.
  ~PrivateJack() {
    Resume();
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
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // A test ended by its timeout or a crash runs no destructor: the server, frozen or not,
      // does not outlive it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execvp("jackd", const_cast<char**>(argv));
      _exit(127);
    }
    const std::string wait = "jack_wait -s '" + name_ + "' -w -t 30 >/dev/null 2>&1";
    if (system(wait.c_str()) != 0) return false;
    const std::string ports = "jack_lsp -s '" + name_ + "' 2>/dev/null | grep -q '^system:playback_1$'";
    return WaitFor([&] { return system(ports.c_str()) == 0; }, 30000);
  }
  void Kill(int signal) {
    if (pid_ <= 0) return;
    Resume();
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    killed_ = signal == SIGKILL;
  }
  // The server stops on the spot (as under a debugger, or a machine swapping hard) and goes on.
  void Freeze() {
    if (pid_ > 0 && kill(pid_, SIGSTOP) == 0) frozen_ = true;
  }
  void Resume() {
    if (pid_ > 0 && frozen_) kill(pid_, SIGCONT);
    frozen_ = false;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool killed_ = false;
  bool frozen_ = false;
};

static double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ServerLoss : public DialogsTest {
 public:
  void SetUp() override {
    setenv("JACK_DEFAULT_SERVER", jack.Name().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    // The server is started before the fixture starts PortAudio; a failed start still sets up the
    // whole fixture, so its tear-down finds what it ends.
    const bool started = !serverAtStart || jack.Start();
    needsAudioDevice = serverAtStart && started;
    DialogsTest::SetUp();
    ASSERT_TRUE(started) << "jackd did not start";
    App->BuildMainMenu();
  }
  void TearDown() override {
    // A frozen server goes on, and the calls it held come back before it is ended: a close still
    // under way when the server goes would assert on the dead client.
    jack.Resume();
    if (!WaitFor([] { return PaV18_CallsPending() == 0; }, 15000)) ADD_FAILURE() << "a stream call never came back";
    DropStream();
    DialogsTest::TearDown();
  }
  // The server's device plays the chain with a watched module in it.
  void Play() {
    ASSERT_GT(App->DeviceCount, 0);
    App->OutputDevice = -1;
    for (int r = 0; r < App->DeviceCount; ++r) {
      if (strcmp(App->DeviceNames[r], "system") == 0) App->OutputDevice = App->DeviceIndex[r];
    }
    ASSERT_GE(App->OutputDevice, 0) << "PortAudio lists no device of the server";
    AddWatchedTrackAndOpen();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(App->StreamOpen);
    App->ClickMenu(10);  // Play
    ASSERT_TRUE(WaitForBlocks(3, 5000)) << "the stream does not run the chain";
    WinGuiTestClearBoxes();
  }
  // The main window's timer, ticking until `done` or the timeout.
  static bool TickUntil(const std::function<bool()>& done, int timeout_ms) {
    return WaitFor([&] { App->ApplyAudioNotices(); return done(); }, timeout_ms);
  }
  // Renders a quarter second into the scratch folder on the Export page; `then` runs in the page
  // before its close, whose own time is returned.
  double ExportThenClose(const std::function<void()>& during, const std::function<void()>& then) {
    Duration = 1;
    App->ProjectLength = 0.25 * SampleRate;
    snprintf(App->ExportPath, kPathSize, "%sexport-%d.wav", dir.c_str(), ++exports);
    std::chrono::steady_clock::time_point closed;
    RunPage(kPageExport, [&](HWND dialog) {
      WinGuiTestClickButton(GetDlgItem(dialog, 12));
      if (during) during();
      ASSERT_TRUE(WinGuiTestPumpUntil([dialog] { return Text(dialog, 6) == "Audio export completed"; }, 30000));
      if (then) then();
      closed = std::chrono::steady_clock::now();
    });
    return SecondsSince(closed);
  }
  // Chooses the device in use again on the Settings page, as another one than the one open, and
  // closes the page; returns the close's own seconds.
  double ChooseTheDeviceAgainAndClose() {
    const int32_t device = App->OutputDevice;
    int row = -1;
    for (int r = 0; r < App->DeviceCount; ++r) {
      if (App->DeviceIndex[r] == device) row = r;
    }
    EXPECT_GE(row, 0);
    App->OutputDevice = -5;  // so choosing the server's row restarts the stream
    std::chrono::steady_clock::time_point closed;
    RunPage(kPageSettings, [&](HWND dialog) {
      WinGuiTestChooseItem(GetDlgItem(dialog, 0), row);
      closed = std::chrono::steady_clock::now();
    });
    return SecondsSince(closed);
  }
  // Opens a project at that rate through the program's own load.
  void LoadProjectAt(int rate) {
    const std::string path = dir + "rate-" + std::to_string(rate) + ".snrl";
    WriteBytes(path, "snrl=1\nsrate=" + std::to_string(rate) + "\ntrack_id=0\neff=FixtureGain");
    App->Modified = false;
    App->OpenProjectFile(path.c_str());
    EXPECT_EQ(SampleRate, rate);
  }
  bool LostWordsShown() { return std::string(bar->text).find("audio stream lost") != std::string::npos; }
  std::string AudioErrors() { return ReadBytes(dir + "exceptions.log"); }
  void ForgetAudioErrors() { unlink((dir + "exceptions.log").c_str()); }
  PrivateJack jack;
  bool serverAtStart = true;
  int exports = 0;
};

TEST_F(ServerLoss, KilledServerLeavesNothingWaitingAndQuitEndsWithEverythingWritten) {
  Play();

  jack.Kill(SIGKILL);
  // The main window's timer notices it and tells it once.
  ASSERT_TRUE(TickUntil([] { return App->ServerGone.load(); }, 10000));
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

  // A project opened (as from File > Open, whose chooser covered the words when they came) says
  // so, and the loss is told again after it.
  App->Modified = false;
  LoadProjectAt(48000);
  EXPECT_STREQ(bar->text, "project opened");
  EXPECT_TRUE(TickUntil([this] { return LostWordsShown(); }, 2000)) << "the load's words cover the loss: " << bar->text;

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

// Frees a frozen server after a while, so a wait on it that should not be there ends and shows as
// a long close instead of holding the test until its timeout.
class Thaw {
 public:
  Thaw(PrivateJack& jack, int after_ms)
      : thread_([this, &jack, after_ms] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!wake_.wait_for(hold, std::chrono::milliseconds(after_ms), [this] { return cancelled_; })) jack.Resume();
        }) {}
  ~Thaw() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      cancelled_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool cancelled_ = false;
  std::thread thread_;
};

// Passes of the chain a second, over two seconds of the main window's timer.
static double ChainPassesPerSecond() {
  const uint32_t from = App->ChainPasses.load();
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  WaitFor([&] { App->ApplyAudioNotices(); return SecondsSince(start) >= 2.0; }, 5000);
  return (App->ChainPasses.load() - from) / SecondsSince(start);
}

// JACK's cycles of 1024 frames at 48 kHz: what one stream running the chain makes.
static const double kCyclesPerSecond = 48000.0 / 1024.0;

// A server frozen (SIGSTOP) while the stream plays: the page's close gives the stalled stream up
// after two seconds at most, the new stream's open waits on nothing, and once the server goes on
// both late calls come back: the old stream closed, the new one taken up, one stream running the
// chain, and PortAudio safe to end again.
struct FrozenClose {
  const char* name;
  // Does what precedes the close with the server frozen; returns the close's own seconds.
  double (*run)(ServerLoss* test);
};

class ServerFrozen : public ServerLoss, public ::testing::WithParamInterface<FrozenClose> {};

TEST_P(ServerFrozen, ThePageCloseWaitsOnNothingAndTheSoundGoesOnWithOneStreamWhenTheServerDoes) {
  Play();
  const int32_t device = App->OutputDevice;
  jack.Freeze();
  double close = 0;
  {
    Thaw thaw(jack, 12000);
    close = GetParam().run(this);
    EXPECT_LT(close, 3.0) << "the close waited on the frozen server";
    EXPECT_FALSE(App->StreamRunning());
    EXPECT_TRUE(App->PortAudioUnsafe) << "PortAudio would be ended while a call waits on the server";
    jack.Resume();
  }
  printf("%s: the close took %.3f s with the server frozen\n", GetParam().name, close);
  EXPECT_EQ(App->OutputDevice, device);
  // The late calls come back; the new stream runs, but until the timer takes it up it plays
  // silence: in this while a stream running the chain makes a dozen passes.
  ASSERT_TRUE(WaitFor([] { return PaV18_CallsPending() == 0; }, 15000)) << "the late calls did not come back";
  const uint32_t untaken = App->ChainPasses.load();
  usleep(300 * 1000);
  EXPECT_EQ(App->ChainPasses.load(), untaken) << "a stream not taken up runs the chain";
  ASSERT_TRUE(TickUntil([] { return App->StreamOpen && !App->PortAudioUnsafe; }, 15000))
      << "the late calls were not taken up once the server went on";
  EXPECT_EQ(PaV18_OpenStreamCount(), 1) << "the given-up stream was not closed";
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);
  ASSERT_TRUE(WaitForBlocks(3, 5000)) << "the new stream does not run the chain";
  const double rate = ChainPassesPerSecond();
  EXPECT_NEAR(rate, kCyclesPerSecond, kCyclesPerSecond * 0.25) << "more than one stream runs the chain";
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(AudioErrors(), "");
  EXPECT_FALSE(App->ServerGone.load());
}

INSTANTIATE_TEST_SUITE_P(
    Closes, ServerFrozen,
    ::testing::Values(
        // The export's start gives the stalled stream up; the page's close opens anew.
        FrozenClose{"ExportPage", [](ServerLoss* test) { return test->ExportThenClose(nullptr, nullptr); }},
        // The restart's fade never comes; the page's close gives the stream up and opens anew.
        FrozenClose{"SettingsPage", [](ServerLoss* test) { return test->ChooseTheDeviceAgainAndClose(); }},
        // A project at a rate the server refuses leaves no stream; one at the server's rate then
        // opens one while the server is frozen.
        FrozenClose{"LoadAtAnotherRate",
                    [](ServerLoss* test) {
                      test->jack.Resume();
                      test->LoadProjectAt(22050);
                      WinGuiTestClearBoxes();
                      test->ForgetAudioErrors();
                      test->jack.Freeze();
                      const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
                      test->LoadProjectAt(48000);
                      return SecondsSince(start);
                    }}),
    [](const ::testing::TestParamInfo<FrozenClose>& row) { return std::string(row.param.name); });

// The server killed while the export has the stream closed, during the render or after it: the
// loss is noticed with no stream to show it, and every later close tells it in the same words,
// never as a driver error, and opens nothing on the dead client.
class ServerKilledInExport : public ServerLoss, public ::testing::WithParamInterface<bool> {};

TEST_P(ServerKilledInExport, IsToldAsLostAndNeverAsADriverError) {
  const bool duringRender = GetParam();
  Play();
  Duration = 300;
  const auto kill = [&] {
    jack.Kill(SIGKILL);
    ASSERT_TRUE(WaitFor([] { return PaV18_ServerShutDown(); }, 10000)) << "PortAudio's client did not see it";
  };
  // Five minutes render for a while; that render is stopped once the server is killed.
  App->ProjectLength = (duringRender ? 300.0 : 0.25) * SampleRate;
  snprintf(App->ExportPath, kPathSize, "%sexport.wav", dir.c_str());
  RunPage(kPageExport, [&](HWND dialog) {
    WinGuiTestClickButton(GetDlgItem(dialog, 12));
    if (duringRender) {
      // The render marks itself running once it has closed the stream.
      ASSERT_TRUE(WinGuiTestPumpUntil([] { return App->ExportRunning(); }, 10000));
      kill();
      EXPECT_TRUE(App->ExportRunning()) << "the render ended before the kill: not the case tested";
      WinGuiTestClickButton(GetDlgItem(dialog, 13));
    }
    ASSERT_TRUE(WinGuiTestPumpUntil([dialog] { return !App->ExportRunning() && !Text(dialog, 6).empty(); }, 120000));
    if (!duringRender) kill();
  });
  ASSERT_TRUE(TickUntil([] { return App->ServerGone.load(); }, 5000)) << "the loss was not noticed";
  EXPECT_TRUE(LostWordsShown()) << bar->text;
  // Every later close that would open a stream answers the same.
  App->OutputDevice = -5;
  RunPage(kPageSettings, [&](HWND dialog) { WinGuiTestChooseItem(GetDlgItem(dialog, 0), 0); });
  ExportThenClose(nullptr, nullptr);
  EXPECT_TRUE(LostWordsShown()) << bar->text;
  const std::vector<std::string> boxes = Boxes();
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_EQ(AudioErrors(), "") << "an open was made on the dead client";
  EXPECT_FALSE(App->StreamOpen);
  const std::chrono::steady_clock::time_point quit = std::chrono::steady_clock::now();
  App->Modified = false;
  App->ClickMenu(0);
  EXPECT_LT(SecondsSince(quit), 10.0);
  EXPECT_FALSE(IsWindow(MainWindowHandle));
}

INSTANTIATE_TEST_SUITE_P(Moments, ServerKilledInExport, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return std::string(row.param ? "DuringTheRender" : "AfterTheRender");
                         });

// Two output devices: the server's, and an ALSA null PCM named in a home folder of the test's own.
class ServerLossTwoDevices : public ServerLoss {
 public:
  void SetUp() override {
    char folder[] = "/tmp/sonorel-home-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home = folder;
    const char* saved = getenv("HOME");
    savedHome = saved ? saved : "";
    setenv("HOME", home.c_str(), 1);
    WriteBytes(home + "/.asoundrc", "pcm.sonorelnull {\n  type null\n}\n");
    ServerLoss::SetUp();
  }
  void TearDown() override {
    ServerLoss::TearDown();
    setenv("HOME", savedHome.c_str(), 1);
    const std::string command = "rm -rf '" + home + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  static int RowNamed(const char* name) {
    for (int r = 0; r < App->DeviceCount; ++r) {
      if (strcmp(App->DeviceNames[r], name) == 0) return r;
    }
    return -1;
  }
  std::string home, savedHome;
};

// The restart's countdown ends the stream by itself; the server killed before the page closes
// leaves that ended stream on a dead client, which the close does not stop again.
TEST_F(ServerLossTwoDevices, ADeviceChangeThenAKilledServerThenThePageCloseWaitsOnNothing) {
  Play();
  const int nullRow = RowNamed("sonorelnull");
  ASSERT_GE(nullRow, 0) << "PortAudio lists no ALSA null device";
  std::chrono::steady_clock::time_point closed;
  RunPage(kPageSettings, [&](HWND dialog) {
    WinGuiTestChooseItem(GetDlgItem(dialog, 0), nullRow);
    ASSERT_TRUE(WaitFor([] { return App->StreamFinished.load(); }, 5000))
        << "the restart did not end the stream: " << bar->text << " restart " << App->AudioRestart << " countdown "
        << App->StopCountdown << " device " << App->OutputDevice << " row " << nullRow;
    jack.Kill(SIGKILL);
    ASSERT_TRUE(WaitFor([] { return PaV18_ServerShutDown(); }, 10000)) << "PortAudio's client did not see it";
    closed = std::chrono::steady_clock::now();
  });
  const double close = SecondsSince(closed);
  printf("the page's close took %.3f s after the server was killed\n", close);
  EXPECT_LT(close, 1.0) << "the close waited on the dead client";
  EXPECT_TRUE(LostWordsShown()) << bar->text;
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  const std::chrono::steady_clock::time_point quit = std::chrono::steady_clock::now();
  App->Modified = false;
  App->ClickMenu(0);
  EXPECT_LT(SecondsSince(quit), 10.0);
  EXPECT_FALSE(IsWindow(MainWindowHandle));
}

// Quit with the server frozen: the fade and the stop are given up in bounded time, PortAudio is
// left alone (ending it would wait on the server) and everything else is done.
TEST_F(ServerLoss, QuitWithTheServerFrozenWaitsOnNothing) {
  Play();
  jack.Freeze();
  Thaw thaw(jack, 12000);
  App->Modified = false;
  StopFileWriter();
  unlink((dir + "x64/settings.ini").c_str());
  const std::chrono::steady_clock::time_point quit = std::chrono::steady_clock::now();
  App->ClickMenu(0);
  const double quitSeconds = SecondsSince(quit);
  printf("Quit took %.3f s with the server frozen\n", quitSeconds);
  EXPECT_LT(quitSeconds, 5.0) << "Quit waited on the frozen server";
  EXPECT_TRUE(App->PortAudioUnsafe) << "PortAudio was ended with a call waiting on the server";
  EXPECT_FALSE(IsWindow(MainWindowHandle));
  EXPECT_EQ(App->Slots[slot].effect, nullptr) << "the plug-in was not closed";
  StopFileWriter();
  EXPECT_NE(ReadBytes(dir + "x64/settings.ini"), "") << "Quit did not write the settings";
}
