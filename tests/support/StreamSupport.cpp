// The output stream in tests: waiting, opening into the capture client, dropping.
#include "StreamSupport.h"

#include <gtest/gtest.h>
#include <pa_jack.h>
#include <unistd.h>

#include "App.h"
#include "JackCapture.h"

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    if (done()) return true;
    usleep(5000);
  }
  return done();
}

void OpenStreamInto(JackCapture& capture) {
  App->OpenAudio();
  ASSERT_TRUE(App->StreamOpen);
  ASSERT_EQ(PaV18_StreamActive(App->Stream), 1);
  const char* client = nullptr;
  ASSERT_EQ(PaJack_GetClientName(&client), paNoError);
  ASSERT_TRUE(capture.ConnectOutputsOf(client)) << client;
}

void DropStream() {
  if (!App) return;
  if (App->Stream) {
    Pa_AbortStream(App->Stream);
    Pa_CloseStream(App->Stream);
  }
  App->Stream = nullptr;
  App->StreamOpen = false;
}
