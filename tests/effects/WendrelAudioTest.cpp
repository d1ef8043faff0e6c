// Wendrel's audio measured against references the test computes: each filter type on
// sines against its analog prototype (through the bilinear map), and the LFO's shapes.
#include <gtest/gtest.h>

#include <complex>

#include "EffectHost.h"
#include "WendrelDsp.h"

namespace {

const double kPi = 3.14159265358979323846;
typedef std::complex<double> Complex;

// Complex gain of a steady sine: least-squares fit of y = a sin + b cos over [from, end).
Complex MeasureGain(const std::vector<double>& y, double freq, double rate, int from) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (int n = from; n < (int)y.size(); ++n) {
    double s = std::sin(2 * kPi * freq * n / rate), c = std::cos(2 * kPi * freq * n / rate);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    ys += y[n] * s;
    yc += y[n] * c;
  }
  double det = ss * cc - sc * sc;
  double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return Complex(a, b);  // input sin -> a sin + b cos = Im(H e^{jwt}) with H = a + jb
}

// The analog prototypes at the pre-warped frequency: low pass 1/(s^2 + ks + 1), band pass
// ks/(s^2 + ks + 1), high pass what is left of the input after the low pass.
Complex Prototype(WendrelFilterType type, double freq, double cutoff, double bandwidth_percent, double rate) {
  double k = (double)((float)(bandwidth_percent * 0.01f) * 12.0f);
  double omega = std::tan(kPi * freq / rate) / std::tan(kPi * cutoff / rate);
  Complex s(0.0, omega);
  Complex low = 1.0 / (s * s + k * s + 1.0);
  if (type == kWendrelLowPass) return low;
  if (type == kWendrelHighPass) return 1.0 - low;
  return k * s / (s * s + k * s + 1.0);
}

struct FilterRow {
  const char* type_text;
  WendrelFilterType type;
  int cutoff;
  int bandwidth;
  double rate;
};

const FilterRow kFilters[] = {
    {"Lowpass", kWendrelLowPass, 500, 12, 44100},
    {"Lowpass", kWendrelLowPass, 2000, 20, 44100},
    {"Lowpass", kWendrelLowPass, 8000, 100, 48000},
    {"Highpass", kWendrelHighPass, 500, 12, 44100},
    {"Highpass", kWendrelHighPass, 2000, 20, 44100},
    {"Highpass", kWendrelHighPass, 8000, 100, 48000},
    {"Bandpass", kWendrelBandPass, 500, 12, 44100},
    {"Bandpass", kWendrelBandPass, 2000, 20, 44100},
    {"Bandpass", kWendrelBandPass, 8000, 5, 48000},
    // Cutoffs at or above Nyquist: the coefficients use 0.49 x rate and the filter stays stable.
    {"Lowpass", kWendrelLowPass, 20000, 20, 22050},
    {"Bandpass", kWendrelBandPass, 20000, 20, 32000},
    {"Highpass", kWendrelHighPass, 18000, 50, 32000},
};

TEST(WendrelAudio, EachFilterTypeMatchesItsPrototype) {
  const double kTestFreqs[] = {60, 440, 1500, 5000, 9000};
  for (const FilterRow& row : kFilters) {
    for (double freq : kTestFreqs) {
      if (freq >= row.rate * 0.45) continue;
      SCOPED_TRACE(std::string(row.type_text) + " cutoff " + std::to_string(row.cutoff) + " bw " +
                   std::to_string(row.bandwidth) + " rate " + std::to_string((int)row.rate) + " sine " +
                   std::to_string((int)freq));
      TestHost host;
      ASSERT_TRUE(host.Load(EffectPath("Wendrel"))) << host.error();
      SetTempo(host, 120);
      host.Start(row.rate, 1024);
      ASSERT_TRUE(SetParamText(host, kWendrelFilterType, row.type_text));
      ASSERT_TRUE(SetParamText(host, kWendrelFilterFreq, std::to_string(row.cutoff).c_str()));
      ASSERT_TRUE(SetParamText(host, kWendrelFilterBandwidth, std::to_string(row.bandwidth).c_str()));
      ASSERT_TRUE(SetParamText(host, kWendrelFilterMix, "100"));

      const int frames = 32768;
      Stereo in(2, std::vector<double>(frames));
      for (int n = 0; n < frames; ++n) {
        in[0][n] = std::sin(2 * kPi * freq * n / row.rate);
        in[1][n] = 0.25 * in[0][n];
      }
      Stereo out = RunBlocks(host, in, 1024);
      auto keep = KeepOnFailure(std::string(row.type_text) + "-" + std::to_string((int)freq), out);
      ASSERT_TRUE(AllFinite(out));
      double cutoff = std::min((double)row.cutoff, 0.49 * row.rate);
      Complex want = Prototype(row.type, freq, cutoff, row.bandwidth, row.rate);
      Complex left = MeasureGain(out[0], freq, row.rate, frames / 2);
      Complex right = MeasureGain(out[1], freq, row.rate, frames / 2);
      EXPECT_NEAR(0.0, std::abs(left - want), 1e-6) << "want " << want << " got " << left;
      EXPECT_NEAR(0.0, std::abs(right - 0.25 * want), 1e-6);
    }
  }
}

// The LFO moving the mix: a high pass with input 1 passes nothing, so the output is the dry
// gain 1 - mix, and the mix follows the wave from 0 to 1 (depth 100 %, mix 50 %).
struct WaveRow {
  const char* wave;
  double (*shape)(double x);  // 0..1 over one cycle, x in [0, 1)
};

const WaveRow kWaves[] = {
    {"Sine", [](double x) { return 0.5 - 0.5 * std::cos(2 * kPi * x); }},
    {"Triangle", [](double x) { return x < 0.5 ? 2 * x : 2 * (1 - x); }},
    {"Saw", [](double x) { return x < 2.0 / 3 ? 1.5 * x : 3 * (1 - x); }},
    {"Saw Rev", [](double x) { return x < 1.0 / 3 ? 3 * x : 1.5 * (1 - x); }},
    {"Sine Half", [](double x) { return std::sin(kPi * x); }},
    {"Sine Half 2", [](double x) { return 1 - std::sin(kPi * x); }},
};

TEST(WendrelAudio, LfoMovesTheMixAlongEachWave) {
  const double rate = 44100;
  const int period = 22050;  // "1/4" at 120 beats per minute: a quarter of an 88200-sample bar
  const int step = 55;       // one update every 1/1600 bar
  for (const WaveRow& row : kWaves) {
    SCOPED_TRACE(row.wave);
    TestHost host;
    ASSERT_TRUE(host.Load(EffectPath("Wendrel"))) << host.error();
    SetTempo(host, 120);
    host.Start(rate, 1024);
    ASSERT_TRUE(SetParamText(host, kWendrelFilterType, "Highpass"));
    ASSERT_TRUE(SetParamText(host, kWendrelFilterFreq, "20000"));
    ASSERT_TRUE(SetParamText(host, kWendrelFilterMix, "50"));
    ASSERT_TRUE(SetParamText(host, kWendrelLfoTarget, "Filter Mix"));
    ASSERT_TRUE(SetParamText(host, kWendrelLfoWave, row.wave));
    ASSERT_TRUE(SetParamText(host, kWendrelLfoRate, "1/4"));
    ASSERT_TRUE(SetParamText(host, kWendrelLfoDepth, "100"));

    const int frames = 2 * period + 3000;
    Stereo in(2, std::vector<double>(frames, 1.0));
    Stereo out = RunBlocks(host, in, 1024);
    auto keep = KeepOnFailure(row.wave, out);
    // Updates every `step` samples; the phase wraps to 0 once it reaches the period.
    int phase = 0;
    double mix = 0;
    double worst = 0;
    for (int n = 0; n < frames; ++n) {
      if (n % step == 0) {
        mix = row.shape((double)phase / period);
        phase += step;
        if (phase >= period) phase = 0;
      }
      if (n < 500) continue;  // the filter's own settling
      worst = std::max(worst, std::fabs(out[0][n] - (1.0 - mix)));
      worst = std::max(worst, std::fabs(out[1][n] - (1.0 - mix)));
    }
    EXPECT_LT(worst, 1e-3);
  }
}

// Without tempo from the host the LFO stays idle: a filter with an LFO target sounds
// exactly like the same filter without one, also after the tempo went away.
TEST(WendrelAudio, NoTempoLeavesTheLfoIdleAtTheParameterValues) {
  const int frames = 44100;
  Stereo noise(2, std::vector<double>(frames));
  unsigned seed = 12345;
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < 2; ++c) {
      seed = seed * 1664525u + 1013904223u;
      noise[c][n] = (double)(seed >> 8) / (1u << 24) - 0.5;
    }
  struct Case {
    const char* target;
    bool tempo_first;
  } cases[] = {{"Filter Freq", false}, {"Filter Bandwidth", false}, {"Filter Mix", false}, {"Filter Freq", true},
               {"Filter Mix", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.tempo_first ? " after a tempo" : ""));
    TestHost plain, moved;
    ASSERT_TRUE(plain.Load(EffectPath("Wendrel")));
    ASSERT_TRUE(moved.Load(EffectPath("Wendrel")));
    for (TestHost* h : {&plain, &moved}) {
      SetTempo(*h, c.tempo_first ? 120 : 0);
      h->Start(44100, 1024);
      SetParamText(*h, kWendrelFilterType, "Bandpass");
      SetParamText(*h, kWendrelFilterFreq, "3000");
      SetParamText(*h, kWendrelFilterMix, "70");
      SetParamText(*h, kWendrelLfoRate, "1/16");
      SetParamText(*h, kWendrelLfoDepth, "100");
    }
    SetParamText(moved, kWendrelLfoTarget, c.target);
    Stereo a = RunBlocks(plain, noise, 1024);
    Stereo b = RunBlocks(moved, noise, 1024);
    if (c.tempo_first) {
      SetTempo(plain, 0);
      SetTempo(moved, 0);
      a = RunBlocks(plain, noise, 1024);
      b = RunBlocks(moved, noise, 1024);
    }
    ASSERT_TRUE(AllFinite(b));
    double worst = 0;
    for (int ch = 0; ch < 2; ++ch)
      for (int n = 2048; n < frames; ++n) worst = std::max(worst, std::fabs(a[ch][n] - b[ch][n]));
    EXPECT_LT(worst, 1e-9);
  }
}

}  // namespace
