// Closing the pages with a real output stream through the JACK dummy server: a device change
// restarts the stream, an export's close reopens it, a plain close leaves it alone.
#include <unistd.h>

#include "DialogsFixture.h"
#include "StatesLog.h"
#include "StreamSupport.h"

class DialogsAudio : public DialogsTest {
 public:
  void SetUp() override {
    needsAudioDevice = true;
    DialogsTest::SetUp();
    ASSERT_GT(App->DeviceCount, 0) << "no JACK server: run through scripts/test or set JACK_DEFAULT_SERVER";
    App->OutputDevice = PaV18_GetDefaultOutputDeviceID();
    AddWatchedTrackAndOpen();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(App->StreamOpen);
    ASSERT_TRUE(BlocksGo()) << "the stream does not run the chain";
    WinGuiTestClearBoxes();
  }
  void TearDown() override {
    DropStream();
    DialogsTest::TearDown();
  }
  // The callback runs its blocks (a few more pass within a moment); its passes are counted, which
  // also go on while the chain is held.
  static bool BlocksGo() { return WaitForBlocks(3, 3000); }
  // The page's row of the device in use; the device in use then taken for another one, so that
  // choosing the row changes the device.
  static int RowOfTheDeviceInUse() {
    int row = -1;
    for (int r = 0; r < App->DeviceCount; ++r) {
      if (App->DeviceIndex[r] == App->OutputDevice) row = r;
    }
    App->OutputDevice = -5;
    return row;
  }
};

TEST_F(DialogsAudio, DeviceChangeStopsTheStreamAndTheCloseOpensTheNewOne) {
  const int32_t device = App->OutputDevice;
  const int row = RowOfTheDeviceInUse();
  ASSERT_GE(row, 0);
  RunPage(kPageSettings, [&](HWND dialog) {
    WinGuiTestChooseItem(GetDlgItem(dialog, 0), row);
    EXPECT_STREQ(bar->text, "audio device changed");
    EXPECT_TRUE(App->AudioRestart);
    EXPECT_GE(App->MinBuffers, 2);
    // The callback fades out, counts its silent blocks and stops the stream itself.
    EXPECT_TRUE(WaitFor([] { return PaV18_StreamActive(App->Stream) == 0; }, 5000));
    const uint32_t stopped_at = App->ChainPasses.load();
    usleep(100 * 1000);
    EXPECT_EQ(App->ChainPasses.load(), stopped_at) << "the callback still runs after the stop";
  });
  EXPECT_EQ(App->OutputDevice, device);
  EXPECT_FALSE(App->AudioRestart);
  EXPECT_TRUE(App->StreamOpen);
  EXPECT_NE(App->Stream, nullptr);
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);
  EXPECT_TRUE(BlocksGo()) << "the new stream runs the chain";
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadBytes(dir + "exceptions.log"), "") << "aborting a stream that stopped itself is no error";
}

TEST_F(DialogsAudio, ExportPageCloseReopensOnlyAStreamTheExportClosed) {
  // Without an export: the running stream is left as it is, and the position still goes to 0.
  PaV18Stream* running = App->Stream;
  RunPage(kPageExport, [&](HWND) { App->PlayPosition = 777; });
  EXPECT_EQ(App->Stream, running);
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);
  EXPECT_EQ(App->PlayPosition, 0.0);

  // With an export: the render closes the stream; the close box opens a new one at 0.
  Duration = 1;
  App->ProjectLength = 0.25 * SampleRate;
  snprintf(App->ExportPath, kPathSize, "%sshort.wav", dir.c_str());
  RunPage(kPageExport, [&](HWND dialog) {
    WinGuiTestClickButton(GetDlgItem(dialog, 12));
    ASSERT_TRUE(WinGuiTestPumpUntil([dialog] { return Text(dialog, 6) == "Audio export completed"; }, 20000));
    EXPECT_FALSE(App->StreamOpen) << "the export closed the stream";
    const uint32_t passes = App->ChainPasses.load();
    usleep(60 * 1000);
    EXPECT_EQ(App->ChainPasses.load(), passes) << "no live blocks while the page is open after the export";
  });
  EXPECT_TRUE(App->StreamOpen);
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);
  EXPECT_EQ(App->PlayPosition, 0.0);
  EXPECT_TRUE(BlocksGo());
  EXPECT_EQ(ReadBytes(dir + "exceptions.log"), "") << "every PortAudio call succeeded";
}

// The main window's timer watches the stream all through an export (every 41 ms in the program):
// the render stopping the stream is no lost server, and the page's close opens the stream again.
TEST_F(DialogsAudio, ExportWatchedByTheMainWindowTimerStillReopensTheStream) {
  Duration = 1;
  App->ProjectLength = 0.25 * SampleRate;
  snprintf(App->ExportPath, kPathSize, "%swatched.wav", dir.c_str());
  RunPage(kPageExport, [&](HWND dialog) {
    WinGuiTestClickButton(GetDlgItem(dialog, 12));
    ASSERT_TRUE(WinGuiTestPumpUntil(
        [dialog] {
          App->ApplyAudioNotices();
          return Text(dialog, 6) == "Audio export completed";
        },
        20000));
  });
  EXPECT_FALSE(App->ServerGone.load()) << "the export's own stop of the stream was taken for a lost server";
  EXPECT_TRUE(App->StreamOpen) << "the page's close did not open the stream again";
  EXPECT_EQ(PaV18_StreamActive(App->Stream), 1);
  EXPECT_TRUE(BlocksGo());
}

// The same timer all through a device change: the restart's own stop of the stream (its countdown
// ends it) is no lost server, and once the page closes the new stream runs the chain again, so the
// track is heard, and no lost-server words are shown.
TEST_F(DialogsAudio, DeviceChangeWatchedByTheMainWindowTimerBringsTheSoundBack) {
  const int row = RowOfTheDeviceInUse();
  ASSERT_GE(row, 0);
  RunPage(kPageSettings, [&](HWND dialog) {
    WinGuiTestChooseItem(GetDlgItem(dialog, 0), row);
    EXPECT_TRUE(WinGuiTestPumpUntil(
        [] {
          App->ApplyAudioNotices();
          return PaV18_StreamActive(App->Stream) == 0;
        },
        5000));
    // The timer's ticks while the page stays open on the stopped stream.
    for (int tick = 0; tick < 5; ++tick) App->ApplyAudioNotices();
    EXPECT_FALSE(App->ServerGone.load()) << "the restart's stop was taken for a lost server";
  });
  const int processed = watch.blocks.load();
  EXPECT_TRUE(WinGuiTestPumpUntil(
      [&] {
        App->ApplyAudioNotices();
        return watch.blocks.load() >= processed + 5;
      },
      5000))
      << "the track is not processed again after the page's close";
  EXPECT_FALSE(App->ServerGone.load());
  EXPECT_EQ(std::string(bar->text).find("audio stream lost"), std::string::npos) << bar->text;
  EXPECT_TRUE(App->StreamRunning());
  EXPECT_TRUE(Boxes().empty());
}
