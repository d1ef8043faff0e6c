// Wendrel's signal processing: a stereo biquad with dry/wet mix whose frequency,
// bandwidth or mix follows a tempo-synced LFO. Plain state, no heap.
#pragma once

#include <atomic>

enum WendrelParam {
  kWendrelFilterType = 0,
  kWendrelFilterFreq,
  kWendrelFilterBandwidth,
  kWendrelFilterMix,
  kWendrelLfoTarget,
  kWendrelLfoWave,
  kWendrelLfoRate,
  kWendrelLfoDepth,
  kWendrelLfoReset,
  kWendrelNumParams
};

// Values of "Filter Type", in the order of its display texts.
enum WendrelFilterType { kWendrelLowPass = 0, kWendrelHighPass, kWendrelBandPass };

// Values of "LFO Target": what the LFO moves.
enum WendrelLfoTarget {
  kWendrelTargetNone = 0,
  kWendrelTargetFreq,
  kWendrelTargetBandwidth,
  kWendrelTargetMix
};

// Values of "LFO Wave", in the order of its display texts.
enum WendrelLfoWave {
  kWendrelWaveSine = 0,
  kWendrelWaveTriangle,
  kWendrelWaveSaw,
  kWendrelWaveSawRev,
  kWendrelWaveSineHalf,
  kWendrelWaveSineHalf2
};

struct BiquadState {
  double applied_sample_rate;  // 0 until the first Reset
  double a0, b1, b2;
  double w[2], w1[2], w2[2];   // per channel: current, previous, second previous
  int type;                    // a WendrelFilterType
  int base_freq, freq;         // Hz
  float base_bandwidth, bandwidth;
  float base_mix, mix;         // wet gain
  float dry;                   // always 1 - mix
};

struct LfoState {
  double samples_per_bar;  // the value the period was last derived from
  int phase;
  int period;              // 0 while the host reports no tempo: the LFO is idle
  int wave;                // a WendrelLfoWave
  int target;              // a WendrelLfoTarget
  int next_update;         // sample index from the start of the current block
  int update_step;
  float depth;
  double amplitude, base;
  float last_value;
  int reset_latch;
  bool started;
};

// What the editor's LFO position display shows: written by the processing, read by the editor's
// refresh without the lock, so each value is whole (the set may mix two blocks for one frame).
struct LfoDisplay {
  std::atomic<bool> visible{false};
  std::atomic<double> lo{0.0}, hi{0.0};
  std::atomic<double> value{0.0};
};

class WendrelDsp {
 public:
  WendrelDsp();

  // The kit's parameter-change hook: rounds param_value[index] half away from zero and
  // acts only when that differs from mLastParamValue[index]. True when it acted (the gate counts it).
  // Audio thread: Process calls it for the rate when the tempo changes.
  bool OnParamChange(int index);
  // The per-parameter update itself, given the rounded value. Audio thread: through OnParamChange.
  void SetParam(int index, int value);
  // Sample rate (re)applied; the filter starts from silence and the LFO restarts. Audio thread:
  // from the first block and the host's sample-rate request.
  void Reset(double sample_rate);
  // Audio thread: samples_per_bar 0 means the host reports no tempo. in and out may alias;
  // tiny and bad input samples (see effects::AudibleOrSilence) are written back as 0.
  void Process(double** in, double** out, int frames, double samples_per_bar, double sample_rate);

  double param_value[kWendrelNumParams];  // plain values, as the kit holds them
  int mLastParamValue[kWendrelNumParams];  // last rounded value acted on
  BiquadState filter;
  LfoState lfo;
  LfoDisplay display;

 private:
  void UpdateFilterCoefficients();
  void DeriveRate(int rate);
  void UpdateLfoRange();
  double LfoValue() const;
  // One LFO step: moves the target quantity, then schedules the next step.
  void ApplyLfoUpdate();
  void RestoreBaseValues();
};
