// A JACK client whose process callback and main thread share a plain counter with no ordering
// at all. Built only under ThreadSanitizer: its test passes when TSan reports the race with the
// project's suppression file in force, which shows that file hides no race in our own callbacks.
#include <jack/jack.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

static long UnorderedCounter = 0;                // the race: both threads write it plainly
static std::atomic<long> CallbacksSeen{0};       // relaxed, so it orders nothing

static int RacyProcess(jack_nframes_t, void*) {
  UnorderedCounter += 1;
  CallbacksSeen.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

int main() {
  jack_status_t status;
  jack_client_t* client = jack_client_open("sonorel-racy", JackNoStartServer, &status);
  if (!client) {
    fprintf(stderr, "racy fixture: no JACK server (status %d)\n", (int)status);
    return 2;
  }
  jack_set_process_callback(client, RacyProcess, nullptr);
  if (jack_activate(client) != 0) {
    fprintf(stderr, "racy fixture: cannot activate the client\n");
    jack_client_close(client);
    return 2;
  }
  // Until the callback has run a few blocks (20 s at most on a loaded machine), the main thread
  // writes the same counter between them.
  for (int i = 0; i < 2000 && CallbacksSeen.load(std::memory_order_relaxed) < 8; ++i) {
    UnorderedCounter += 1;
    usleep(10000);
  }
  const long seen = CallbacksSeen.load(std::memory_order_relaxed);
  jack_deactivate(client);
  jack_client_close(client);
  fprintf(stderr, "racy fixture: %ld callbacks\n", seen);
  return seen >= 8 ? 0 : 2;
}
