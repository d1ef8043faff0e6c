// The render and the live stream through JACK: the export closes the running stream, and closing
// the Export page afterwards (position 0, stream reopened) brings the sound back; the time
// information the live blocks are told.
#include <gtest/gtest.h>
#include <pa_jack.h>

#include <string>

#include "Export.h"
#include "ExportTestSupport.h"
#include "HostFixture.h"
#include "JackCapture.h"
#include "StreamSupport.h"
#include "fixtures/TransportProbe.h"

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

// While playing, every block of the stream is told its position in samples and in quarter notes at
// the project's tempo, and a clock that moves; paused, the position and the beat hold still while
// the clock goes on.
TEST_F(ExportStreamTest, LiveBlocksAreToldTheirPositionInBeatsAndTheMonotonicClock) {
  ASSERT_NO_FATAL_FAILURE(LinkModules(HOST_FIXTURE_DIR, {"FixtureTransportProbe"}));
  const int slot = AddByName("FixtureTransportProbe");
  ASSERT_GE(slot, 0);
  AEffect* probe = App->Slots[slot].effect;
  App->ProjectLength = 48000.0 * 600;
  Tempo = 97;
  OpenAndConnect();
  const VstInt32 told = kVstNanosValid | kVstPpqPosValid | kVstTempoValid;
  struct Phase {
    const char* what;
    int command;
    bool playing;
  } phases[] = {{"playing", kCommandPlay, true}, {"paused", kCommandPause, false}};
  static TransportLog logs[2];
  for (int p = 0; p < 2; ++p) {
    const Phase& phase = phases[p];
    TransportLog& log = logs[p];
    SCOPED_TRACE(phase.what);
    App->ClickMenu(phase.command);
    // Handed over after the command: every block it records comes after it.
    ASSERT_EQ(probe->dispatcher(probe, effVendorSpecific, kTransportProbeLog, 0, &log, 0), 1);
    const bool recordedEnough = WaitFor([&] { return log.recorded.load() >= 24; }, 10000);
    probe->dispatcher(probe, effVendorSpecific, kTransportProbeLog, 0, nullptr, 0);
    ASSERT_TRUE(recordedEnough);
    const int recorded = log.recorded.load();
    for (int i = 0; i < recorded; ++i) {
      SCOPED_TRACE(i);
      const TransportEntry& entry = log.entries[i];
      EXPECT_EQ(entry.frames, 1024);
      EXPECT_NEAR(entry.ppqPos, entry.samplePos / 48000.0 * 97.0 / 60.0, 1e-9);
      EXPECT_EQ(entry.tempo, 97.0);
      EXPECT_EQ(entry.flags & (told | kVstTransportPlaying), phase.playing ? told | kVstTransportPlaying : told);
      if (i == 0) continue;
      const TransportEntry& previous = log.entries[i - 1];
      EXPECT_EQ(entry.samplePos - previous.samplePos, phase.playing ? 1024.0 : 0.0);
      EXPECT_GT(entry.nanoSeconds, previous.nanoSeconds);
    }
    EXPECT_GT(log.entries[recorded - 1].ppqPos, 0.0);  // played past the start: the beat is not 0
  }
  Tempo = 120;
}

}  // namespace
