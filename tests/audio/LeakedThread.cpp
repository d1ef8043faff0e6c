// A JACK client opened and closed as usual, and a thread of our own that ends and is never joined.
// Built only under ThreadSanitizer: its test passes when TSan reports the leaked thread with the
// project's suppression file in force, which drops leaks of JACK's own threads only.
#include <jack/jack.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

static std::atomic<long> WorkerId{0};

static void* ShortWork(void*) {
  WorkerId.store(syscall(SYS_gettid));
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
  // TSan counts a thread as leaked once it has finished: wait until the kernel has let it go.
  for (int waited = 0; waited < 10000 && WorkerId.load() == 0; ++waited) usleep(1000);
  const std::string task = "/proc/self/task/" + std::to_string(WorkerId.load());
  for (int waited = 0; waited < 10000 && access(task.c_str(), F_OK) == 0; ++waited) usleep(1000);
  jack_client_close(client);
  return 0;
}
