// Our three effects after bad input and after a switch-off, through the in-process host: a
// non-finite or absurdly large sample (from a misbehaving plug-in before them) disturbs at most
// its own frame, and switching off and on forgets everything played before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CaskoroDsp.h"
#include "EffectHost.h"
#include "LumettoDsp.h"
#include "WendrelDsp.h"

namespace {

const int kBlock = 512;
const int kBlocks = 8;  // long enough for Caskoro's echoes of the bad frame
const int kBadBlock = 2;  // the block that holds the bad sample
const int kBadFrame = 100;

struct EffectSetup {
  const char* name;
  std::vector<std::pair<int, const char*>> params;  // settings under which state matters
};

// Each effect set so that its state is audible: a resonant filter moved by the LFO, a long
// feedback on a short tempo, a fast pan swing.
const EffectSetup kEffects[] = {
    {"Wendrel",
     {{kWendrelFilterType, "Lowpass"}, {kWendrelFilterFreq, "300"}, {kWendrelFilterBandwidth, "5"},
      {kWendrelLfoTarget, "Filter Freq"}, {kWendrelLfoRate, "1/8"}}},
    {"Caskoro", {{kCaskoroDelayRate, "1/64"}, {kCaskoroFeedback, "90"}, {kCaskoroWetMix, "100"}}},
    {"Lumetto", {{kLumettoOscRate, "1/16"}, {kLumettoSidesVolAmplify, "6"}}},
};

// Noise-like, different on each side, varied by seed.
Stereo Signal(int frames, unsigned seed) {
  Stereo s(2, std::vector<double>(frames));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < frames; ++i) {
      unsigned h = (unsigned)(i * 2654435761u) ^ (c ? 0x9E3779B9u : 0u) ^ (seed * 0x85EBCA6Bu);
      h ^= h >> 15, h *= 2246822519u, h ^= h >> 13;
      s[c][i] = 0.4 * std::sin(0.013 * i * (c + 1) + seed) + 0.2 * ((double)(h >> 8) / (1u << 24) - 0.5);
    }
  return s;
}

std::unique_ptr<TestHost> StartEffect(const EffectSetup& effect) {
  std::unique_ptr<TestHost> host(new TestHost);
  if (!host->Load(EffectPath(effect.name))) {
    ADD_FAILURE() << effect.name << ": " << host->error();
    return nullptr;
  }
  SetTempo(*host, 240.0);
  host->Start(48000.0, kBlock);
  for (const auto& p : effect.params) EXPECT_TRUE(SetParamText(*host, p.first, p.second)) << p.second;
  return host;
}

// The first frame where the two differ in any bit, leaving out frame `except`, or -1.
long FirstDifference(const Stereo& a, const Stereo& b, long except = -1) {
  for (size_t i = 0; i < a[0].size(); ++i)
    for (int c = 0; c < 2; ++c)
      if ((long)i != except && std::memcmp(&a[c][i], &b[c][i], sizeof(double)) != 0) return (long)i;
  return -1;
}

TEST(EffectsRecovery, BadSamplesLeaveNothingBehind) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kBadValues[] = {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 1e300, -1e300, 1e9};
  const Stereo clean = Signal(kBlock * kBlocks, 1);
  const int bad_at = kBadBlock * kBlock + kBadFrame;
  for (const EffectSetup& effect : kEffects) {
    SCOPED_TRACE(effect.name);
    for (int channel = 0; channel < 2; ++channel) {
      // What the effect plays when the bad sample is silence.
      Stereo silenced = clean;
      silenced[channel][bad_at] = 0.0;
      std::unique_ptr<TestHost> reference = StartEffect(effect);
      if (!reference) return;
      const Stereo want = RunBlocks(*reference, silenced, kBlock);
      for (double bad : kBadValues) {
        SCOPED_TRACE(testing::Message() << "value " << bad << " on channel " << channel);
        Stereo in = clean;
        in[channel][bad_at] = bad;
        std::unique_ptr<TestHost> host = StartEffect(effect);
        if (!host) return;
        const Stereo got = RunBlocks(*host, in, kBlock);
        auto keep = KeepOnFailure(std::string(effect.name) + "_bad_input", got, &want);
        // Its own frame may pass it on (the host silences what is not finite); every other frame
        // is what silence in its place gives, so nothing of it stays in the effect's state.
        EXPECT_EQ(-1, FirstDifference(got, want, bad_at)) << "first frame that differs";
      }
    }
  }
}

// Two instances with different pasts, switched off and on, then given the same input: nothing
// of the past (filter state, echoes, pan position, LFO phase) may reach the new output.
TEST(EffectsRecovery, SwitchingOffForgetsThePast) {
  const double kInf = std::numeric_limits<double>::infinity();
  for (const EffectSetup& effect : kEffects) {
    SCOPED_TRACE(effect.name);
    std::unique_ptr<TestHost> a = StartEffect(effect), b = StartEffect(effect);
    if (!a || !b) return;
    RunBlocks(*a, Signal(kBlock * 7, 2), kBlock);
    Stereo poisoned = Signal(kBlock * 4 + 77, 3);
    poisoned[0][kBlock + 5] = kInf;  // a past that once held a bad sample
    RunBlocks(*b, poisoned, kBlock);
    a->Stop();
    b->Stop();
    a->Start(48000.0, kBlock);
    b->Start(48000.0, kBlock);
    const Stereo after = Signal(kBlock * 6, 4);
    const Stereo from_a = RunBlocks(*a, after, kBlock), from_b = RunBlocks(*b, after, kBlock);
    auto keep = KeepOnFailure(std::string(effect.name) + "_after_switch_off", from_b, &from_a);
    EXPECT_EQ(-1, FirstDifference(from_b, from_a)) << "first frame that differs";
  }
}

}  // namespace
