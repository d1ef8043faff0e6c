// ThreadSanitizer builds only: JACK's client library starts its threads through a function of
// ours, so that their start is a frame that scripts/tsan.supp can name. A thread that a callback of
// ours starts under libjack has no such frame, and its leak is still reported.
#include <dlfcn.h>
#include <pthread.h>

extern "C" {
// Static with C names: one copy in each program, named as written in the suppression file.
static __attribute__((noinline)) int StartJackClientThread(pthread_t* thread, const pthread_attr_t* attributes,
                                                           void* (*function)(void*), void* argument) {
  return pthread_create(thread, attributes, function, argument);
}
}

// Before main, so before any JACK client opens. Looked up, not linked: a program without libjack
// needs nothing more.
__attribute__((constructor)) static void InstallJackThreadCreator() {
  using Creator = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  auto install = (void (*)(Creator))dlsym(RTLD_DEFAULT, "jack_set_thread_creator");
  if (install) install(StartJackClientThread);
}
