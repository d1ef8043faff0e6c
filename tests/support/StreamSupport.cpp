// The output stream in tests: waiting, opening into the capture client, dropping, keeping what it played.
#include "StreamSupport.h"

#include <gtest/gtest.h>
#include <pa_jack.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "App.h"
#include "AudioEvidence.h"
#include "JackCapture.h"

// Watches the app's output stream from a test. OpenStreamInto opens it and wires its client to the
// capture, WaitForBlocks counts callback passes by polling through WaitFor, and DropStream ends
// it. They share the global App, which must exist before OpenStreamInto or WaitForBlocks runs.
bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  // The timeout adds up sleeps, not clock time: 12 gives checks at 0, 5 and 10 ms and a last one
  // at 15.
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    if (done()) return true;
    usleep(5000);
  }
  return done();
}

void KeepCaptureOnFailure(const JackCapture& capture) {
  if (!::testing::Test::HasFailure()) return;
  // Only frames below Frames() are final: the JACK thread goes on writing above it.
  const size_t end = capture.Frames();
  if (end == 0) return;  // nothing was recorded
  const size_t kMostFrames = 10 * 48000;
  // With 500000 frames recorded, begin is 20000 and the last 480000 are written.
  const size_t begin = end > kMostFrames ? end - kMostFrames : 0;
  std::vector<AudioColumn> columns;
  for (int channel = 0; channel < 2; ++channel) {
    const std::vector<float>& recorded = capture.Channel(channel);
    columns.push_back({channel == 0 ? "left" : "right",
                       std::vector<double>(recorded.begin() + (long)begin, recorded.begin() + (long)end)});
  }
  const std::string path = WriteAudioEvidence("capture-from-frame-" + std::to_string(begin), columns);
  printf("audio evidence: %s\n", path.empty() ? "(could not be written)" : path.c_str());
}

void OpenStreamInto(JackCapture& capture) {
  App->OpenAudio();
  // A failed ASSERT leaves only this function, so the caller still runs on.
  ASSERT_TRUE(App->StreamOpen);
  ASSERT_EQ(PaV18_StreamActive(App->Stream), 1);
  const char* client = nullptr;
  ASSERT_EQ(PaJack_GetClientName(&client), paNoError);
  ASSERT_TRUE(capture.ConnectOutputsOf(client)) << client;
}

bool WaitForBlocks(uint32_t blocks, int timeout_ms) {
  const uint32_t from = App->ChainPasses.load();
  return WaitFor([&] { return App->ChainPasses.load() >= from + blocks; }, timeout_ms);
}

void DropStream() {
  if (!App) return;
  if (App->Stream) {
    Pa_AbortStream(App->Stream);
    PaV18_CloseStream(App->Stream);
  }
  App->Stream = nullptr;
  App->StreamOpen = false;
}
