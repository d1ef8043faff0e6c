// Quit with a real output stream through the JACK dummy server: the stream stops and closes,
// PortAudio ends, the settings are written and nothing lands in the error log.
#include <functional>

#include "CommandsFixture.h"
#include "StreamSupport.h"

class QuitAudioTest : public CommandsTest {
 protected:
  void SetUp() override {
    needsAudioDevice = true;
    CommandsTest::SetUp();
    ASSERT_GT(App->DeviceCount, 0) << "no JACK server: run through scripts/test or set JACK_DEFAULT_SERVER";
    App->BuildMainMenu();
  }
  void TearDown() override {
    // Quit closed the stream and ended PortAudio; the pointer it leaves is not to be used again.
    App->Stream = nullptr;
    App->StreamOpen = false;
    CommandsTest::TearDown();
  }
};

TEST_F(QuitAudioTest, QuitStopsTheStreamAndEndsPortAudio) {
  App->OpenAudio();
  ASSERT_TRUE(App->StreamOpen);
  const std::string path = dir + "Playing.snrl";
  WriteBytes(path, "snrl=1\r\nsrate=48000\r\ntrack_id=0\r\neff=FixtureStates\r\n");
  App->OpenProjectFile(path.c_str());
  AEffect* effect = App->Slots[0].effect;
  ASSERT_NE(effect, nullptr);
  StatesWatch watch;
  effect->dispatcher(effect, effVendorSpecific, kStatesWatch, 0, &watch, 0.0f);
  App->ClickMenu(10);
  ASSERT_TRUE(App->Playing);
  ASSERT_TRUE(WaitFor([&] { return watch.blocks.load() >= 4; }, 3000)) << "the chain is not processed";

  App->ClickMenu(0);  // not modified: no prompt
  EXPECT_TRUE(WinGuiTestBoxes().empty());
  EXPECT_FALSE(App->Playing);
  EXPECT_FALSE(App->StreamOpen);
  EXPECT_FALSE(IsWindow(MainWindowHandle));
  const int blocks = watch.blocks.load();
  usleep(100 * 1000);  // five block durations at 48 kHz
  EXPECT_EQ(watch.blocks.load(), blocks) << "the callback still runs";
  EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
  EXPECT_EQ(ReadBytes(dir + "exceptions.log"), "");  // every PortAudio result was 0
  // The opened project became history state 1, and the settings say so.
  EXPECT_NE(ReadBytes(App->HistoryStatePath(1)).find("history=1"), std::string::npos);
  const std::string settings = ReadBytes(dir + "x64/settings.ini");
  EXPECT_NE(settings.find("history=1\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("history_all=1\r\n"), std::string::npos) << settings;
  // The instance is closed by the project teardown; it must not wait for a callback that is gone.
  App->Modified = false;
  EXPECT_TRUE(App->CloseProject(true, false));
}
