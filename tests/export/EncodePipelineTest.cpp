// The render's encoder hand-over: every block reaches the writer once, in order and as it was
// filled, however many blocks pass and whichever side is slower; a failed write stops the writing
// without hanging the render.
#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "EncodePipeline.h"

namespace {

constexpr int32_t kBlockFrames = 64;

// Sample j of block b on each side: distinct for every block and frame, so a buffer handed out
// again while still queued, a lost or a repeated block shows in what the writer receives.
double LeftSample(uint64_t block, int32_t j) { return (double)block * 1000.0 + j; }
double RightSample(uint64_t block, int32_t j) { return -(double)block * 1000.0 - j - 0.5; }

// The frames of block b: varies, so a block's count travels with its own buffers.
int32_t FramesOf(uint64_t block) { return 1 + (int32_t)(block * 7 % kBlockFrames); }

// Checks each block on the encoder thread; `spin` makes the writer the slow side.
struct CheckingWriter {
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> faults{0};
  std::string firstFault;
  int spin = 0;

  bool Write(const double* left, const double* right, int32_t frames) {
    const uint64_t block = received.load(std::memory_order_relaxed);
    bool ok = frames == FramesOf(block);
    for (int32_t j = 0; ok && j < frames; ++j) {
      ok = left[j] == LeftSample(block, j) && right[j] == RightSample(block, j);
    }
    if (!ok && faults.fetch_add(1) == 0) firstFault = "block " + std::to_string(block);
    for (int k = 0; k < spin; ++k) std::this_thread::yield();
    received.store(block + 1, std::memory_order_relaxed);
    return true;
  }
};

void FillAndSubmit(EncodePipeline& pipeline, uint64_t block) {
  double* left = nullptr;
  double* right = nullptr;
  pipeline.NextBuffers(&left, &right);
  const int32_t frames = FramesOf(block);
  for (int32_t j = 0; j < frames; ++j) {
    left[j] = LeftSample(block, j);
    right[j] = RightSample(block, j);
  }
  ASSERT_TRUE(pipeline.Submit(frames)) << "block " << block;
}

struct PassCase {
  const char* name;
  uint64_t blocks;
  int writerSpin;  // yields per block in the writer: > 0 keeps the ring full
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class EncodePipelinePass : public ::testing::TestWithParam<PassCase> {};

// Counts around the ring's sizes: none, fewer than a wake-up batch (only the drain writes them),
// exactly one batch, one more than the ring, many rounds of the ring with either side slower.
TEST_P(EncodePipelinePass, EveryBlockArrivesOnceInOrderAsFilled) {
  const PassCase& c = GetParam();
  CheckingWriter writer;
  writer.spin = c.writerSpin;
  EncodePipeline pipeline(
      [&writer](const double* left, const double* right, int32_t frames) { return writer.Write(left, right, frames); },
      kBlockFrames);
  for (uint64_t block = 0; block < c.blocks; ++block) FillAndSubmit(pipeline, block);
  EXPECT_TRUE(pipeline.Drain());
  EXPECT_EQ(writer.received.load(), c.blocks);
  EXPECT_EQ(writer.faults.load(), 0u) << "first wrong block: " << writer.firstFault;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, EncodePipelinePass,
    ::testing::Values(PassCase{"None", 0, 0}, PassCase{"BelowWakeBatch", EncodePipeline::kWakeBatch - 1, 0},
                      PassCase{"OneWakeBatch", EncodePipeline::kWakeBatch, 0},
                      PassCase{"RingPlusOne", EncodePipeline::kDepth + 1, 0},
                      PassCase{"ManyRingsFastWriter", 40 * EncodePipeline::kDepth, 0},
                      PassCase{"ManyRingsSlowWriter", 10 * EncodePipeline::kDepth, 200}),
    [](const ::testing::TestParamInfo<PassCase>& param) { return std::string(param.param.name); });

// After the writer fails once, it is not called again, Submit reports the failure to the render
// (which then stops), and the drain returns false without waiting for anything.
TEST(EncodePipelineFailure, StopsWritingAndReportsWithoutHanging) {
  const uint64_t failingBlock = 3;
  std::atomic<uint64_t> calls{0};
  EncodePipeline pipeline(
      [&calls, failingBlock](const double*, const double*, int32_t) { return calls.fetch_add(1) != failingBlock; },
      kBlockFrames);
  bool refused = false;
  // The render keeps submitting until it hears of the failure; the ring lets it go on only while
  // the encoder has not yet taken the failing block.
  for (uint64_t block = 0; block < 100 * EncodePipeline::kDepth && !refused; ++block) {
    double* left = nullptr;
    double* right = nullptr;
    pipeline.NextBuffers(&left, &right);
    refused = !pipeline.Submit(kBlockFrames);
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(pipeline.Drain());
  EXPECT_EQ(calls.load(), failingBlock + 1);
}

// A pipeline dropped without an explicit drain (a render left early) still ends its thread after
// writing what was queued.
TEST(EncodePipelineFailure, DestructionDrainsWhatWasQueued) {
  CheckingWriter writer;
  {
    EncodePipeline pipeline(
        [&writer](const double* left, const double* right, int32_t frames) { return writer.Write(left, right, frames); },
        kBlockFrames);
    for (uint64_t block = 0; block < 5; ++block) FillAndSubmit(pipeline, block);
  }
  EXPECT_EQ(writer.received.load(), 5u);
  EXPECT_EQ(writer.faults.load(), 0u) << writer.firstFault;
}

}  // namespace
