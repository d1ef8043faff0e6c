// A JACK client of the tests' own that records what the host's output stream actually played.
#include "JackCapture.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

// Records two JACK input ports into buffers allocated up front, while the test watches from its
// own thread. Open must succeed before ConnectOutputsOf, which uses the client and its ports.
// JACK's thread copies the samples and then raises the frame count; WaitFor and Peak go by that
// count.
static const size_t kCaptureFrames = 48000 * 60;  // one minute is more than any test needs

JackCapture::JackCapture() : left_(kCaptureFrames, 0.0f), right_(kCaptureFrames, 0.0f) {}

JackCapture::~JackCapture() {
  if (client_) {
    // Ends the callbacks, which use this object, before the client is closed.
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

int JackCapture::Process(jack_nframes_t frames, void* self) {
  JackCapture* capture = static_cast<JackCapture*>(self);
  const size_t at = capture->frames_.load();
  // Clips the block to the room left: with 100 frames free, a block of 256 stores 100.
  const size_t n = std::min<size_t>(frames, kCaptureFrames - at);
  const float* left = static_cast<const float*>(jack_port_get_buffer(capture->inputs_[0], frames));
  const float* right = static_cast<const float*>(jack_port_get_buffer(capture->inputs_[1], frames));
  memcpy(&capture->left_[at], left, n * sizeof(float));
  memcpy(&capture->right_[at], right, n * sizeof(float));
  // Stored after both copies, so a reader that sees the new count also sees the samples below it.
  capture->frames_.store(at + n);
  return 0;
}

int JackCapture::Xrun(void* self) {
  static_cast<JackCapture*>(self)->xruns_.fetch_add(1);
  return 0;
}

bool JackCapture::Open(std::string* error) {
  jack_status_t status;
  client_ = jack_client_open("sonorel-capture", JackNoStartServer, &status);
  if (!client_) {
    *error = "no JACK server (status " + std::to_string((int)status) + ")";
    return false;
  }
  inputs_[0] = jack_port_register(client_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  inputs_[1] = jack_port_register(client_, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  // JACK takes callbacks only while the client is inactive, so they are set before jack_activate.
  jack_set_process_callback(client_, Process, this);
  jack_set_xrun_callback(client_, Xrun, this);
  if (!inputs_[0] || !inputs_[1] || jack_activate(client_) != 0) {
    *error = "cannot register or activate the capture client";
    return false;
  }
  return true;
}

bool JackCapture::ConnectOutputsOf(const std::string& client) {
  const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (!ports) return false;
  std::vector<std::string> outputs;
  const std::string prefix = client + ":";
  for (int i = 0; ports[i]; ++i) {
    // The colon in the prefix keeps client "host" from matching a port of "host2".
    if (strncmp(ports[i], prefix.c_str(), prefix.size()) == 0) outputs.push_back(ports[i]);
  }
  jack_free(ports);
  if (outputs.size() < 2) return false;
  const char* mine[2] = {jack_port_name(inputs_[0]), jack_port_name(inputs_[1])};
  for (int c = 0; c < 2; ++c) {
    int result = jack_connect(client_, outputs[c].c_str(), mine[c]);
    // EEXIST means the ports are already connected, which is the wanted result.
    if (result != 0 && result != EEXIST) return false;
  }
  return true;
}

bool JackCapture::WaitFor(size_t from, size_t count) {
  for (int i = 0; i < 2000; ++i) {  // 20 s at most
    // The count stops at 2,880,000 frames, so waiting for more than that ends in a time-out.
    if (frames_.load() >= from + count) return true;
    usleep(10000);
  }
  return false;
}

float JackCapture::Peak(int channel, size_t begin, size_t end) const {
  const std::vector<float>& data = Channel(channel);
  // Frames not recorded yet are left out; an empty range gives 0.
  end = std::min(end, frames_.load());
  float peak = 0;
  for (size_t i = begin; i < end; ++i) peak = std::max(peak, std::fabs(data[i]));
  return peak;
}
