// A host's audio thread for the editor tests: a process call about every millisecond on a thread
// of its own, and a wait for a call that began after the wait did.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Vst2.h"

class ProcessLoop {
 public:
  // The effect must be ready to process (opened, rate and block size set, switched on).
  explicit ProcessLoop(AEffect* effect) : mThread([this, effect] { Run(effect); }) {}
  ~ProcessLoop() {
    {
      std::lock_guard<std::mutex> lock(mLock);
      mStop = true;
    }
    mThread.join();
  }
  ProcessLoop(const ProcessLoop&) = delete;
  ProcessLoop& operator=(const ProcessLoop&) = delete;

  // True once a process call that began after this was asked has returned; false when none did
  // within the timeout (the calls are held up).
  bool CallReturnsWithin(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mLock);
    const uint64_t begunBefore = mBegun;
    // Calls end in the order they begin: the first one begun after now is call number begunBefore.
    return mChanged.wait_for(lock, timeout, [&] { return mEnded > begunBefore; });
  }

 private:
  static const int kFrames = 64;

  void Run(AEffect* effect) {
    float buffers[4][kFrames] = {};
    float* in[2] = {buffers[0], buffers[1]};
    float* out[2] = {buffers[2], buffers[3]};
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mLock);
        if (mStop) return;
        ++mBegun;
      }
      effect->processReplacing(effect, in, out, kFrames);
      {
        std::lock_guard<std::mutex> lock(mLock);
        ++mEnded;
      }
      mChanged.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a host's pace, not a wait for a state
    }
  }

  std::mutex mLock;
  std::condition_variable mChanged;
  uint64_t mBegun = 0, mEnded = 0;
  bool mStop = false;
  std::thread mThread;
};
