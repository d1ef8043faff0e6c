// Caskoro's signal processing: a tempo-synced mono delay line read by a main tap, a
// second tap at a fixed multiple of it and a feedback tap, with crossfaded tap moves.
#pragma once

#include <cstddef>

enum CaskoroParam {
  kCaskoroDelayRate = 0,
  kCaskoroPingPong,
  kCaskoroPanWidth,
  kCaskoroFeedback,
  kCaskoroDryMix,
  kCaskoroWetMix,
  kCaskoroNumParams
};

// Values of "Ping Pong", in the order of its display texts: the second tap's distance as a
// multiple of the main one.
enum CaskoroPingPong {
  kCaskoroTriplet = 0,
  kCaskoroDotted,
  kCaskoroNormal,
  kCaskoroTriplet2,
  kCaskoroDotted2
};

// Length of note value `note` (counted in thirds of an octave of note lengths) as a
// multiple of a whole note, times base.
float NoteLengthFactor(int note, double base);

struct CaskoroDelayLine {
  double* buffer;          // capacity samples of reserved address space, null when none could be had
  size_t capacity;
  int length;              // L, samples used for wrapping; 0 = no line, wet path silent
  int write_index;
  // False from a (re)build or Reset until the write index first wraps: slots at or after it hold
  // whatever an older line left there and read as silence.
  bool wrapped;
  size_t touched;          // samples from the start that may be backed by memory
  // Samples from the start backed by memory off the audio thread (PrepareLine); 0 until then.
  // Once the line has been prepared, a line never reaches beyond them, so processing never
  // takes a page fault on it.
  size_t backed;
  bool prepared;
  int delay, second_delay;                // d, d2
  int prev_delay, prev_second_delay;      // the taps a crossfade starts from
  int crossfade_counter, crossfade_length;
  bool crossfade_active;
  double samples_per_bar;  // the value the line was last built for
  double applied_sample_rate;
  bool started;
  float pan, feedback, wet, dry;
  int ping_pong;           // a CaskoroPingPong
};

class CaskoroDsp {
 public:
  // Longest line we build: 20 bars at 20 beats per minute and 96 kHz fit; slower tempos get
  // a line of this size with the taps kept inside it. Reserved as address space at construction;
  // memory backs it only where PrepareLine backs it (or, never prepared, where it is written).
  static constexpr long long kMaxLineSamples = 1LL << 25;

  CaskoroDsp();
  ~CaskoroDsp();
  CaskoroDsp(const CaskoroDsp&) = delete;
  CaskoroDsp& operator=(const CaskoroDsp&) = delete;

  // Rounds param_value[index] half away from zero; acts only when it differs from
  // mLastParamValue[index]. True when it acted. Audio thread: Process calls it for the delay rate
  // when the tempo changes.
  bool OnParamChange(int index);
  // Audio thread: through OnParamChange.
  void SetParam(int index, int value);
  // Crossfade length for the rate; the line restarts from silence (in constant time, nothing is
  // cleared). Audio thread: from the first block and the host's sample-rate request.
  void Reset(double sample_rate);
  // Audio thread: samples_per_bar 0 means the host reports no tempo. in and out may alias.
  // Never allocates or clears: a tempo change only starts a new line in the reserved space,
  // no longer than the backed part once the line has been prepared (a slower tempo while
  // playing gets a line cut to that until the next PrepareLine; its taps stay inside it).
  void Process(double** in, double** out, int frames, double samples_per_bar, double sample_rate);
  // Not on the audio thread (at switch-on): backs with memory the whole line a tempo of
  // samples_per_bar needs, and gives back what lies beyond it; the next block starts a new line.
  // False when the memory could not be had; the line then stays within what is backed. Nothing
  // to do without a tempo.
  bool PrepareLine(double samples_per_bar);
  // Not on the audio thread (at switch-off): gives back the memory behind the part of the
  // reserved space that lies beyond the current line (after a tempo went up).
  void ReleaseUnusedLine();
  // What the user should know about the line's memory, or null when all is well.
  const char* LineNotice() const;

  double param_value[kCaskoroNumParams];
  int mLastParamValue[kCaskoroNumParams];
  CaskoroDelayLine line;

 private:
  void UpdateSecondTap();
  void BuildLine(double samples_per_bar);
  long long LineLengthFor(double samples_per_bar) const;
  void ReleaseBeyond(size_t samples);
  bool prepare_failed_;
  template <bool kFresh, bool kCrossfade>
  void DelaySpan(double** in, double** out, int begin, int end, int feedback_tap, int prev_feedback_tap);
};
