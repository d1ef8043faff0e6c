// Every effect, in every setting that moves something with the tempo, keeps its output
// finite and bounded when the host reports no tempo, or drops it mid-run, in either the
// single- or the double-precision path.
#include <gtest/gtest.h>

#include "CaskoroDsp.h"
#include "EffectHost.h"
#include "LumettoDsp.h"
#include "WendrelDsp.h"

namespace {

// Plays noise through each setting under three tempo sequences and in both precisions, 42 runs in
// all, each on its own host. A run sets the first tempo, starts the effect, applies the parameters
// by their display texts, then plays three stretches of 60 blocks, changing the tempo between
// stretches while the effect's state carries on. A tempo of 0 stands for a host that reports none.
// Each block must be finite, and the peak over the whole run is judged at the end.
struct Setting {
  const char* module;
  std::vector<std::pair<int, const char*>> params;
};

// Parameters not listed keep their defaults. Each list needs at least one entry, because the trace
// below reads the first, whose text also tells apart the settings of one module.
const Setting kSettings[] = {
    {"Wendrel", {{kWendrelLfoTarget, "Filter Freq"}, {kWendrelLfoWave, "Saw"}, {kWendrelLfoRate, "1/16"},
                 {kWendrelLfoDepth, "100"}}},
    {"Wendrel", {{kWendrelFilterType, "Lowpass"}, {kWendrelFilterFreq, "20000"},
                 {kWendrelLfoTarget, "Filter Bandwidth"}, {kWendrelLfoWave, "Sine Half 2"},
                 {kWendrelLfoRate, "32/1"}}},
    {"Wendrel", {{kWendrelFilterType, "Highpass"}, {kWendrelLfoTarget, "Filter Mix"},
                 {kWendrelLfoWave, "Triangle"}, {kWendrelLfoReset, "Yes"}}},
    {"Caskoro", {{kCaskoroDelayRate, "4/1"}, {kCaskoroPingPong, "Dotted 2"}, {kCaskoroFeedback, "99"},
                 {kCaskoroWetMix, "100"}}},
    {"Caskoro", {{kCaskoroDelayRate, "1/64"}, {kCaskoroPingPong, "Triplet"}, {kCaskoroFeedback, "99"}}},
    {"Lumetto", {{kLumettoOscRate, "1/32"}, {kLumettoOscWave, "Square"}, {kLumettoStartPosition, "60"},
                 {kLumettoPanWidth, "100"}, {kLumettoSidesVolAmplify, "22"}}},
    {"Lumetto", {{kLumettoOscRate, "32/1"}, {kLumettoOscWave, "Saw Rev"}, {kLumettoPanOffset, "-40"},
                 {kLumettoOscRateMs, "64000"}}},
};

TEST(EffectsNoTempo, OutputStaysFiniteAndBounded) {
  // Tempo per stretch of blocks: never, then lost, then back at another tempo.
  const std::vector<double> tempo_runs[] = {{0, 0, 0}, {120, 0, 97}, {0, 60, 0}};
  for (const Setting& setting : kSettings) {
    for (const auto& tempos : tempo_runs) {
      for (bool use_float : {false, true}) {
        SCOPED_TRACE(std::string(setting.module) + " " + setting.params[0].second + " tempos " +
                     std::to_string(tempos[0]) + "," + std::to_string(tempos[1]) + (use_float ? " float" : " double"));
        TestHost host;
        ASSERT_TRUE(host.Load(EffectPath(setting.module))) << host.error();
        // Set before the start as well, so that the effect does not begin under a tempo other than
        // that of its first stretch.
        SetTempo(host, tempos[0]);
        host.Start(48000, 512);
        for (const auto& p : setting.params) ASSERT_TRUE(SetParamText(host, p.first, p.second));
        unsigned seed = 99;
        double peak = 0;
        for (double tempo : tempos) {
          SetTempo(host, tempo);
          for (int b = 0; b < 60; ++b) {
            Stereo in(2, std::vector<double>(512));
            for (int i = 0; i < 512; ++i)
              for (int c = 0; c < 2; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits give a value from -0.5 up to just below 0.5. The low bits of
                // such a generator repeat after short periods, so they are dropped.
                in[c][i] = (double)(seed >> 8) / (1u << 24) - 0.5;
              }
            Stereo out;
            if (use_float) {
              std::vector<std::vector<float>> fin(2, std::vector<float>(512));
              // The cast loses nothing, as these 24-bit samples fit a float exactly, so both
              // precisions get the same input.
              for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i) fin[c][i] = (float)in[c][i];
              auto fout = host.ProcessFloat(fin, 512);
              out.assign(2, std::vector<double>(512));
              for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i) out[c][i] = fout[c][i];
            } else {
              out = host.ProcessDouble(in, 512);
            }
            // Must come before the peak: std::max keeps the old peak when compared with a NaN, so
            // the bound below would not notice one.
            ASSERT_TRUE(AllFinite(out)) << "block " << b;
            for (const auto& ch : out)
              for (double v : ch) peak = std::max(peak, std::fabs(v));
          }
        }
        // Loud but bounded: the resonant filter, the longest feedback, the widest side gain.
        EXPECT_LT(peak, 100.0);
        // Silence would pass the upper bound too, so the output must also have been heard.
        EXPECT_GT(peak, 0.01);
      }
    }
  }
}

}  // namespace
