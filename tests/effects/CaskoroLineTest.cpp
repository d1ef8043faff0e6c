// Caskoro's delay line driven directly: index wrapping on a short line, reuse of a large
// enough buffer, the size cap for very slow tempos, denormal-free feedback tails, and memory
// that follows the line in use.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CaskoroDsp.h"

namespace {

void SetAll(CaskoroDsp& dsp, int rate, int mode, int width, int feedback, int dry, int wet) {
  const int values[] = {rate, mode, width, feedback, dry, wet};
  for (int i = 0; i < kCaskoroNumParams; ++i) {
    dsp.param_value[i] = values[i];
    dsp.OnParamChange(i);
  }
}

// Runs mono input (both sides equal) in blocks; returns the right channel.
std::vector<double> RunRight(CaskoroDsp& dsp, const std::vector<double>& in, double samples_per_bar, int block = 512) {
  std::vector<double> l(in), r(in), right;
  for (size_t start = 0; start < in.size(); start += block) {
    int n = (int)std::min<size_t>(block, in.size() - start);
    double* ins[2] = {&l[start], &r[start]};
    double* outs[2] = {&l[start], &r[start]};  // in place, as hosts may do
    dsp.Process(ins, outs, n, samples_per_bar, 44100);
  }
  return r;
}

// A line of 20 bars of 1000 samples wraps every 20000 samples; echoes across the wrap
// land where a plain model puts them.
TEST(CaskoroLine, WrapsOnAShortLine) {
  CaskoroDsp dsp;
  SetAll(dsp, 12, 2, 100, 50, 0, 100);  // "1/4" = 250 samples
  const int frames = 65000;
  std::vector<double> in(frames, 0.0);
  for (int i = 0; i < frames; i += 3001) in[i] = 1.0;
  std::vector<double> out = RunRight(dsp, in, 1000.0);
  EXPECT_EQ(20000, dsp.line.length);
  std::vector<double> line(frames, 0.0);
  for (int i = 0; i < frames; ++i) {
    line[i] = in[i] + (i >= 500 ? 0.5 * line[i - 500] : 0.0);
    double want = i >= 250 ? line[i - 250] : 0.0;
    ASSERT_NEAR(want, out[i], 1e-9) << "at " << i;
  }
}

// A tempo change keeps a buffer that is large enough, clears it (echoes restart from
// silence) and a faster tempo never reads beyond the new line.
TEST(CaskoroLine, ReusesALargeEnoughBufferAndClearsIt) {
  CaskoroDsp dsp;
  SetAll(dsp, 12, 2, 100, 90, 0, 100);
  std::vector<double> burst(4000, 0.0);
  burst[10] = 1.0;
  RunRight(dsp, burst, 2000.0);
  const double* buffer = dsp.line.buffer;
  const size_t capacity = dsp.line.capacity;
  std::vector<double> quiet(30000, 0.0);
  std::vector<double> out = RunRight(dsp, quiet, 1500.0);
  EXPECT_EQ(buffer, dsp.line.buffer);
  EXPECT_EQ(capacity, dsp.line.capacity);
  EXPECT_EQ(30000, dsp.line.length);
  for (double v : out) ASSERT_EQ(0.0, v);
}

// Tempos so slow that 20 bars would not fit are capped; the taps stay inside the line.
TEST(CaskoroLine, CapsTheLineForVerySlowTempos) {
  for (double samples_per_bar : {1e7, 1e12, 1e300}) {
    SCOPED_TRACE(samples_per_bar);
    CaskoroDsp dsp;
    SetAll(dsp, 24, 4, 100, 99, 100, 100);  // "4/1" with "Dotted 2": the longest taps
    std::vector<double> in(2048, 0.0);
    in[0] = 1.0;
    std::vector<double> out = RunRight(dsp, in, samples_per_bar);
    EXPECT_LE(dsp.line.length, CaskoroDsp::kMaxLineSamples);
    EXPECT_GT(dsp.line.length, 0);
    EXPECT_LT(2 * dsp.line.delay, dsp.line.length);
    EXPECT_LT(dsp.line.second_delay, dsp.line.length);
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
  }
}

// A feedback tail decays to exact zeros, never through denormal numbers.
TEST(CaskoroLine, FeedbackTailsEndInZerosNotDenormals) {
  CaskoroDsp dsp;
  SetAll(dsp, 0, 2, 100, 50, 0, 100);  // "1/64" of a 200-sample bar: 3-sample taps
  std::vector<double> in(40000, 0.0);
  in[0] = 1.0;
  std::vector<double> out = RunRight(dsp, in, 200.0);
  for (double v : out) ASSERT_NE(FP_SUBNORMAL, std::fpclassify(v));
  for (int i = 1000; i < 40000; ++i) ASSERT_EQ(0.0, out[i]) << "at " << i;
  for (int i = 0; i < dsp.line.length; ++i) ASSERT_EQ(0.0, dsp.line.buffer[i]);
}

// Pages of the line's buffer that are backed by memory.
size_t ResidentPages(const CaskoroDsp& dsp) {
  const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  const uintptr_t start = (uintptr_t)dsp.line.buffer & ~(page - 1);
  const size_t bytes = (uintptr_t)dsp.line.buffer + dsp.line.capacity * sizeof(double) - start;
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  if (mincore((void*)start, bytes, resident.data()) != 0) return (size_t)-1;
  size_t n = 0;
  for (unsigned char r : resident) n += r & 1;
  return n;
}

// A new line is not cleared: only what is written takes memory, so a tempo change costs
// nothing in proportion to the line. After the tempo goes up, what lies beyond the shorter line
// is given back when the host next resets the plug-in.
TEST(CaskoroLine, MemoryFollowsTheLineInUse) {
  const size_t page_samples = (size_t)sysconf(_SC_PAGESIZE) / sizeof(double);
  CaskoroDsp dsp;
  SetAll(dsp, 12, 2, 100, 50, 100, 50);
  std::vector<double> block(1024, 0.5);
  RunRight(dsp, block, 20000.0, 1024);  // a line of 400000 samples; one block written
  EXPECT_EQ(400000, dsp.line.length);
  EXPECT_LE(ResidentPages(dsp), 1024 / page_samples + 2);

  RunRight(dsp, block, 10000.0, 1024);  // faster: a new line of 200000 samples in the same space
  EXPECT_EQ(200000, dsp.line.length);
  EXPECT_LE(ResidentPages(dsp), 1024 / page_samples + 2) << "a new line must not be cleared";

  std::vector<double> whole(200000, 0.25);
  RunRight(dsp, whole, 10000.0, 1024);  // the whole line written once
  const size_t full = 200009 / page_samples;
  EXPECT_GE(ResidentPages(dsp), full);

  RunRight(dsp, block, 1000.0, 1024);  // much faster: 20000 samples
  dsp.ReleaseUnusedLine();
  EXPECT_LE(ResidentPages(dsp), 20009 / page_samples + 2);
  // What the shorter line holds was kept: the block still echoes into the silence after it.
  std::vector<double> silence(600, 0.0);
  std::vector<double> out = RunRight(dsp, silence, 1000.0, 600);
  double loudest = 0;
  for (double v : out) loudest = std::max(loudest, std::fabs(v));
  EXPECT_GT(loudest, 0.1);
}

}  // namespace

