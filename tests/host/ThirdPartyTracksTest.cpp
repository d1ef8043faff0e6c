// Debian's VST 2 plug-ins as tracks of the host: loaded by path, prepared in the host's request
// order, played through the audio callback behind the fixture generator, closed and unloaded.
#include <math.h>

#include "../export/ExportTestSupport.h"
#include "Export.h"
#include "HostFixture.h"

class ThirdPartyTracksTest : public HostTest {
 protected:
  void SetUp() override {
    // Some plug-ins keep files in the user's folders: give them a scratch home.
    char home[] = "/tmp/sonorel-host-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    home_ = home;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
    HostTest::SetUp();
  }
  void TearDown() override {
    HostTest::TearDown();
    std::string command = "rm -rf '" + home_ + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  std::string home_;
};

TEST_F(ThirdPartyTracksTest, EffectsPlayBehindTheGeneratorAndCloseCleanly) {
  struct Case {
    const char* path;
    bool passesSound;  // default settings let the sine through, or make a tone of their own
  };
  const Case cases[] = {
      {"/usr/lib/vst/3BandEQ-vst.so", true},
      {"/usr/lib/vst/PingPongPan-vst.so", true},
      {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", true},
      {"/usr/lib/lxvst/DragonflyPlateReverb-vst.so", true},
      {"/usr/lib/vst/ZamComp-vst.so", true},  // one output: heard on both sides
      {"/usr/lib/vst/lsp-plugins/oscillator-mono.so", true},  // a generator with one output
  };
  ASSERT_EQ(AddByName("FixtureGen"), 0);
  App->TargetGain = 1.0f;
  CurrentGain = 1.0f;
  App->FadeInLength = 24000;
  App->FadeInCounter = 24000;
  App->Playing = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (access(c.path, R_OK) != 0) {
      ADD_FAILURE() << "missing plug-in (scripts/setup installs it)";
      continue;
    }
    const int slot = AddTrack(c.path, true);
    ASSERT_EQ(slot, 1);
    EXPECT_STREQ(App->Slots[slot].name, c.path);  // outside the program folder: kept whole
    const bool mono = App->Slots[slot].effect->numOutputs == 1;
    std::vector<float> out(2 * 1024);
    float peak = 0;
    for (int block = 0; block < 20; ++block) {
      AudioCallback(nullptr, out.data(), 1024, 0, nullptr);
      for (int i = 0; i < 1024; ++i) {
        ASSERT_TRUE(std::isfinite(out[2 * i]) && std::isfinite(out[2 * i + 1]));
        if (mono) {
          ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
        }
        peak = std::max(peak, std::max(fabsf(out[2 * i]), fabsf(out[2 * i + 1])));
      }
    }
    if (c.passesSound) {
      EXPECT_GT(peak, 0.1f);
      EXPECT_LE(peak, 1.0f);
    }
    CloseTrack(slot);
    EXPECT_EQ(Loader->modules[slot], nullptr);
    EXPECT_EQ(App->SlotCount, 1);
  }
  EXPECT_TRUE(WaitForWarnings(0).empty());
}

// amsynth's editor is GTK 2, which ends a GTK 3 process once loaded: refused from its file with
// a warning naming it and why, and the project goes on.
TEST_F(ThirdPartyTracksTest, AGtk2PluginIsRefusedWithoutLoading) {
  const char* amsynth = "/usr/lib/vst/amsynth_vst.so";
  ASSERT_EQ(access(amsynth, R_OK), 0) << "missing plug-in (scripts/setup installs it)";
  ASSERT_EQ(AddByName("FixtureGen"), 0);
  EXPECT_EQ(AddTrack(amsynth, true), -1);
  EXPECT_EQ(Loader->loading, nullptr);
  EXPECT_EQ(App->SlotCount, 1);
  EXPECT_NE(App->Slots[0].effect, nullptr);
  const std::vector<std::string> warnings = WaitForWarnings(1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], std::string("Cannot load plugin: ") + amsynth +
                             "\nIt is built on GTK 2 (it needs libgtk-x11-2.0.so.0),\nand GTK 2 cannot run beside this "
                             "program's GTK 3.");
}

// LSP's mono oscillator as the only track: the WAV export holds its tone on both channels alike.
TEST_F(ThirdPartyTracksTest, AMonoGeneratorIsExportedOnBothChannels) {
  const char* oscillator = "/usr/lib/vst/lsp-plugins/oscillator-mono.so";
  ASSERT_EQ(access(oscillator, R_OK), 0) << "missing plug-in (scripts/setup installs it)";
  const int slot = AddTrack(oscillator, true);
  ASSERT_EQ(slot, 0);
  ASSERT_EQ(App->Slots[slot].effect->numOutputs, 1);
  SampleRate = 48000;
  App->TargetGain = 1.0f;
  App->ProjectLength = 48000;
  App->WavBits = 32;
  App->ExportFormat = kExportWav;
  const std::string path = home_ + "/oscillator.wav";
  snprintf(App->ExportPath, kPathSize, "%s", path.c_str());
  App->Render();
  const DecodedAudio audio = ReadWav(path);
  ASSERT_TRUE(audio.ok);
  ASSERT_EQ(audio.channels, 2);
  ASSERT_EQ(audio.frames(), 48000);
  for (long j = 0; j < audio.frames(); ++j) ASSERT_EQ(audio.samples[2 * j], audio.samples[2 * j + 1]) << j;
  EXPECT_GT(audio.Rms(0, 24000, 48000), 0.01) << "the oscillator's tone";
}
