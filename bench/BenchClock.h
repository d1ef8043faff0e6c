// Clocks and summaries shared by the benchmarks.
#ifndef SONOREL_BENCH_CLOCK_H
#define SONOREL_BENCH_CLOCK_H

#include <time.h>

#include <algorithm>
#include <vector>

// CPU time of the calling thread: what a block of work cost, untouched by other threads' load.
inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Wall time, for work that waits (disk, other threads).
inline double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

#endif  // SONOREL_BENCH_CLOCK_H
