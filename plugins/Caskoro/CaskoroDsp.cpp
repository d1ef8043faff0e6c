// Caskoro's delay line, taps, crossfade and parameter handling.
#include "CaskoroDsp.h"

#include "EffectInput.h"
#include "EffectRounding.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const double kThird = 0.3333333333333333;
const double kTiny = 1e-24;  // recirculated samples below this are flushed: no denormal tails

using effects::ClampToInt;
using effects::RoundHalfAway;

// Address space for the longest line; pages are backed only when written, so the memory
// follows the line in use and a tempo change never has to allocate on the audio thread.
// Where the system refuses that much, a smaller reservation caps the line instead.
double* ReserveLine(size_t* capacity) {
  for (long long samples = CaskoroDsp::kMaxLineSamples; samples >= (1LL << 16); samples /= 2) {
    size_t bytes = (size_t)(samples + 9) * sizeof(double);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      if (samples < CaskoroDsp::kMaxLineSamples)
        fprintf(stderr, "Caskoro: only %lld samples of delay line could be reserved; slower tempos get shorter echoes\n",
                samples);
      *capacity = (size_t)samples + 9;
      return (double*)p;
    }
  }
  fprintf(stderr, "Caskoro: no delay line could be reserved; only the dry signal plays\n");
  *capacity = 0;
  return nullptr;
}

size_t PageBytes() {
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? (size_t)page : 4096;
}

// Samples from the start of the buffer that whole pages hold, for `samples` rounded up to pages.
size_t WholePages(size_t samples) {
  const size_t page = PageBytes();
  return (samples * sizeof(double) + page - 1) / page * page / sizeof(double);
}

// Backs [from, to) with memory, keeping what the pages hold. False when the system has no
// memory for them.
bool BackWithMemory(double* buffer, size_t from, size_t to) {
  if (to <= from) return true;
  char* const start = (char*)(buffer + from);
  const size_t bytes = (to - from) * sizeof(double);
#ifdef MADV_POPULATE_WRITE
  if (madvise(start, bytes, MADV_POPULATE_WRITE) == 0) return true;
  if (errno != EINVAL) return false;  // EINVAL: a kernel without it; touch the pages instead
#endif
  const size_t page = PageBytes();
  for (size_t at = 0; at < bytes; at += page) {
    volatile char* p = start + at;
    *p = *p;
  }
  return true;
}

}  // namespace

float NoteLengthFactor(int note, double base) {
  double f;
  if (note % 3 == 0)
    f = std::pow(2.0, note * kThird);
  else if (note % 3 == 1)
    f = std::pow(2.0, (note + 2) * kThird) * 2.0 * kThird;
  else
    f = std::pow(2.0, (note - 2) * kThird) * 3.0 * 0.5;
  return (float)(f * base);
}

CaskoroDsp::CaskoroDsp() : prepare_failed_(false) {
  std::memset(&line, 0, sizeof(line));
  line.buffer = ReserveLine(&line.capacity);
  effects::ClearParamGate(param_value, mLastParamValue, kCaskoroNumParams);
}

CaskoroDsp::~CaskoroDsp() {
  if (line.buffer) munmap(line.buffer, line.capacity * sizeof(double));
}

bool CaskoroDsp::OnParamChange(int index) {
  int e;
  if (!effects::PassesRoundingGate(param_value, mLastParamValue, kCaskoroNumParams, index, &e)) return false;
  SetParam(index, e);
  return true;
}

void CaskoroDsp::UpdateSecondTap() {
  CaskoroDelayLine& l = line;
  l.crossfade_counter = 0;
  l.crossfade_active = true;
  const double d = l.delay;
  switch (l.ping_pong) {
    case kCaskoroTriplet: l.second_delay = ClampToInt(RoundHalfAway(d * 4 * kThird)); break;
    case kCaskoroDotted: l.second_delay = ClampToInt(RoundHalfAway(d * 3 * 0.5)); break;
    case kCaskoroTriplet2: l.second_delay = ClampToInt(RoundHalfAway(d * 2.333333333333333)); break;
    case kCaskoroDotted2: l.second_delay = ClampToInt(RoundHalfAway(d * 2.5)); break;
    default: l.second_delay = ClampToInt(2LL * l.delay); break;  // kCaskoroNormal
  }
  // Only a capped line is too short for its taps; keep every read inside it.
  if (l.length > 0) l.second_delay = std::min(l.second_delay, l.length - 1);
}

void CaskoroDsp::SetParam(int index, int e) {
  float frac = (float)e * 0.01f;
  switch (index) {
    case kCaskoroDelayRate: {
      double s = line.samples_per_bar;
      line.delay = ClampToInt(RoundHalfAway((double)NoteLengthFactor(e, 1.0 / 64.0) * s));
      // The feedback tap sits at twice the delay: keep that inside the line and inside an int.
      line.delay = std::min(line.delay, line.length > 0 ? (line.length - 1) / 2 : INT_MAX / 4);
      UpdateSecondTap();
      break;
    }
    case kCaskoroPingPong:
      line.ping_pong = e;
      UpdateSecondTap();
      break;
    case kCaskoroPanWidth: line.pan = (frac + 1.0f) * 0.5f; break;
    case kCaskoroFeedback: line.feedback = frac; break;
    case kCaskoroDryMix: line.dry = frac; break;
    case kCaskoroWetMix: line.wet = frac; break;
    default: break;
  }
}

void CaskoroDsp::Reset(double sample_rate) {
  CaskoroDelayLine& l = line;
  if (!l.started) return;
  if (sample_rate != l.applied_sample_rate) {
    l.applied_sample_rate = sample_rate;
    l.crossfade_length = std::max(1, ClampToInt(RoundHalfAway(sample_rate * 0.1)));
  }
  // The line starts again from silence without clearing it (see DelaySpan), and the taps stand
  // where they are: no echo and no crossfade from before reaches the output.
  l.write_index = 0;
  l.wrapped = false;
  l.crossfade_active = false;
  l.prev_delay = l.delay;
  l.prev_second_delay = l.second_delay;
}

// 20 bars, inside the reserved space.
long long CaskoroDsp::LineLengthFor(double samples_per_bar) const {
  long long want = RoundHalfAway(samples_per_bar * 20.0);
  if (want < 0) want = 0;
  if (want > kMaxLineSamples) want = kMaxLineSamples;
  if (want + 9 > (long long)line.capacity) want = std::max((long long)line.capacity - 9, 0LL);
  return line.buffer ? want : 0;
}

// Sizes the line for 20 bars inside the reserved space, and inside the backed part once
// prepared. Nothing is cleared: until the write index wraps, reads of slots not yet written give
// silence (see DelaySpan). Without a reservation the line stays without length and the wet
// path is silent.
void CaskoroDsp::BuildLine(double samples_per_bar) {
  long long want = LineLengthFor(samples_per_bar);
  if (line.prepared) want = std::min(want, std::max((long long)line.backed - 9, 0LL));
  line.length = (int)want;
  line.wrapped = false;
  line.touched = std::max(line.touched, (size_t)line.length + 9);
}

// Gives back the pages wholly beyond the first `samples` of the buffer.
void CaskoroDsp::ReleaseBeyond(size_t samples) {
  const size_t keep = WholePages(samples);
  const size_t used = std::min(line.touched, line.capacity);
  if (used > keep) madvise((char*)(line.buffer + keep), (used - keep) * sizeof(double), MADV_DONTNEED);
  line.touched = std::min(line.touched, keep);
  line.backed = std::min(line.backed, keep);
}

void CaskoroDsp::ReleaseUnusedLine() {
  if (!line.buffer) return;
  ReleaseBeyond((size_t)line.length + 9);
}

bool CaskoroDsp::PrepareLine(double samples_per_bar) {
  if (!line.buffer || !std::isfinite(samples_per_bar) || !(samples_per_bar > 0.0)) return true;
  const size_t need = std::min(WholePages((size_t)LineLengthFor(samples_per_bar) + 9), line.capacity);
  ReleaseBeyond(need);
  prepare_failed_ = !BackWithMemory(line.buffer, line.backed, need);
  if (!prepare_failed_) line.backed = need;
  line.touched = std::max(line.touched, need);  // a failed attempt may have backed part of it
  line.prepared = true;
  // The next block builds its line inside this memory (no sample of the old one is still
  // heard after a switch-off anyway).
  if (line.started) line.samples_per_bar = -1.0;
  return !prepare_failed_;
}

const char* CaskoroDsp::LineNotice() const {
  // Short enough for the editor's header.
  if (!line.buffer) return "No memory for echoes: dry only";
  if (prepare_failed_) return "Low memory: echoes cut short";
  if (line.capacity < (size_t)kMaxLineSamples + 9) return "Low memory: slow tempos cut short";
  return nullptr;
}

// Frames [begin, end) with the line's state in locals. kFresh: the line has not wrapped since
// it was built, so only slots behind the write index hold this line's audio (a tap reaching
// before slot 0, or at the write index itself, reads silence as a cleared line would give).
// kCrossfade: every frame of the span blends from the old taps.
template <bool kFresh, bool kCrossfade>
void CaskoroDsp::DelaySpan(double** in, double** out, int begin, int end, int feedback_tap, int prev_feedback_tap) {
  CaskoroDelayLine& l = line;
  double* const buf = l.buffer;
  const int len = l.length;
  const int d = l.delay, d2 = l.second_delay, pd = l.prev_delay, pd2 = l.prev_second_delay;
  const double pan = l.pan, other = 1.0f - l.pan, wet = l.wet, dry = l.dry, fb = l.feedback;
  const float fade_length = (float)l.crossfade_length;
  const double* const in0 = in[0];
  const double* const in1 = in[1];
  double* const out0 = out[0];
  double* const out1 = out[1];
  int w = l.write_index, counter = l.crossfade_counter;
  auto tap = [buf, len, &w](int k) -> double {
    const int r = w - k;
    if (kFresh) return (unsigned)r < (unsigned)w ? buf[r] : 0.0;
    return buf[r < 0 ? r + len : r];
  };
  for (int i = begin; i < end; ++i) {
    double g = tap(d2), h = tap(d), f = tap(feedback_tap);
    if (kCrossfade) {
      counter += 1;
      const double t = (float)counter / fade_length;
      const double og = tap(pd2), oh = tap(pd), of = tap(prev_feedback_tap);
      g = (g - og) * t + og;
      h = (h - oh) * t + oh;
      f = (f - of) * t + of;
    }
    const double x0 = effects::AudibleOrSilence(in0[i]), x1 = effects::AudibleOrSilence(in1[i]);
    const double v = (x1 + x0) * 0.5 + fb * f;
    buf[w] = std::fabs(v) >= kTiny ? v : 0.0;
    w = w + 1 >= len ? 0 : w + 1;
    out0[i] = pan * g * wet + dry * x0 + other * h * wet;
    out1[i] = other * g * wet + dry * x1 + pan * h * wet;
  }
  l.write_index = w;
  if (kCrossfade) {
    l.crossfade_counter = counter;
    if (counter >= l.crossfade_length) {
      l.crossfade_active = false;
      l.prev_second_delay = l.second_delay;
      l.prev_delay = l.delay;
    }
  }
}

void CaskoroDsp::Process(double** in, double** out, int frames, double samples_per_bar, double sample_rate) {
  CaskoroDelayLine& l = line;
  double s = std::isfinite(samples_per_bar) && samples_per_bar > 0.0 ? samples_per_bar : 0.0;
  int feedback_tap = 2 * l.delay, prev_feedback_tap = 2 * l.prev_delay;
  if (!l.started) {
    l.started = true;
    Reset(sample_rate);
  }
  if (s != l.samples_per_bar) {
    l.samples_per_bar = s;
    BuildLine(s);
    mLastParamValue[kCaskoroDelayRate] = -1;  // the re-derivation always runs
    l.write_index = 0;
    l.crossfade_active = false;
    OnParamChange(kCaskoroDelayRate);
    l.prev_second_delay = l.second_delay;
    l.prev_delay = l.delay;
    feedback_tap = 2 * l.delay;
    prev_feedback_tap = 2 * l.prev_delay;
  }
  if (l.length <= 0) {
    // No line: the one-slot loop it would run boosts low frequencies, so only the dry path plays.
    const double dry = l.dry;
    for (int i = 0; i < frames; ++i) {
      double x0 = effects::AudibleOrSilence(in[0][i]), x1 = effects::AudibleOrSilence(in[1][i]);
      out[0][i] = dry * x0;
      out[1][i] = dry * x1;
    }
    return;
  }
  // Split where the crossfade ends and where a new line first wraps, so each piece runs one
  // loop without per-frame tests of either.
  for (int i = 0; i < frames;) {
    int end = frames;
    if (!l.wrapped) end = std::min(end, i + (l.length - l.write_index));
    if (l.crossfade_active) end = std::min(end, i + std::max(l.crossfade_length - l.crossfade_counter, 1));
    if (l.wrapped) {
      if (l.crossfade_active)
        DelaySpan<false, true>(in, out, i, end, feedback_tap, prev_feedback_tap);
      else
        DelaySpan<false, false>(in, out, i, end, feedback_tap, prev_feedback_tap);
    } else {
      if (l.crossfade_active)
        DelaySpan<true, true>(in, out, i, end, feedback_tap, prev_feedback_tap);
      else
        DelaySpan<true, false>(in, out, i, end, feedback_tap, prev_feedback_tap);
      if (l.write_index == 0) l.wrapped = true;
    }
    i = end;
  }
}
