// The render and the live stream through JACK: the export closes the running stream, and closing
// the Export page afterwards (position 0, stream reopened) brings the sound back.
#include <gtest/gtest.h>
#include <pa_jack.h>

#include <string>

#include "Export.h"
#include "ExportTestSupport.h"
#include "HostFixture.h"
#include "JackCapture.h"
#include "StreamSupport.h"

namespace {

class ExportStreamTest : public HostTest {
 protected:
  void SetUp() override {
    needsAudioDevice = true;
    HostTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GT(App->DeviceCount, 0) << "no JACK server: run through scripts/test or set JACK_DEFAULT_SERVER";
    ASSERT_EQ(SampleRate, 48000) << "the JACK dummy server must run at 48000 Hz";
    ASSERT_GE(AddByName("FixtureGen"), 0);  // 0.5 sine
    ASSERT_GE(AddByName("FixtureGain"), 0);  // x2
    App->TargetGain = 0.25f;
    std::string error;
    ASSERT_TRUE(capture.Open(&error)) << error;
    folder = MakeScratchFolder();
  }
  void TearDown() override {
    KeepCaptureOnFailure(capture);
    DropStream();
    RemoveFolder(folder);
    HostTest::TearDown();
  }
  void OpenAndConnect() { OpenStreamInto(capture); }
  float PeakOfNext(double seconds) {
    const size_t from = capture.Frames();
    EXPECT_TRUE(capture.WaitFor(from, (size_t)(seconds * 48000)));
    const size_t end = capture.Frames();
    return capture.Peak(0, end - 12000, end);
  }

  JackCapture capture;
  std::string folder;
};

TEST_F(ExportStreamTest, ExportClosesTheLiveStreamAndThePageCloseReopensItAtZero) {
  OpenAndConnect();
  App->ClickMenu(kCommandPlay);
  EXPECT_NEAR(PeakOfNext(1.0), 0.25f, 0.01f);
  EXPECT_GT(App->PlayPosition, 0);

  for (int format : {kExportWav, kExportOgg, kExportMp3}) {
    SCOPED_TRACE(format);
    App->ExportFormat = format;
    App->ProjectLength = 48000.0 * 3;
    const std::string path = folder + "live" + std::to_string(format);
    snprintf(App->ExportPath, kPathSize, "%s", path.c_str());
    App->RewindTransport();  // the Export command, before its page opens
    App->Render();
    EXPECT_FALSE(App->StreamOpen);
    EXPECT_EQ(App->Stream, nullptr);
    EXPECT_EQ(App->PlayPosition, 48000.0 * 3);
    const DecodedAudio audio = format == kExportWav ? ReadWav(path) : format == kExportOgg ? DecodeOgg(path) : DecodeMp3(path);
    const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded-" + testing::PrintToString(format), audio);
    ASSERT_EQ(audio.channels, 2);
    EXPECT_NEAR(audio.Rms(0, 48000, 96000), 0.25 / sqrt(2.0), 0.01);

    // What closing the Export page does: the stream runs again and resumes every instance, so
    // the chain is heard while the transport stays stopped at 0.
    App->PlayPosition = 0;
    OpenAndConnect();
    EXPECT_NEAR(PeakOfNext(1.0), 0.25f, 0.01f);
    EXPECT_FALSE(App->Playing);
    EXPECT_EQ(App->PlayPosition, 0);
  }
  // Aborting and closing a healthy stream logs nothing.
  EXPECT_FALSE(PathExists(dir + "exceptions.log"));
}

}  // namespace
