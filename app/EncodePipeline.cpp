#include "EncodePipeline.h"

#include <utility>

EncodePipeline::EncodePipeline(BlockWriter writer, int32_t blockFrames) : writeBlock(std::move(writer)) {
  for (Block& block : blocks) {
    block.left.assign((size_t)blockFrames, 0.0);
    block.right.assign((size_t)blockFrames, 0.0);
    block.frames = 0;
  }
  worker = std::thread(&EncodePipeline::Run, this);
}

EncodePipeline::~EncodePipeline() { Drain(); }

void EncodePipeline::NextBuffers(double** left, double** right) {
  const uint64_t next = submitted.load(std::memory_order_relaxed);
  if (next - encoded.load(std::memory_order_acquire) >= kDepth) {
    renderParking.Wait([&] { return next - encoded.load() <= kDepth - kResume; });
  }
  Block& block = blocks[next % kDepth];
  *left = block.left.data();
  *right = block.right.data();
}

bool EncodePipeline::Submit(int32_t frames) {
  if (failed.load(std::memory_order_relaxed)) return false;
  const uint64_t next = submitted.load(std::memory_order_relaxed);
  blocks[next % kDepth].frames = frames;
  submitted.store(next + 1);
  // A parked encoder has taken everything before `encoded`; it is woken for a batch of blocks.
  if (next + 1 - encoded.load() >= kWakeBatch) encoderParking.Wake();
  return true;
}

bool EncodePipeline::Drain() {
  stopping.store(true);
  encoderParking.Wake();
  if (worker.joinable()) worker.join();
  return !failed.load();
}

void EncodePipeline::Run() {
  uint64_t next = 0;
  for (;;) {
    uint64_t ready = submitted.load(std::memory_order_acquire);
    if (ready == next) {
      // Nothing queued: a stop that comes after the last submit finds the ring empty.
      if (stopping.load()) {
        if (submitted.load() == next) return;
        continue;
      }
      encoderParking.Wait([&] { return submitted.load() - next >= kWakeBatch || stopping.load(); });
      continue;
    }
    for (; next < ready; ++next) {
      Block& block = blocks[next % kDepth];
      // After a failed write nothing more is written; the ring still drains so the render ends.
      if (!failed.load(std::memory_order_relaxed) &&
          !writeBlock(block.left.data(), block.right.data(), block.frames)) {
        failed.store(true);
      }
      encoded.store(next + 1);
      if (ready - (next + 1) <= kDepth - kResume) renderParking.Wake();
    }
  }
}
