// A JACK client of the tests' own that records what the host's output stream actually played.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

class JackCapture {
 public:
  JackCapture();
  ~JackCapture();
  bool Open(std::string* error);
  // Connects the first two output ports of the named client (the host's stream) to the inputs.
  bool ConnectOutputsOf(const std::string& client);
  size_t Frames() const { return frames_.load(); }
  // Cycles the server reported late (an xrun): the recording may have lost or repeated a block.
  int Xruns() const { return xruns_.load(); }
  // Waits until `count` more frames than `from` were recorded (real time); false on a time-out.
  bool WaitFor(size_t from, size_t count);
  // Largest absolute sample of a channel in [begin, end).
  float Peak(int channel, size_t begin, size_t end) const;
  const std::vector<float>& Channel(int channel) const { return channel == 0 ? left_ : right_; }

 private:
  static int Process(jack_nframes_t frames, void* self);
  static int Xrun(void* self);
  jack_client_t* client_ = nullptr;
  jack_port_t* inputs_[2] = {nullptr, nullptr};
  std::vector<float> left_, right_;
  std::atomic<size_t> frames_{0};
  std::atomic<int> xruns_{0};
};
