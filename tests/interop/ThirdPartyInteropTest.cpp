// Opens VST 2 plug-ins from Debian's packages: the proof that our declarations match the
// binary interface other hosts and plug-ins use.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestHost.h"

namespace {

// Loads each installed plug-in of the table into its own TestHost and checks the AEffect fields, a
// few dispatcher answers and the sound it produces. Sixteen blocks of a continuous sine go through
// in single precision, and the energy of the later half shows whether sound passes. Plug-ins that
// offer double precision are then stopped, switched and run for one more block. The home and XDG
// folders are redirected before the first load, so that plug-ins find the scratch folder whenever
// they look, and the folder is removed after the last unload.
struct ThirdPartyCase {
  const char* path;
  const char* entry;  // the only entry exported, or the first the host looks for
  int inputs;
  int outputs;
  bool passes_sound;  // its default settings let an input sine through
};

// Exports only "main" (the first two) or only "VSTPluginMain" (the lsp one); amsynth exports both.
const ThirdPartyCase kPlugins[] = {
    {"/usr/lib/vst/3BandEQ-vst.so", "main", 2, 2, true},
    {"/usr/lib/vst/PingPongPan-vst.so", "main", 2, 2, true},
    {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "VSTPluginMain", 2, 2, true},
    {"/usr/lib/vst/amsynth_vst.so", "VSTPluginMain", 0, 2, false},
};

// Rejects NaN as well as both infinities. An empty list counts as finite, so the caller checks the
// number of channels first.
bool AllFinite(const std::vector<std::vector<float>>& channels) {
  for (const auto& channel : channels) {
    for (float v : channel) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// Sum of squares over all channels, accumulated in double; no channels give 0.
double Energy(const std::vector<std::vector<float>>& channels) {
  double sum = 0.0;
  for (const auto& channel : channels) {
    for (float v : channel) sum += static_cast<double>(v) * v;
  }
  return sum;
}

TEST(ThirdPartyInterop, DebianPluginsOpenProcessAndClose) {
  // Some plug-ins keep files in the user's data folder: give them a scratch home.
  char home[] = "/tmp/sonorel-interop-home-XXXXXX";
  // mkdtemp writes the final name over the X characters, so `home` has to be a writable array.
  ASSERT_NE(mkdtemp(home), nullptr);
  setenv("HOME", home, 1);
  // The XDG variables take precedence over HOME where they are set, so redirecting HOME alone
  // would not be enough.
  setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
  int opened = 0;
  for (const ThirdPartyCase& p : kPlugins) {
    SCOPED_TRACE(p.path);
    if (access(p.path, R_OK) != 0) {
      ADD_FAILURE() << "missing plug-in (scripts/setup installs it): " << p.path;
      // A missing plug-in fails the test but does not keep the remaining ones from being tried.
      continue;
    }
    TestHost host;
    ASSERT_TRUE(host.Load(p.path)) << host.error();
    EXPECT_STREQ(host.entry_name(), p.entry);
    AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numInputs, p.inputs);
    EXPECT_EQ(e->numOutputs, p.outputs);
    EXPECT_GE(e->numParams, 0);
    EXPECT_GE(e->numPrograms, 0);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->uniqueID, 0);
    if (e->flags & effFlagsCanDoubleReplacing) {
      EXPECT_NE(e->processDoubleReplacing, nullptr);
    }
    EXPECT_GE(host.Dispatch(effGetVstVersion), 2000);
    // Either name is enough; only a plug-in that leaves both empty fails.
    EXPECT_FALSE(host.DispatchText(effGetEffectName).empty() && host.DispatchText(effGetProductString).empty());
    if (e->numParams > 0) {
      float value = e->getParameter(e, 0);
      EXPECT_GE(value, 0.0f);
      EXPECT_LE(value, 1.0f);
      host.DispatchText(effGetParamName, 0);  // must not crash or overrun
    }

    host.Start(48000.0, 512);
    std::vector<std::vector<float>> outputs;
    double in_energy = 0.0, out_energy = 0.0;
    for (int block = 0; block < 16; ++block) {
      // A plug-in without inputs gets an empty list here, and its input energy stays 0.
      std::vector<std::vector<float>> inputs(p.inputs, std::vector<float>(512));
      for (auto& channel : inputs) {
        for (int i = 0; i < 512; ++i) channel[i] = 0.25f * static_cast<float>(sin(2.0 * M_PI * 1000.0 * (block * 512 + i) / 48000.0));
      }
      outputs = host.ProcessFloat(inputs, 512);
      ASSERT_EQ(static_cast<int>(outputs.size()), p.outputs);
      ASSERT_TRUE(AllFinite(outputs));
      // The first 8 blocks, 4096 frames or about 85 ms, are left out, so sound that starts late or
      // fades in is not held against the plug-in.
      if (block >= 8) {
        in_energy += Energy(inputs);
        out_energy += Energy(outputs);
      }
    }
    if (p.passes_sound) {
      // One hundredth of the energy is a tenth of the amplitude (-20 dB): loose enough for default
      // settings that change the level, but silence fails.
      EXPECT_GT(out_energy, 0.01 * in_energy);
    }

    if (host.CanProcessDouble()) {
      host.Stop();
      host.Dispatch(effSetProcessPrecision, 0, 1);
      host.Start(48000.0, 512);
      // A constant input is enough, as only the channel count and finite samples are checked in
      // this pass.
      std::vector<std::vector<double>> inputs(p.inputs, std::vector<double>(512, 0.1));
      auto doubles = host.ProcessDouble(inputs, 512);
      ASSERT_EQ(static_cast<int>(doubles.size()), p.outputs);
      for (const auto& channel : doubles) {
        for (double v : channel) ASSERT_TRUE(std::isfinite(v));
      }
    }
    // Has to come before Unload, because it still reads the AEffect and the entry name.
    printf("%s: entry %s, %d in, %d out, %d params, flags 0x%x, double %s, %d host requests\n", p.path, host.entry_name(),
           e->numInputs, e->numOutputs, e->numParams, e->flags, host.CanProcessDouble() ? "yes" : "no",
           static_cast<int>(host.Requests().size()));
    host.Unload();
    ++opened;
  }
  // Reached with a lower count when a plug-in was skipped as missing.
  EXPECT_EQ(opened, static_cast<int>(sizeof(kPlugins) / sizeof(kPlugins[0])));
  std::string remove = std::string("rm -rf '") + home + "'";
  EXPECT_EQ(system(remove.c_str()), 0);
}

}  // namespace
