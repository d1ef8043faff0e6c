// The track chain: every playing track in chain order over one block, for the live stream and the export.
#pragma once

#include <stdint.h>

#include "App.h"

// Two sets of channel buffers the chain alternates between, and single-precision copies for
// modules without double-precision processing; each buffer holds `capacity` frames.
struct ChainBuffers {
  double* setA[kMaxModuleChannels];
  double* setB[kMaxModuleChannels];
  float* floatIn[kMaxModuleChannels];
  float* floatOut[kMaxModuleChannels];
  int32_t capacity;
};

// Audio thread (and the export worker): passes n frames (at most `capacity`) through every
// used, unmuted, resumed track (only the soloed ones while any is soloed); each track's outputs
// start silent; no instance gets more frames in one call than its announced block, and the one
// output of a mono module fills the first two channels. Returns the set that holds the result. Allocates nothing and takes no lock.
// `position` is the transport position of the block's first frame and `moving` whether the
// transport moves through the block (playing, or the render): a process call that asks for the
// time is told the position of its own first frame, also when the block is split into calls.
double** RunTrackChain(APP* app, ChainBuffers& buffers, int32_t n, double position, bool moving);

// Any thread: the transport position of the first frame of the process call this thread is
// making through the chain; false outside one (an editor's request, a resume).
bool ProcessCallPosition(double* position);
