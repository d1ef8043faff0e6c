// Benchmark generator: a stereo test signal whose two sides differ, each two tones and a white
// noise that swells and fades, so the effects' mono paths and the encoders' joint stereo and
// noise coding all have real work. Cheap to make: tones by rotation, noise by hashing the frame.
#include <stdint.h>

#include "FixtureModule.h"

namespace {

struct Tone {
  double hz, level;
};
// Different pitches and noise phases on each side.
const Tone kTones[2][2] = {{{196.0, 0.22}, {1233.0, 0.10}}, {{247.0, 0.22}, {3100.0, 0.08}}};
const double kNoiseLevel = 0.2;
const double kSwellHz[2] = {0.37, 0.23};

// Uniform in [-1, 1) from the frame and side alone, so blocks of any size give the same signal.
inline double Noise(uint64_t frame, int side) {
  uint64_t x = (frame * 2 + (uint64_t)side + 1) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return (double)(x >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

inline double Swell(double hz, double seconds) { return 0.5 + 0.5 * sin(2.0 * M_PI * hz * seconds); }

template <typename Sample>
void SignalProcess(AEffect* effect, Sample** outputs, VstInt32 frames) {
  FixtureInstance* instance = FixtureOf(effect);
  const double rate = instance->sample_rate;
  const long long first = instance->frame;
  for (int side = 0; side < 2; ++side) {
    // Each tone starts the block at its exact phase and turns by a fixed rotation per frame.
    double c[2], s[2], cw[2], sw[2];
    for (int k = 0; k < 2; ++k) {
      const double w = 2.0 * M_PI * kTones[side][k].hz / rate;
      c[k] = cos(w * (double)first) * kTones[side][k].level;
      s[k] = sin(w * (double)first) * kTones[side][k].level;
      cw[k] = cos(w);
      sw[k] = sin(w);
    }
    const double from = Swell(kSwellHz[side], (double)first / rate);
    const double to = Swell(kSwellHz[side], (double)(first + frames) / rate);
    const double step = frames > 0 ? (to - from) / frames : 0.0;
    Sample* out = outputs[side];
    for (VstInt32 i = 0; i < frames; ++i) {
      double value = s[0] + s[1] + kNoiseLevel * (from + step * i) * Noise((uint64_t)(first + i), side);
      out[i] = static_cast<Sample>(value);
      for (int k = 0; k < 2; ++k) {
        const double nc = c[k] * cw[k] - s[k] * sw[k];
        s[k] = s[k] * cw[k] + c[k] * sw[k];
        c[k] = nc;
      }
    }
  }
  instance->frame += frames;
}

void SignalFloat(AEffect* effect, float**, float** outputs, VstInt32 frames) { SignalProcess(effect, outputs, frames); }
void SignalDouble(AEffect* effect, double**, double** outputs, VstInt32 frames) {
  SignalProcess(effect, outputs, frames);
}

const FixtureDescription kSignal = {
    "BenchSignal", FixtureId('B', 'n', 'S', 'g'), 0, 2, effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsIsSynth,
    1, 0.5f, SignalFloat, SignalDouble};

}  // namespace

FIXTURE_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) { return FixtureCreate(host, &kSignal); }
FIXTURE_EXPORT AEffect* main_entry(audioMasterCallback host) __asm__("main");
AEffect* main_entry(audioMasterCallback host) { return FixtureCreate(host, &kSignal); }
