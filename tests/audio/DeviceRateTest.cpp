// The rate list comes from what the device accepts: a JACK dummy server of the test's own at 44100 Hz.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "HostFixture.h"

extern char** environ;

class DeviceRateTest : public HostTest {
 protected:
  void SetUp() override {
    server_ = "sonorel-rate-" + std::to_string(getpid());
    const char* argv[] = {"jackd", "--no-realtime", "-n", server_.c_str(), "-d", "dummy", "-r", "44100", "-p", "512", nullptr};
    ASSERT_EQ(posix_spawnp(&jackd_, "jackd", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const std::string wait = "jack_wait -s " + server_ + " -w -t 20 >/dev/null 2>&1";
    ASSERT_EQ(system(wait.c_str()), 0) << "jackd did not start";
    // The server answers before its driver has registered the playback ports, and PortAudio
    // lists no output device until they are there: wait for them on a loaded machine.
    const std::string ports = "for i in $(seq 200); do jack_lsp -s " + server_ +
                              " 2>/dev/null | grep -q '^system:playback_1$' && exit 0; sleep 0.1; done; exit 1";
    ASSERT_EQ(system(ports.c_str()), 0) << "jackd has no playback ports";
    const char* previous = getenv("JACK_DEFAULT_SERVER");
    had_previous_ = previous != nullptr;
    if (previous) previous_ = previous;
    setenv("JACK_DEFAULT_SERVER", server_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    SampleRate = 48000;
    HostTest::SetUp();
  }
  void TearDown() override {
    HostTest::TearDown();
    if (jackd_ > 0) {
      kill(jackd_, SIGTERM);
      waitpid(jackd_, nullptr, 0);
    }
    SampleRate = 48000;
    BlockSize = 1024;
    if (had_previous_) {
      setenv("JACK_DEFAULT_SERVER", previous_.c_str(), 1);
    } else {
      unsetenv("JACK_DEFAULT_SERVER");
    }
  }
  std::string server_, previous_;
  bool had_previous_ = false;
  pid_t jackd_ = -1;
};

TEST_F(DeviceRateTest, TheProjectRateMovesToTheRateTheDeviceOffers) {
  ASSERT_GE(App->DeviceCount, 1);
  ASSERT_EQ(App->RateCount, 1);
  EXPECT_STREQ(App->RateTexts[0], "44100");
  EXPECT_EQ(App->RateIndex, 0);
  EXPECT_EQ(SampleRate, 44100);
  EXPECT_EQ(BlockSize, 1024);
  EXPECT_EQ(App->ProjectLength, 44100.0 * Duration);
  EXPECT_EQ(App->OutputDevice, App->DeviceIndex[0]);
  // And the stream opens at that rate.
  App->OpenAudio();
  EXPECT_TRUE(App->StreamOpen);
  EXPECT_EQ(App->FadeWaitMs, 47);
  EXPECT_EQ(App->FadeInLength, 22050);
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);
  Pa_AbortStream(App->Stream);
  Pa_CloseStream(App->Stream);
  App->Stream = nullptr;
  App->StreamOpen = false;
}
