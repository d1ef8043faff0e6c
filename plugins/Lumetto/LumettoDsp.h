// Lumetto's signal processing: an oscillator, once per block, sets the pan position;
// the pan ramps across the block with a linear law and extra gain towards the sides.
#pragma once

#include <atomic>
#include <cstdint>

enum LumettoParam {
  kLumettoOscRate = 0,
  kLumettoOscWave,
  kLumettoStartPosition,
  kLumettoPanWidth,
  kLumettoPanOffset,
  kLumettoSidesVolAmplify,
  kLumettoOscRateMs,
  kLumettoNumParams
};

// Values of "OSC Wave", in the order of its display texts.
enum LumettoOscWave {
  kLumettoWaveSine = 0,
  kLumettoWaveTriangle,
  kLumettoWaveSaw,
  kLumettoWaveSawRev,
  kLumettoWaveSquare,
  kLumettoWaveSineHalf,
  kLumettoWaveSineHalf2
};

struct PanLfoState {
  double sample_rate_seen;  // 0 until the first block
  double samples_per_bar;   // 0 while the host reports no tempo
  uint32_t period;          // samples; 0 = idle at the start of the cycle
  int32_t wave;             // a LumettoOscWave
  uint32_t phase;           // 0 .. period
  float width, offset, start_position;
  double side_gain;
  double pan;               // -1 left .. +1 right, reached at the end of the last block
  double amplitude, base;
  bool started;
};

class LumettoDsp {
 public:
  LumettoDsp();

  // Rounds param_value[index] half away from zero; acts only when it differs from
  // mLastParamValue[index]. True when it acted. May itself change param_value of "OSC Rate(ms)"
  // and, by the pan-range rule, of "Pan Offset" (then offset_pushed is set).
  // Audio thread: Process calls it for the rate when the tempo changes.
  bool OnParamChange(int index);
  // Oscillator and pan back at the start position, whatever played before. Audio thread: from
  // the first block and the host's sample-rate request.
  void Reset(double sample_rate);
  // Audio thread: samples_per_bar 0 means the host reports no tempo. in and out may alias.
  void Process(double** in, double** out, int frames, double samples_per_bar, double sample_rate);
  // The pan position the oscillator gives at the current phase. Audio thread: once per block.
  double WaveValue() const;

  double param_value[kLumettoNumParams];  // plain values, as the kit holds them
  int mLastParamValue[kLumettoNumParams];
  PanLfoState osc;
  // What the editor's oscillator display shows: written by the audio thread, read by the editor's
  // idle drawing. Relaxed: only the newest value matters, nothing else is published with it.
  std::atomic<float> display_value;
  // Set when the pan-range rule moved "Pan Offset"; the plug-in tells the host and clears it.
  bool offset_pushed;
  // Set when "OSC Rate" wrote "OSC Rate(ms)"; the plug-in stores it (untold) and clears it.
  bool rate_ms_set;
};
