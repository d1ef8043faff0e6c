// A JACK client opened and closed as usual, and a thread of our own that ends and is never joined,
// started from main or, with "callback", from our JACK process callback (under libjack's frames, as
// the tests' capture client would). Built only under ThreadSanitizer: its tests pass when TSan
// reports the leaked thread with the project's suppression file in force, which drops leaks of
// JACK's own threads only.
#include <jack/jack.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

static std::atomic<long> WorkerId{0};
static std::atomic<bool> Asked{false};
static std::atomic<int> Started{0};  // 0 not yet, 1 started, -1 could not start

static void* ShortWork(void*) {
  WorkerId.store(syscall(SYS_gettid));
  return nullptr;
}

// The fault: the thread is neither joined nor detached.
__attribute__((noinline)) static bool LeakyStart() {
  pthread_t thread;
  return pthread_create(&thread, nullptr, ShortWork, nullptr) == 0;
}

static int LeakyProcess(jack_nframes_t, void*) {
  if (!Asked.exchange(true)) Started.store(LeakyStart() ? 1 : -1);
  return 0;
}

int main(int argc, char** argv) {
  const bool fromCallback = argc > 1 && strcmp(argv[1], "callback") == 0;
  jack_status_t status;
  jack_client_t* client = jack_client_open("sonorel-leaky", JackNoStartServer, &status);
  if (!client) {
    fprintf(stderr, "leaked thread fixture: no JACK server (status %d)\n", (int)status);
    return 2;
  }
  if (fromCallback) {
    jack_set_process_callback(client, LeakyProcess, nullptr);
    if (jack_activate(client) != 0) {
      fprintf(stderr, "leaked thread fixture: cannot activate the client\n");
      jack_client_close(client);
      return 2;
    }
    for (int waited = 0; waited < 20000 && Started.load() == 0; ++waited) usleep(1000);
  } else {
    Started.store(LeakyStart() ? 1 : -1);
  }
  if (Started.load() != 1) {
    fprintf(stderr, "leaked thread fixture: cannot start the thread\n");
    jack_client_close(client);
    return 2;
  }
  // TSan counts a thread as leaked once it has finished: wait until the kernel has let it go.
  for (int waited = 0; waited < 10000 && WorkerId.load() == 0; ++waited) usleep(1000);
  const std::string task = "/proc/self/task/" + std::to_string(WorkerId.load());
  for (int waited = 0; waited < 10000 && access(task.c_str(), F_OK) == 0; ++waited) usleep(1000);
  jack_client_close(client);
  return 0;
}
