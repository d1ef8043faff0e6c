// The planted race of the sanitizer checks: a plain int written on one thread and read on another,
// handed over through relaxed flags only (no lock, no sleep), so TSan sees nothing ordering them.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// Until `flag` is set or ten seconds passed; nothing TSan takes as an order.
template <typename T>
bool SpinUntilSet(const std::atomic<T>& flag) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag.load(std::memory_order_relaxed)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

struct UnorderedCell {
  int value = 0;
  std::atomic<bool> written{false};
  std::atomic<bool> read{false};

  // The writer stays until the read is done, so the write is the last thing its thread did and
  // TSan can restore the writer's whole stack for the report.
  __attribute__((noinline)) void Write(int v) {
    value = v;
    written.store(true, std::memory_order_relaxed);
    SpinUntilSet(read);
  }
  // The value, or -1 when nothing was written within ten seconds.
  int Read() {
    if (!SpinUntilSet(written)) return -1;
    const int v = value;
    read.store(true, std::memory_order_relaxed);
    return v;
  }
  bool Written() const { return written.load(std::memory_order_relaxed); }
};
