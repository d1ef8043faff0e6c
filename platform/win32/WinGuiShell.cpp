// ShellExecuteA on Linux: xdg-open started through posix_spawnp, reaped by a detached thread.
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "WinShell.h"

extern char** environ;

namespace {
std::atomic<WinShellExecuteHook> execute_hook(nullptr);
}

int SpawnWithDefaultSignals(pid_t* pid, const char* program, char* const argv[]) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  int result = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (result == 0) result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  if (result == 0) result = posix_spawnp(pid, program, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return result;
}

void WinShellSetExecuteHook(WinShellExecuteHook hook) { execute_hook.store(hook); }

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int show) {
  if (verb && strcmp(verb, "open") != 0) return (HINSTANCE)(uintptr_t)31;
  // An empty file or one starting with "-" would reach xdg-open as an option, not a document.
  if (!file || !file[0] || file[0] == '-') return (HINSTANCE)(uintptr_t)31;
  WinShellExecuteHook hook = execute_hook.load();
  if (hook) return hook(verb, file, show);

  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(file), nullptr};
  pid_t pid = 0;
  if (SpawnWithDefaultSignals(&pid, program, argv) != 0) return (HINSTANCE)(uintptr_t)2;
  // xdg-open hands the address to the browser and exits; its status is collected off the GUI thread.
  std::thread([pid]() {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return (HINSTANCE)(uintptr_t)42;
}
