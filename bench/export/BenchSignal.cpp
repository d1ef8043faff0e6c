// Benchmark generator: a stereo test signal whose two sides differ, each two tones and a white
// noise that swells and fades, so the effects' mono paths and the encoders' joint stereo and
// noise coding all have real work. Cheap to make: tones from a sine table, noise by hashing the frame.
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
inline uint32_t NoiseBits(uint32_t frame, int side) {
  uint32_t x = (frame * 2u + (uint32_t)side + 1u) * 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  return x;
}

inline double Noise(uint32_t frame, int side) { return (double)(int32_t)NoiseBits(frame, side) * (1.0 / 2147483648.0); }

inline double Swell(double hz, double seconds) { return 0.5 + 0.5 * sin(2.0 * M_PI * hz * seconds); }

// One sine period; the tones read it at a phase computed from the frame, so no frame waits on
// the one before.
const int kTableBits = 12;
struct SineTable {
  double values[1 << kTableBits];
  SineTable() {
    for (int i = 0; i < (1 << kTableBits); ++i) values[i] = sin(2.0 * M_PI * i / (1 << kTableBits));
  }
};
const SineTable kSine;

template <typename Sample>
void SignalProcess(AEffect* effect, Sample** outputs, VstInt32 frames) {
  FixtureInstance* instance = FixtureOf(effect);
  const double rate = instance->sample_rate;
  const long long first = instance->frame;
  for (int side = 0; side < 2; ++side) {
    // Phases as fractions of a turn in 32 bits, which wrap by themselves.
    uint32_t start[2], step[2];
    double level[2];
    for (int k = 0; k < 2; ++k) {
      const double turns = kTones[side][k].hz / rate;
      step[k] = (uint32_t)(turns * 4294967296.0);
      start[k] = (uint32_t)((uint64_t)first * step[k]);
      level[k] = kTones[side][k].level;
    }
    const double from = Swell(kSwellHz[side], (double)first / rate);
    const double to = Swell(kSwellHz[side], (double)(first + frames) / rate);
    const double slope = frames > 0 ? (to - from) / frames : 0.0;
    Sample* out = outputs[side];
    VstInt32 i = 0;
#if defined(__SSE2__)
    // Two frames at a time: the same operations in the same order as the loop below, so the
    // same values; the table reads and the hash stay scalar.
    const __m128d level0 = _mm_set1_pd(level[0]), level1 = _mm_set1_pd(level[1]);
    const __m128d noiseLevel = _mm_set1_pd(kNoiseLevel), fromV = _mm_set1_pd(from), slopeV = _mm_set1_pd(slope);
    const __m128d noiseScale = _mm_set1_pd(1.0 / 2147483648.0);
    __m128d index = _mm_set_pd(1.0, 0.0);
    for (; i + 1 < frames; i += 2) {
      const uint32_t a0 = start[0] + (uint32_t)i * step[0], a1 = a0 + step[0];
      const uint32_t b0 = start[1] + (uint32_t)i * step[1], b1 = b0 + step[1];
      const __m128d toneA = _mm_set_pd(kSine.values[a1 >> (32 - kTableBits)], kSine.values[a0 >> (32 - kTableBits)]);
      const __m128d toneB = _mm_set_pd(kSine.values[b1 >> (32 - kTableBits)], kSine.values[b0 >> (32 - kTableBits)]);
      const __m128i hashes = _mm_set_epi32(0, 0, (int32_t)NoiseBits((uint32_t)(first + i + 1), side),
                                           (int32_t)NoiseBits((uint32_t)(first + i), side));
      const __m128d noise = _mm_mul_pd(_mm_cvtepi32_pd(hashes), noiseScale);
      const __m128d tones = _mm_add_pd(_mm_mul_pd(level0, toneA), _mm_mul_pd(level1, toneB));
      const __m128d swell = _mm_mul_pd(noiseLevel, _mm_add_pd(fromV, _mm_mul_pd(slopeV, index)));
      double values[2];
      _mm_storeu_pd(values, _mm_add_pd(tones, _mm_mul_pd(swell, noise)));
      out[i] = static_cast<Sample>(values[0]);
      out[i + 1] = static_cast<Sample>(values[1]);
      index = _mm_add_pd(index, _mm_set1_pd(2.0));
    }
#endif
    for (; i < frames; ++i) {
      const uint32_t a = start[0] + (uint32_t)i * step[0], b = start[1] + (uint32_t)i * step[1];
      const double value = level[0] * kSine.values[a >> (32 - kTableBits)] +
                           level[1] * kSine.values[b >> (32 - kTableBits)] +
                           kNoiseLevel * (from + slope * i) * Noise((uint32_t)(first + i), side);
      out[i] = static_cast<Sample>(value);
    }
  }
  instance->frame += frames;
}

void SignalFloat(AEffect* effect, float**, float** outputs, VstInt32 frames) { SignalProcess(effect, outputs, frames); }
void SignalDouble(AEffect* effect, double**, double** outputs, VstInt32 frames) {
  SignalProcess(effect, outputs, frames);
}

const FixtureDescription kSignal = {
    "BenchSignal", FixtureId('B', 'n', 'S', 'g'), 0, 2,
    effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsIsSynth, 1, 0.5f, SignalFloat, SignalDouble};

}  // namespace

FIXTURE_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) { return FixtureCreate(host, &kSignal); }
FIXTURE_EXPORT AEffect* main_entry(audioMasterCallback host) __asm__("main");
AEffect* main_entry(audioMasterCallback host) { return FixtureCreate(host, &kSignal); }
