// Caskoro's delay line driven directly: index wrapping on a short line, a new line in the same
// reserved space that starts from silence without being cleared, the size cap for very slow
// tempos, denormal-free feedback tails, memory that follows the line in use, and a prepared line
// that processing never grows into unbacked memory.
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

// A tempo change starts the new line in the same reserved space. The old line's echoes still lie
// there, uncleared, yet the new line reads silence until it writes, and reads nothing beyond its
// shorter end.
TEST(CaskoroLine, ANewLineStartsFromSilenceInTheSameSpace) {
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

// Never prepared (a host that does not switch it on): a new line is not cleared, so only what
// is written takes memory and a tempo change costs nothing in proportion to the line. After the
// tempo goes up, what lies beyond the shorter line is given back at the next switch-off.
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

// Resident pages from the start of the buffer up to `samples`, and beyond it.
size_t ResidentWithin(const CaskoroDsp& dsp, size_t samples, size_t* beyond) {
  const size_t page_samples = (size_t)sysconf(_SC_PAGESIZE) / sizeof(double);
  const size_t pages = (dsp.line.capacity + page_samples - 1) / page_samples;
  std::vector<unsigned char> resident(pages);
  if (mincore(dsp.line.buffer, pages * page_samples * sizeof(double), resident.data()) != 0) return 0;
  size_t within = 0;
  *beyond = 0;
  for (size_t p = 0; p < pages; ++p) (p * page_samples < samples ? within : *beyond) += resident[p] & 1;
  return within;
}

// Switched on at one tempo, the whole line is backed before any block; a slower tempo while
// playing stays inside that memory (taps included) until the next switch-on backs the longer
// line; a faster tempo and a switch-off give back what lies beyond the line in use.
TEST(CaskoroLine, APreparedLineNeverGrowsIntoUnbackedMemory) {
  const size_t page_samples = (size_t)sysconf(_SC_PAGESIZE) / sizeof(double);
  const size_t line_pages = (200009 + page_samples - 1) / page_samples;
  CaskoroDsp dsp;
  SetAll(dsp, 24, 4, 100, 90, 100, 50);  // the longest taps
  ASSERT_TRUE(dsp.PrepareLine(10000.0));
  size_t beyond = 0;
  EXPECT_EQ(line_pages, ResidentWithin(dsp, 200009, &beyond)) << "backed before the first block";
  EXPECT_EQ(0u, beyond);

  std::vector<double> loud(60000, 0.5);
  RunRight(dsp, loud, 10000.0, 1024);
  EXPECT_EQ(200000, dsp.line.length);
  RunRight(dsp, loud, 25000.0, 1024);  // slower while playing: 500000 samples wanted
  EXPECT_LE((size_t)dsp.line.length + 9, line_pages * page_samples);
  EXPECT_LT(2 * dsp.line.delay, dsp.line.length);
  EXPECT_LT(dsp.line.second_delay, dsp.line.length);
  EXPECT_EQ(line_pages, ResidentWithin(dsp, 200009, &beyond));
  EXPECT_EQ(0u, beyond) << "processing touched memory that was not backed";

  dsp.ReleaseUnusedLine();
  dsp.Reset(44100);
  ASSERT_TRUE(dsp.PrepareLine(25000.0));  // switched on again at the slower tempo
  RunRight(dsp, loud, 25000.0, 1024);
  EXPECT_EQ(500000, dsp.line.length) << "the next switch-on gives the whole line";
  const size_t long_pages = (500009 + page_samples - 1) / page_samples;
  EXPECT_EQ(long_pages, ResidentWithin(dsp, 500009, &beyond));
  EXPECT_EQ(0u, beyond);

  RunRight(dsp, loud, 1000.0, 1024);  // much faster, then switched off
  dsp.ReleaseUnusedLine();
  EXPECT_LE(ResidentWithin(dsp, 20009, &beyond), 20009 / page_samples + 1);
  EXPECT_EQ(0u, beyond) << "memory beyond the line in use must go back at switch-off";
  EXPECT_EQ(nullptr, dsp.LineNotice());
}

}  // namespace
