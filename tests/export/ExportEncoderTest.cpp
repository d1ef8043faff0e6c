// Export targets: Ogg Vorbis and MP3 files decode (with decoders independent of the encoders) to
// the channels, rate, length and levels written; failures of set-up and writing are reported.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Export.h"
#include "ExportTestSupport.h"

namespace {

class ExportEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = MakeScratchFolder(); }
  void TearDown() override { RemoveFolder(folder); }

  // Writes `frames` frames of a 440 Hz sine at 0.5 on the left and a 1000 Hz sine at 0.25 on
  // the right, in export blocks, then finishes and closes the target.
  void WriteTones(ExportOutput& output, int32_t rate, long frames) {
    const int32_t block = ExportBlockFrames(rate);
    std::vector<double> left(block), right(block);
    for (long done = 0; done < frames;) {
      const int32_t n = (int32_t)(frames - done < block ? frames - done : block);
      for (int32_t j = 0; j < n; ++j) {
        const double t = (double)(done + j) / rate;
        left[j] = 0.5 * sin(2 * M_PI * 440 * t);
        right[j] = 0.25 * sin(2 * M_PI * 1000 * t);
      }
      ASSERT_TRUE(output.WriteBlock(left.data(), right.data(), n));
      done += n;
    }
    ASSERT_TRUE(output.Finish());
    ASSERT_TRUE(output.Close());
    ASSERT_TRUE(output.Commit());
  }

  std::string folder;
};

TEST(ExportSettings, QualityAndBlockTables) {
  struct OggRow {
    int kbps;
    float quality;
  } ogg[] = {{0, -0.1f}, {95, -0.1f}, {96, 0.3f}, {127, 0.3f}, {128, 0.65f}, {191, 0.65f},
             {192, 0.88f}, {255, 0.88f}, {256, 1.0f}, {-1, -0.1f}};
  for (const OggRow& r : ogg) EXPECT_EQ(OggQualityForKbps(r.kbps), r.quality) << r.kbps;
  struct Mp3Row {
    int kbps;
    int quality;
  } mp3[] = {{-1, 9}, {127, 9}, {128, 7}, {191, 7}, {192, 4}, {255, 4}, {256, 1}, {319, 1}, {320, 0}};
  for (const Mp3Row& r : mp3) EXPECT_EQ(Mp3QualityForKbps(r.kbps), r.quality) << r.kbps;
  struct BlockRow {
    int rate;
    int frames;
  } blocks[] = {{48000, 2000}, {44100, 1838}, {8000, 333}, {11025, 459}, {96000, 4000}, {192000, 8000}};
  for (const BlockRow& r : blocks) EXPECT_EQ(ExportBlockFrames(r.rate), r.frames) << r.rate;
}

TEST_F(ExportEncoderTest, OggDecodesToWrittenChannelsLengthLevelsAndEncoderTag) {
  struct Row {
    int32_t rate;
    long frames;
  } rows[] = {{48000, 48000 * 2 + 777}, {44100, 1000}};  // a partial last block; a single short block
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rate);
    const std::string path = folder + "tones.ogg";
    ExportOutput output;
    ASSERT_TRUE(output.Open(kExportOgg, path.c_str(), 0, 2, r.rate));
    char error[160] = "";
    ASSERT_TRUE(output.SetUpEncoder(256, 320, ExportBlockFrames(r.rate), error, sizeof(error))) << error;
    WriteTones(output, r.rate, r.frames);
    const DecodedAudio audio = DecodeOgg(path);
    const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded-" + testing::PrintToString(r.rate), audio);
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.rate, r.rate);
    EXPECT_EQ(audio.frames(), r.frames);
    EXPECT_EQ(audio.comments, std::vector<std::string>{"ENCODER=Sonorel"});
    const long from = r.frames / 4, to = r.frames * 3 / 4;
    EXPECT_NEAR(audio.Rms(0, from, to), 0.5 / sqrt(2.0), 0.02);
    EXPECT_NEAR(audio.Rms(1, from, to), 0.25 / sqrt(2.0), 0.02);
  }
}

TEST_F(ExportEncoderTest, Mp3DecodesToWrittenChannelsLengthAndLevels) {
  const int32_t rate = 48000;
  const long frames = rate * 3 + 1234;
  for (int kbps : {128, 320}) {
    SCOPED_TRACE(kbps);
    const std::string path = folder + "tones.mp3";
    ExportOutput output;
    ASSERT_TRUE(output.Open(kExportMp3, path.c_str(), 0, 2, rate));
    char error[160] = "";
    ASSERT_TRUE(output.SetUpEncoder(256, kbps, ExportBlockFrames(rate), error, sizeof(error))) << error;
    WriteTones(output, rate, frames);
    const DecodedAudio audio = DecodeMp3(path);
    const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded-" + testing::PrintToString(kbps), audio);
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.channels, 2);
    // At low quality LAME may resample (48000 to 32000 Hz); the duration must hold either way.
    if (kbps == 320) {
      EXPECT_EQ(audio.rate, rate);
    }
    ASSERT_GT(audio.rate, 0);
    // The info frame tells the decoder the encoder delay and padding: the length comes back whole.
    EXPECT_NEAR((double)audio.frames() / (double)audio.rate, (double)frames / rate, 1.0 / (double)audio.rate);
    const long from = audio.frames() / 4, to = audio.frames() * 3 / 4;
    EXPECT_NEAR(audio.Rms(0, from, to), 0.5 / sqrt(2.0), 0.02);
    EXPECT_NEAR(audio.Rms(1, from, to), 0.25 / sqrt(2.0), 0.02);
  }
}

TEST_F(ExportEncoderTest, Mp3InfoFrameGivesPlayersVbrAndTheLength) {
  // Noise swelling and fading block by block: frame sizes vary, so a length guessed from the first
  // frame would be wrong. A stopped export (no flush) gets the info frame for what it holds.
  const int32_t rate = 48000;
  const int32_t block = ExportBlockFrames(rate);
  const int blocks = 12 * 24;  // 12 s
  struct Row {
    int kbps;
    bool finished;
  } rows[] = {{320, true}, {128, true}, {320, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kbps << (r.finished ? " finished" : " stopped"));
    const std::string path = folder + "info.mp3";
    ExportOutput output;
    ASSERT_TRUE(output.Open(kExportMp3, path.c_str(), 0, 2, rate));
    char error[160] = "";
    ASSERT_TRUE(output.SetUpEncoder(256, r.kbps, block, error, sizeof(error))) << error;
    std::vector<double> left(block), right(block);
    uint32_t seed = 7;
    for (int b = 0; b < blocks; ++b) {
      const double level = b % 48 < 24 ? 0.02 + 0.03 * (b % 24) : 0.7 - 0.03 * (b % 24);
      for (int32_t j = 0; j < block; ++j) {
        seed = seed * 1664525u + 1013904223u;
        left[j] = level * ((double)(seed >> 8) / 16777216.0 - 0.5);
        right[j] = 0.2 * sin(j * 0.03) + 0.5 * left[j];
      }
      ASSERT_TRUE(output.WriteBlock(left.data(), right.data(), block));
    }
    if (r.finished) {
      ASSERT_TRUE(output.Finish());
    }
    ASSERT_TRUE(output.Close());
    ASSERT_TRUE(output.Commit());
    const Mp3Probe probe = ProbeMp3(path);
    ASSERT_TRUE(probe.found);
    EXPECT_TRUE(probe.vbr);
    const double seconds = (double)blocks * block / rate;
    const DecodedAudio audio = DecodeMp3(path);
    const KeepAudioOnFailure kept = KeepDecodedOnFailure(
        "decoded-" + std::to_string(r.kbps) + (r.finished ? "-finished" : "-stopped"), audio);
    ASSERT_GT(audio.rate, 0);
    const double decoded = (double)audio.frames() / (double)audio.rate;
    if (r.finished) {
      EXPECT_NEAR(probe.seconds, seconds, 0.011);
      EXPECT_NEAR(decoded, seconds, 1.0 / (double)audio.rate);
    } else {
      // Only what the encoder still held is missing: a few frames.
      for (double length : {probe.seconds, decoded}) {
        EXPECT_LE(length, seconds);
        EXPECT_GE(length, seconds - 4 * 1152.0 / rate);
      }
    }
  }
}

TEST_F(ExportEncoderTest, HigherSettingsGiveLargerFiles) {
  // The kbps settings reach the encoders: more bits, larger files.
  const int32_t rate = 48000;
  for (int format : {kExportOgg, kExportMp3}) {
    SCOPED_TRACE(format);
    long sizes[2];
    const int settings[2][2] = {{96, 128}, {256, 320}};
    for (int k = 0; k < 2; ++k) {
      const std::string path = folder + "size" + std::to_string(k);
      ExportOutput output;
      ASSERT_TRUE(output.Open(format, path.c_str(), 0, 2, rate));
      char error[160] = "";
      ASSERT_TRUE(output.SetUpEncoder(settings[k][0], settings[k][1], ExportBlockFrames(rate), error, sizeof(error)));
      // Noise: tones compress too well to show the bit rate.
      std::vector<double> noise(ExportBlockFrames(rate));
      uint32_t seed = 12345;
      for (int block = 0; block < 48; ++block) {
        for (double& v : noise) {
          seed = seed * 1664525u + 1013904223u;
          v = ((double)(seed >> 8) / 16777216.0 - 0.5) * 0.5;
        }
        ASSERT_TRUE(output.WriteBlock(noise.data(), noise.data(), (int32_t)noise.size()));
      }
      ASSERT_TRUE(output.Finish());
      ASSERT_TRUE(output.Close());
      ASSERT_TRUE(output.Commit());
      sizes[k] = FileSize(path);
    }
    EXPECT_GT(sizes[1], sizes[0] * 3 / 2);
  }
}

TEST_F(ExportEncoderTest, EncoderSetUpFailureIsReportedAndLeavesNoFile) {
  struct Row {
    int format;
    int32_t rate;
    const char* message;
    const char* logged;  // the failed call, named in the error output
  } rows[] = {
      // A rate Vorbis does not implement.
      {kExportOgg, 400000, "vorbis encode init  return -130", "vorbis_encode_init_vbr returned -130"},
      {kExportMp3, 0, "lame encode init  return -1", "lame_set_in_samplerate returned -1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    const std::string path = folder + "refused";
    ExportOutput output;
    ASSERT_TRUE(output.Open(r.format, path.c_str(), 0, 2, r.rate));
    char error[160] = "";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(output.SetUpEncoder(256, 320, 2000, error, sizeof(error)));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(error, r.message);
    EXPECT_NE(logged.find(r.logged), std::string::npos) << logged;
    output.Close();
    output.Remove();
    EXPECT_FALSE(PathExists(path));
  }
}

TEST_F(ExportEncoderTest, AFailingEncoderCallFailsTheExportNamesTheCallAndLeavesNoFile) {
  struct Row {
    int format;
    const char* call;
  } rows[] = {
      {kExportMp3, "lame_encode_buffer_float"}, {kExportMp3, "lame_encode_flush"},
      {kExportOgg, "vorbis_analysis_wrote"},    {kExportOgg, "vorbis_analysis"},
      {kExportOgg, "vorbis_bitrate_addblock"},  {kExportOgg, "ogg_stream_packetin"},
  };
  std::vector<double> tone(2000);
  for (int j = 0; j < 2000; ++j) tone[j] = 0.5 * sin(j * 0.05);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    const std::string path = folder + "failing";
    ExportOutput output;
    ASSERT_TRUE(output.Open(r.format, path.c_str(), 0, 2, 48000));
    char error[160] = "";
    ASSERT_TRUE(output.SetUpEncoder(256, 320, 2000, error, sizeof(error)));
    ExportFailingCallForTests = r.call;
    testing::internal::CaptureStderr();
    bool ok = true;
    for (int block = 0; block < 50 && ok; ++block) ok = output.WriteBlock(tone.data(), tone.data(), 2000);
    if (ok) ok = output.Finish();
    ok = output.Close() && ok;
    const std::string logged = testing::internal::GetCapturedStderr();
    ExportFailingCallForTests = nullptr;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(output.EncoderFailed());
    EXPECT_FALSE(output.Commit());
    EXPECT_NE(logged.find(std::string(r.call) + " returned -1"), std::string::npos) << logged;
    output.Remove();
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{});
  }
}

TEST_F(ExportEncoderTest, FullDiskFailsTheWriteOrTheFinish) {
  // /dev/full takes the open and fails every write that reaches it; it must survive Remove.
  for (int format : {kExportWav, kExportOgg, kExportMp3}) {
    SCOPED_TRACE(format);
    ExportOutput output;
    ASSERT_TRUE(output.Open(format, "/dev/full", 32, 2, 48000));
    char error[160] = "";
    ASSERT_TRUE(output.SetUpEncoder(256, 320, 2000, error, sizeof(error)));
    std::vector<double> tone(2000);
    for (int j = 0; j < 2000; ++j) tone[j] = 0.5 * sin(j * 0.05);
    bool ok = true;
    for (int block = 0; block < 100 && ok; ++block) ok = output.WriteBlock(tone.data(), tone.data(), 2000);
    if (ok) ok = output.Finish();
    if (ok) ok = output.Close();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(output.Close());
    output.Remove();
    EXPECT_TRUE(PathExists("/dev/full"));
  }
}

}  // namespace

namespace {

TEST_F(ExportEncoderTest, TargetsClosedWithoutFinishStillDecode) {
  // A stopped export closes without the end step: Ogg lacks its last pages, MP3 its flush.
  const int32_t rate = 48000;
  for (int format : {kExportOgg, kExportMp3}) {
    SCOPED_TRACE(format);
    const std::string path = folder + "unfinished";
    ExportOutput output;
    ASSERT_TRUE(output.Open(format, path.c_str(), 0, 2, rate));
    char error[160] = "";
    ASSERT_TRUE(output.SetUpEncoder(256, 320, 2000, error, sizeof(error)));
    std::vector<double> tone(2000);
    uint32_t seed = 99;
    for (int block = 0; block < 25; ++block) {
      for (int j = 0; j < 2000; ++j) {  // noise fills the encoders' pages as music would
        seed = seed * 1664525u + 1013904223u;
        tone[j] = ((double)(seed >> 8) / 16777216.0 - 0.5) * 0.5;
      }
      ASSERT_TRUE(output.WriteBlock(tone.data(), tone.data(), 2000));
    }
    ASSERT_TRUE(output.Close());
    ASSERT_TRUE(output.Commit());
    const DecodedAudio audio = format == kExportOgg ? DecodeOgg(path) : DecodeMp3(path);
    const KeepAudioOnFailure kept = KeepDecodedOnFailure("decoded-" + std::to_string(format), audio);
    EXPECT_EQ(audio.channels, 2);
    // Only what the encoder held back is missing: Ogg pages of about 4 kB, a few MP3 frames.
    EXPECT_GT(audio.frames(), 25000);
    EXPECT_LE(audio.frames(), 50000 + 4 * 1152);
  }
}

}  // namespace
