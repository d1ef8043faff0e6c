// A JACK client opened and closed as usual, and a thread of our own that ends and is never joined.
// Built only under ThreadSanitizer: its test passes when TSan reports the leaked thread with the
// project's suppression file in force, which drops leaks of JACK's own threads only.
#include <jack/jack.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

static std::atomic<bool> Ended{false};

static void* ShortWork(void*) {
  Ended.store(true);
  return nullptr;
}

// The fault: the thread is neither joined nor detached.
__attribute__((noinline)) static bool LeakyStart() {
  pthread_t thread;
  return pthread_create(&thread, nullptr, ShortWork, nullptr) == 0;
}

int main() {
  jack_status_t status;
  jack_client_t* client = jack_client_open("sonorel-leaky", JackNoStartServer, &status);
  if (!client) {
    fprintf(stderr, "leaked thread fixture: no JACK server (status %d)\n", (int)status);
    return 2;
  }
  if (!LeakyStart()) {
    fprintf(stderr, "leaked thread fixture: cannot start the thread\n");
    jack_client_close(client);
    return 2;
  }
  while (!Ended.load()) usleep(1000);
  usleep(10000);  // past the thread's own return, so it is "finished" rather than running
  jack_client_close(client);
  return 0;
}
