// The track chain shared by the audio callback and the export render.
#include "Chain.h"

#include <string.h>

// Where the process call in progress on this thread begins. Written and read only by the thread
// that makes the call (the time request comes from inside it), so no other thread shares it.
static thread_local bool tInProcessCall = false;
static thread_local double tProcessCallPosition = 0;

bool ProcessCallPosition(double* position) {
  if (!tInProcessCall) return false;
  *position = tProcessCallPosition;
  return true;
}

// One instance over n frames from `from` into `to`, in calls of at most its announced block size;
// each call is told where its own frames begin.
static void ProcessSlot(APP* app, ChainBuffers& buffers, int32_t s, AEffect* effect, double** from, double** to,
                        int32_t channels, int32_t n, double position, bool moving) {
  int32_t chunk = app->AnnouncedBlock[s];
  if (chunk <= 0) chunk = BlockSize;
  if (chunk <= 0 || chunk > n) chunk = n;
  const bool useDouble = app->Slots[s].canDouble && effect->processDoubleReplacing;
  if (!useDouble && !effect->processReplacing) return;
  const int32_t outputs = effect->numOutputs < channels ? effect->numOutputs : channels;
  double* inD[kMaxModuleChannels];
  double* outD[kMaxModuleChannels];
  // Fresh pointer arrays for every call: a module may move the pointers it is given.
  float* inF[kMaxModuleChannels];
  float* outF[kMaxModuleChannels];
  // Every output starts silent: a module that leaves one unwritten must not pass on what the
  // slot before it left in this set. In single precision the module's outputs are copied over
  // whole from float buffers cleared per call, so only the channels beyond them are cleared here.
  for (int32_t c = useDouble ? 0 : outputs; c < channels; ++c) memset(to[c], 0, sizeof(double) * n);
  for (int32_t offset = 0; offset < n; offset += chunk) {
    const int32_t frames = n - offset < chunk ? n - offset : chunk;
    tProcessCallPosition = moving ? position + offset : position;
    tInProcessCall = true;
    if (useDouble) {
      for (int32_t c = 0; c < channels; ++c) {
        inD[c] = from[c] + offset;
        outD[c] = to[c] + offset;
      }
      effect->processDoubleReplacing(effect, inD, outD, frames);
    } else {
      for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < frames; ++i) buffers.floatIn[c][i] = (float)from[c][offset + i];
      }
      for (int32_t c = 0; c < channels; ++c) {
        memset(buffers.floatOut[c], 0, sizeof(float) * frames);
        inF[c] = buffers.floatIn[c];
        outF[c] = buffers.floatOut[c];
      }
      effect->processReplacing(effect, inF, outF, frames);
      for (int32_t c = 0; c < outputs; ++c) {
        for (int32_t i = 0; i < frames; ++i) to[c][offset + i] = buffers.floatOut[c][i];
      }
    }
    tInProcessCall = false;
  }
}

double** RunTrackChain(APP* app, ChainBuffers& buffers, int32_t n, double position, bool moving) {
  int32_t channels = app->MaxChannels;
  if (channels < 2) channels = 2;
  if (channels > kMaxModuleChannels) channels = kMaxModuleChannels;
  if (n > buffers.capacity) n = buffers.capacity;
  // Set A is the input of the first track (silence); each track clears the set it writes.
  for (int32_t c = 0; c < channels; ++c) memset(buffers.setA[c], 0, sizeof(double) * n);
  double** current = buffers.setA;
  double** other = buffers.setB;
  const int32_t slotCount = app->SlotCount;
  for (int32_t i = 0; i < slotCount && i < MaxTracks; ++i) {
    const int32_t s = app->ChainOrder[i];
    if (s < 0 || s >= MaxTracks) continue;
    const TrackSlot& slot = app->Slots[s];
    if (!slot.used) continue;
    // Acquire: canDouble and the announced block were written before the instance was handed over.
    AEffect* effect = slot.effect.load(std::memory_order_acquire);
    if (!effect || slot.muted || (app->AnySolo && !slot.solo)) continue;
    // A suspended instance is not processed (VST 2: only between resume and suspend).
    if (!slot.resumed.load(std::memory_order_acquire)) continue;
    // A track added during this block may need more channels than this block's buffers.
    if (effect->numInputs > channels || effect->numOutputs > channels) continue;
    ProcessSlot(app, buffers, s, effect, current, other, channels, n, position, moving);
    // A module with one output (a mono generator) is heard in both ears, so the effects after
    // it get the same signal on both sides.
    if (effect->numOutputs == 1) memcpy(other[1], other[0], sizeof(double) * n);
    double** swap = current;
    current = other;
    other = swap;
  }
  return current;
}
