// Lumetto's pan measured from its output: with equal inputs on both sides the pan and the
// gain can be read back per sample, and are checked against the pan law, the once-per-block
// oscillator with its linear ramp, and the pan-range rule.
#include <gtest/gtest.h>

#include "EffectHost.h"
#include "LumettoDsp.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kRate = 44100;

struct Reading {
  std::vector<double> pan, gain;
};

// Inputs of 1 on both sides: left = g (1 - pan), right = g (1 + pan).
Reading Read(const Stereo& out) {
  Reading r;
  for (size_t i = 0; i < out[0].size(); ++i) {
    double sum = out[0][i] + out[1][i];
    r.pan.push_back((out[1][i] - out[0][i]) / sum);
    r.gain.push_back(sum / 2);
  }
  return r;
}

typedef double (*Shape)(double x);  // 0..1 over one period, x in [0, 1)

const struct {
  const char* name;
  Shape shape;
} kShapes[] = {
    {"Sine", [](double x) { return 0.5 - 0.5 * std::cos(2 * kPi * x); }},
    {"Triangle", [](double x) { return x <= 0.5 ? 2 * x : 2 * (1 - x); }},
    {"Saw", [](double x) { return x <= 0.75 ? 4 * x / 3 : 4 * (1 - x); }},
    {"Saw Rev", [](double x) { return x <= 0.25 ? 4 * x : 4 * (1 - x) / 3; }},
    {"Square", [](double x) { return x > 0.5 ? 1.0 : 0.0; }},
    {"Sine Half", [](double x) { return std::sin(kPi * x); }},
    {"Sine Half 2", [](double x) { return 1 - std::sin(kPi * x); }},
};

Shape ShapeOf(const char* name) {
  for (const auto& s : kShapes)
    if (std::string(s.name) == name) return s.shape;
  return nullptr;
}

// Runs `blocks` blocks of ones after the host's sample-rate request put the phase at the
// start position, and checks every sample: the pan ramps linearly from the last block's
// target to this block's, the target follows the wave at the block's phase (which wraps to
// 0 once it reaches the period), and the gain is |pan| (side gain - 1) + 1.
void CheckPanRun(TestHost& host, const char* wave, int period, double start, int block, int blocks, double base,
                 double amplitude, double side_db) {
  Shape shape = ShapeOf(wave);
  ASSERT_NE(nullptr, shape);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, (float)kRate);
  Stereo ones(2, std::vector<double>(block * blocks, 1.0));
  Reading got = Read(RunBlocks(host, ones, block));
  KeepAudioOnFailure keep(wave);
  keep.Add("pan", got.pan).Add("gain", got.gain);
  const double side = std::pow(10.0, side_db / 20.0);
  unsigned phase = (unsigned)std::floor((float)period * (float)start + 0.5);
  double last = 0;
  double worst_target = 0, worst_ramp = 0, worst_gain = 0, lo = 9, hi = -9;
  for (int k = 0; k < blocks; ++k) {
    double target = base + amplitude * shape((double)phase / period);
    phase += block;
    if (phase >= (unsigned)period) phase = 0;
    for (int i = 0; i < block; ++i) {
      int at = k * block + i;
      double pan = got.pan[at];
      if (k > 0) worst_ramp = std::max(worst_ramp, std::fabs(pan - (last + (target - last) * (i + 1) / block)));
      worst_gain = std::max(worst_gain, std::fabs(got.gain[at] - (std::fabs(pan) * (side - 1) + 1)));
      lo = std::min(lo, pan);
      hi = std::max(hi, pan);
    }
    worst_target = std::max(worst_target, std::fabs(got.pan[k * block + block - 1] - target));
    last = target;
  }
  EXPECT_LT(worst_target, 1e-4);
  EXPECT_LT(worst_ramp, 1e-4);
  EXPECT_LT(worst_gain, 1e-9);
  EXPECT_GE(lo, base - 1e-6);
  EXPECT_LE(hi, base + amplitude + 1e-6);
}

struct PanRow {
  const char* wave;
  int width, offset, side_db;
  double base, amplitude;  // the swing the pan must stay in
};

const PanRow kPans[] = {
    {"Sine", 100, 0, 0, -1.0, 2.0},         {"Triangle", 70, 30, 6, -0.4, 1.4},
    {"Saw", 50, -20, 12, -0.7, 1.0},        {"Saw Rev", 30, 0, 22, -0.3, 0.6},
    {"Square", 70, 0, 3, -0.7, 1.4},        {"Sine Half", 40, 50, 6, 0.1, 0.8},
    {"Sine Half 2", 80, 50, 6, -0.6, 1.6},  // the offset gives way to 20
};

TEST(LumettoAudio, PanFollowsTheOscillatorWithRampAndGainLaw) {
  for (const PanRow& row : kPans) {
    SCOPED_TRACE(row.wave);
    TestHost host;
    ASSERT_TRUE(host.Load(EffectPath("Lumetto"))) << host.error();
    SetTempo(host, 120);
    host.Start(kRate, 1024);
    ASSERT_TRUE(SetParamText(host, kLumettoOscRate, "1/1"));
    ASSERT_TRUE(SetParamText(host, kLumettoOscWave, row.wave));
    ASSERT_TRUE(SetParamText(host, kLumettoPanWidth, std::to_string(row.width).c_str()));
    ASSERT_TRUE(SetParamText(host, kLumettoPanOffset, std::to_string(row.offset).c_str()));
    ASSERT_TRUE(SetParamText(host, kLumettoSidesVolAmplify, std::to_string(row.side_db).c_str()));
    RunBlocks(host, Silence(2048), 1024);  // the first blocks take the rate and the tempo
    // "1/1" at 120 beats per minute is one 88200-sample bar.
    CheckPanRun(host, row.wave, 88200, 0.25, 1024, 100, row.base, row.amplitude, row.side_db);
    // Stored as the oscillator's length in milliseconds too.
    EXPECT_EQ("2000", ParamDisplay(host, kLumettoOscRateMs));
  }
}

TEST(LumettoAudio, PanRangeRuleMovesTheOffsetAndTellsTheHost) {
  TestHost host;
  ASSERT_TRUE(host.Load(EffectPath("Lumetto"))) << host.error();
  SetTempo(host, 120);
  host.Start(kRate, 1024);
  ASSERT_TRUE(SetParamText(host, kLumettoPanWidth, "80"));
  ASSERT_TRUE(SetParamText(host, kLumettoPanOffset, "50"));
  EXPECT_EQ("50", ParamDisplay(host, kLumettoPanOffset));  // not applied before the first block
  host.ClearRequests();
  RunBlocks(host, Silence(1024), 1024);
  EXPECT_EQ("20", ParamDisplay(host, kLumettoPanOffset));
  std::vector<VstInt32> edit;
  for (const HostRequest& r : host.Requests()) {
    if (r.opcode == audioMasterBeginEdit || r.opcode == audioMasterEndEdit || r.opcode == audioMasterAutomate) {
      EXPECT_EQ(4, r.index);
      if (r.opcode == audioMasterAutomate) {
        EXPECT_NEAR(0.6, r.opt, 1e-6);  // 20 in -100..100
      }
      edit.push_back(r.opcode);
    }
  }
  EXPECT_EQ((std::vector<VstInt32>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}), edit);
  // Width 100 with offset -30: the offset goes to 0.
  ASSERT_TRUE(SetParamText(host, kLumettoPanWidth, "100"));
  ASSERT_TRUE(SetParamText(host, kLumettoPanOffset, "-30"));
  EXPECT_EQ("0", ParamDisplay(host, kLumettoPanOffset));
}

// A "Start Position" set while the host has no tempo is kept: once a tempo comes, each
// sample-rate request starts the oscillator there.
TEST(LumettoAudio, StartPositionSetWithoutTempoIsKept) {
  TestHost host;
  ASSERT_TRUE(host.Load(EffectPath("Lumetto"))) << host.error();
  SetTempo(host, 0);
  host.Start(kRate, 1024);
  RunBlocks(host, Silence(2048), 1024);
  ASSERT_TRUE(SetParamText(host, kLumettoStartPosition, "50"));
  ASSERT_TRUE(SetParamText(host, kLumettoPanWidth, "100"));
  SetTempo(host, 120);
  RunBlocks(host, Silence(2048), 1024);
  CheckPanRun(host, "Sine", 88200, 0.5, 1024, 20, -1.0, 2.0, 3);
}

// Without tempo the oscillator runs on "OSC Rate(ms)"; after a tempo goes away it rests at
// the start of its cycle. Either way every sample stays finite and inside the swing.
TEST(LumettoAudio, WithoutTempoRunsOnMilliseconds) {
  TestHost host;
  ASSERT_TRUE(host.Load(EffectPath("Lumetto"))) << host.error();
  SetTempo(host, 0);
  host.Start(kRate, 441);
  ASSERT_TRUE(SetParamText(host, kLumettoOscWave, "Triangle"));
  ASSERT_TRUE(SetParamText(host, kLumettoOscRateMs, "100"));
  RunBlocks(host, Silence(882), 441);
  CheckPanRun(host, "Triangle", 4410, 0.25, 441, 40, -0.7, 1.4, 3);

  SetTempo(host, 120);
  RunBlocks(host, Silence(4410), 441);
  SetTempo(host, 0);
  Stereo ones(2, std::vector<double>(441 * 4, 1.0));
  Reading got = Read(RunBlocks(host, ones, 441));
  for (double pan : got.pan) {
    ASSERT_TRUE(std::isfinite(pan));
    EXPECT_GE(pan, -0.7 - 1e-6);
    EXPECT_LE(pan, 0.7 + 1e-6);
  }
  EXPECT_NEAR(-0.7, got.pan.back(), 1e-6);  // triangle at the start of its cycle
}

}  // namespace
