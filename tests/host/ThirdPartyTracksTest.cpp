// Debian's VST 2 plug-ins as tracks of the host: loaded by path, prepared in the host's request
// order, played through the audio callback behind the fixture generator, closed and unloaded.
#include <math.h>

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
    bool passesSound;  // default settings let the sine through
  };
  const Case cases[] = {
      {"/usr/lib/vst/3BandEQ-vst.so", true},
      {"/usr/lib/vst/PingPongPan-vst.so", true},
      {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", true},
      {"/usr/lib/vst/amsynth_vst.so", false},  // a synth: ignores the input, silent without notes
  };
  ASSERT_EQ(AddByName("FixtureGen"), 0);
  App->TargetGain = 1.0f;
  CurrentGain = 1.0f;
  App->FadeInLength = 24000;
  App->FadeInCounter = 24000;
  App->Playing = true;
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (access(c.path, R_OK) != 0) continue;
    tried += 1;
    const int slot = AddTrack(c.path, true);
    ASSERT_EQ(slot, 1);
    EXPECT_STREQ(App->Slots[slot].name, c.path);  // outside the program folder: kept whole
    std::vector<float> out(2 * 1024);
    float peak = 0;
    for (int block = 0; block < 20; ++block) {
      AudioCallback(nullptr, out.data(), 1024, 0, nullptr);
      for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, fabsf(v));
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
  if (tried == 0) GTEST_SKIP() << "no Debian VST 2 plug-ins installed";
  // A synth away from the first chain position triggers the one-time inputs warning.
  std::vector<std::string> warnings = WaitForWarnings(access("/usr/lib/vst/amsynth_vst.so", R_OK) == 0 ? 1 : 0);
  for (const std::string& text : warnings) EXPECT_EQ(text.rfind("This plugin ignore inputs.", 0), 0u) << text;
}
