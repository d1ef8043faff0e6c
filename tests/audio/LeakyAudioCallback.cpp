// An audio callback of ours that loses one block it allocated: a JACK process callback (under
// libjack's frames), or with "portaudio" a PortAudio stream callback on the JACK host API (under
// PortAudio's). Built only under AddressSanitizer: its tests pass when LeakSanitizer reports the
// block with the project's suppression file in force, which shows that the file's entries for the
// sound libraries' own leaks do not reach the code those libraries call.
#include <jack/jack.h>
#include <portaudio.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

static std::atomic<int> Calls{0};
static void* volatile LastBlock = nullptr;

// The fault: the only pointer to the block is dropped.
__attribute__((noinline)) static void LeakyBlock() {
  LastBlock = new char[64];
  LastBlock = nullptr;
}

static int LeakyJackProcess(jack_nframes_t, void*) {
  if (Calls.fetch_add(1) == 0) LeakyBlock();
  return 0;
}

static int LeakyStreamCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                               PaStreamCallbackFlags, void*) {
  memset(output, 0, frames * 2 * sizeof(float));
  if (Calls.fetch_add(1) == 0) LeakyBlock();
  return paContinue;
}

// Until the callback has run a few blocks (20 s at most on a loaded machine).
static bool WaitForBlocks() {
  for (int i = 0; i < 2000 && Calls.load() < 4; ++i) usleep(10000);
  return Calls.load() >= 4;
}

static int ThroughPortAudio() {
  if (Pa_Initialize() != paNoError) return 2;
  const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
  const PaHostApiInfo* api = jack >= 0 ? Pa_GetHostApiInfo(jack) : nullptr;
  PaStreamParameters out = {};
  out.device = api ? api->defaultOutputDevice : paNoDevice;
  out.channelCount = 2;
  out.sampleFormat = paFloat32;
  PaStream* stream = nullptr;
  if (out.device == paNoDevice ||
      Pa_OpenStream(&stream, nullptr, &out, 48000, 1024, paClipOff, LeakyStreamCallback, nullptr) != paNoError) {
    fprintf(stderr, "leaky callback fixture: no JACK output device\n");
    Pa_Terminate();
    return 2;
  }
  Pa_StartStream(stream);
  const bool ran = WaitForBlocks();
  Pa_StopStream(stream);
  Pa_CloseStream(stream);
  Pa_Terminate();
  return ran ? 0 : 2;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "portaudio") == 0) return ThroughPortAudio();
  jack_status_t status;
  jack_client_t* client = jack_client_open("sonorel-leaky-callback", JackNoStartServer, &status);
  if (!client) {
    fprintf(stderr, "leaky callback fixture: no JACK server (status %d)\n", (int)status);
    return 2;
  }
  jack_set_process_callback(client, LeakyJackProcess, nullptr);
  const bool ran = jack_activate(client) == 0 && WaitForBlocks();
  jack_deactivate(client);
  jack_client_close(client);
  return ran ? 0 : 2;
}
