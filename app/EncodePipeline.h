// The render's hand-over to its encoder thread: a ring of blocks with one writer and one reader,
// and the parking each side waits in when the ring is full or empty.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Parks one thread until another makes its condition true. The waker takes the lock only when
// the other side is parked, so the hand-over costs no system call while both threads are busy,
// and one wake-up and one wait when it is parked.
class Parking {
 public:
  template <typename Ready>
  void Wait(Ready ready) {
    std::unique_lock<std::mutex> lock(mutex);
    parked.store(true);  // sequentially consistent with the waker's count update and its check
    wakeup.wait(lock, ready);
    parked.store(false, std::memory_order_relaxed);
  }
  void Wake() {
    if (!parked.load()) return;
    // Through the lock, so a waiter that found its condition false is asleep before it is woken;
    // woken after the lock is let go, so it does not wake only to wait for the lock (on one core
    // that is two more switches and system calls each time).
    { std::lock_guard<std::mutex> lock(mutex); }
    wakeup.notify_one();
  }

 private:
  std::mutex mutex;
  std::condition_variable wakeup;
  std::atomic<bool> parked{false};
};

// Encodes rendered blocks in order on a thread of its own while the chain renders the next ones,
// so an export costs about the larger of the two instead of their sum. The blocks pass through a
// ring with one writer and one reader: the encoder takes every block that is ready without a lock
// and parks only when the ring is empty, until a batch of blocks is ready; the render parks only
// when the ring is full and resumes when half of it is free. So the side that waits is woken
// once per many blocks, and an encoder slower than the render never waits at all. Only the block
// writer runs there; every plug-in call stays on the render thread.
class EncodePipeline {
 public:
  // Writes one block of two channels on the encoder thread; false when it could not be written.
  using BlockWriter = std::function<bool(const double* left, const double* right, int32_t frames)>;

  enum { kDepth = 32, kResume = kDepth / 2, kWakeBatch = kDepth / 2 };

  EncodePipeline(BlockWriter writer, int32_t blockFrames);
  ~EncodePipeline();
  EncodePipeline(const EncodePipeline&) = delete;
  EncodePipeline& operator=(const EncodePipeline&) = delete;

  // The buffers for the next block; waits while every buffer is still queued for the encoder.
  void NextBuffers(double** left, double** right);
  // Queues the block filled through NextBuffers; false once a write has failed.
  bool Submit(int32_t frames);
  // Writes what is queued and ends the thread; false when any write failed.
  bool Drain();

 private:
  struct Block {
    std::vector<double> left, right;
    int32_t frames;
  };

  void Run();

  BlockWriter writeBlock;
  Block blocks[kDepth];
  std::atomic<uint64_t> submitted{0};  // blocks queued by the render
  std::atomic<uint64_t> encoded{0};    // blocks the encoder is done with
  std::atomic<bool> stopping{false};
  std::atomic<bool> failed{false};
  Parking renderParking, encoderParking;
  std::thread worker;
};
