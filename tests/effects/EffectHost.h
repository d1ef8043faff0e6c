// Small helpers for driving our three effects through the in-process test host: module
// paths, host tempo, parameters by text, and block-wise runs of long signals.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AudioEvidence.h"
#include "TestHost.h"

#ifndef SONOREL_TRACKS_DIR
#define SONOREL_TRACKS_DIR ""
#endif

typedef std::vector<std::vector<double>> Stereo;

inline std::string EffectPath(const char* name) { return std::string(SONOREL_TRACKS_DIR) + name + "_x64.so"; }

// bpm 0: the host reports no valid tempo.
inline void SetTempo(TestHost& host, double bpm) {
  host.time_info.tempo = bpm;
  host.time_info.timeSigNumerator = 4;
  host.time_info.timeSigDenominator = 4;
  host.time_info.flags = bpm > 0 ? (kVstTempoValid | kVstTransportPlaying | kVstTimeSigValid) : 0;
}

// Sets a parameter from the text a user would type (a display text or a number).
inline bool SetParamText(TestHost& host, int index, const char* text) {
  std::string copy = text;
  return host.Dispatch(effString2Parameter, index, 0, &copy[0]) == 1;
}

inline std::string ParamDisplay(TestHost& host, int index) { return host.DispatchText(effGetParamDisplay, index); }

// Display text of a parameter at a normalized value (vendor sub-request 7).
inline std::string DisplayAt(TestHost& host, int param, float normalized) {
  char text[256] = {0};
  host.Dispatch(effVendorSpecific, kVendorParamDisplay, param, text, normalized);
  return text;
}

// Runs the whole signal through the effect in blocks of `block` frames (double path).
inline Stereo RunBlocks(TestHost& host, const Stereo& in, int block) {
  const int total = (int)in[0].size();
  Stereo out(2, std::vector<double>(total, 0.0));
  for (int start = 0; start < total; start += block) {
    int n = std::min(block, total - start);
    Stereo chunk(2, std::vector<double>(n));
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) chunk[c][i] = in[c][start + i];
    Stereo got = host.ProcessDouble(chunk, n);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) out[c][start + i] = got[c][i];
  }
  return out;
}

inline Stereo Silence(int frames) { return Stereo(2, std::vector<double>(frames, 0.0)); }

inline bool AllFinite(const Stereo& s) {
  for (const auto& ch : s)
    for (double v : ch)
      if (!std::isfinite(v)) return false;
  return true;
}

// On failure, the effect's output (and what the test expected, when given) goes to evidence/.
inline KeepAudioOnFailure KeepOnFailure(const std::string& what, const Stereo& got, const Stereo* want = nullptr) {
  KeepAudioOnFailure keep(what);
  keep.Add("left", got[0]).Add("right", got[1]);
  if (want) keep.Add("want_left", (*want)[0]).Add("want_right", (*want)[1]);
  return keep;
}
