// The processing of the three cores takes no memory on the audio thread: Caskoro's first block
// with a tempo, tempo changes while playing (faster, slower, away and back) and rate changes run
// on the line reserved at construction. The test's link wraps the C allocation calls and mmap
// (and its operator new goes through malloc), so every allocation made from these cores passes
// the counter, which counts only inside the processing calls.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "CaskoroDsp.h"
#include "LumettoDsp.h"
#include "WendrelDsp.h"

namespace {
thread_local bool counting = false;
int allocations = 0;
void Note() {
  if (counting) ++allocations;
}
}  // namespace

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
void __real_free(void* p);
int __real_posix_memalign(void** p, size_t alignment, size_t size);
void* __real_aligned_alloc(size_t alignment, size_t size);
void* __real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);

void* __wrap_malloc(size_t size) {
  Note();
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  Note();
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, size_t size) {
  Note();
  return __real_realloc(p, size);
}
void __wrap_free(void* p) {
  if (p) Note();
  __real_free(p);
}
int __wrap_posix_memalign(void** p, size_t alignment, size_t size) {
  Note();
  return __real_posix_memalign(p, alignment, size);
}
void* __wrap_aligned_alloc(size_t alignment, size_t size) {
  Note();
  return __real_aligned_alloc(alignment, size);
}
void* __wrap_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  Note();
  return __real_mmap(addr, length, prot, flags, fd, offset);
}
}

void* operator new(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

template <class Dsp>
void SetAll(Dsp& dsp, const std::vector<double>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    dsp.param_value[i] = values[i];
    dsp.OnParamChange((int)i);
  }
}

// Samples per bar at 48000 Hz: 120, 240, 60 beats per minute, no tempo, 120 again, and a tempo
// so slow that the line is capped.
const double kTempos[] = {96000, 48000, 192000, 0, 96000, 1e12};

template <class Dsp>
int CountWhileProcessing(Dsp& dsp, int rate_param, int rate_a, int rate_b) {
  std::vector<double> l(1024, 0.25), r(1024, -0.125);
  double* io[2] = {l.data(), r.data()};
  allocations = 0;
  for (double spb : kTempos)
    for (int block = 0; block < 4; ++block) {
      if (block == 2) {  // a rate change between blocks, as the host delivers it
        dsp.param_value[rate_param] = (spb == kTempos[0]) ? rate_a : rate_b;
        dsp.OnParamChange(rate_param);
      }
      counting = true;
      dsp.Process(io, io, 1024, spb, 48000.0);
      counting = false;
    }
  return allocations;
}

TEST(EffectsAllocation, ProcessingNeverAllocatesAcrossTempoChanges) {
  // The counter itself works: one allocation inside the window is seen.
  allocations = 0;
  counting = true;
  void* volatile probe = std::malloc(16);
  counting = false;
  std::free(probe);
  ASSERT_EQ(1, allocations);

  {
    CaskoroDsp dsp;
    SetAll(dsp, {12, 2, 90, 60, 100, 50});
    EXPECT_EQ(0, CountWhileProcessing(dsp, kCaskoroDelayRate, 24, 3)) << "Caskoro";
  }
  {
    WendrelDsp dsp;
    SetAll(dsp, {2, 2000, 20, 80, 1, 0, 6, 90, 0});
    EXPECT_EQ(0, CountWhileProcessing(dsp, kWendrelLfoRate, 27, 0)) << "Wendrel";
  }
  {
    LumettoDsp dsp;
    SetAll(dsp, {15, 0, 25, 70, 0, 3, 2000});
    EXPECT_EQ(0, CountWhileProcessing(dsp, kLumettoOscRate, 30, 0)) << "Lumetto";
  }
}

}  // namespace
