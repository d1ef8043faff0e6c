// One point of a parameter envelope, and how many points an envelope holds.
#pragma once

enum { kEnvelopePoints = 33 };

struct EnvelopePoint {
  bool used;
  float time;   // fraction 0..1 of Duration
  float value;  // normalized 0..1
};
