// System half of the Win32-shaped layer on POSIX: dlopen, pthreads, clocks, uname, locale.
#include "WinSys.h"

#include <ctype.h>
#include <dlfcn.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

// Maps a set of Win32-style calls onto POSIX ones, turning their failures into the null, FALSE or
// 0 that Win32 callers test for. Two pieces of state kept here outlive a call: this per-thread
// loader message, written by LoadLibraryA and read through WinSysLastModuleError, and the id
// counter in CreateThread. A thread must therefore ask for the message itself, after its own
// failed load. Critical sections must be initialized before use and deleted last.
static thread_local char g_module_error[512];

HMODULE LoadLibraryA(const char* path) {
  g_module_error[0] = 0;
  if (!path || !*path) {
    snprintf(g_module_error, sizeof(g_module_error), "no module path given");
    return nullptr;
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror forgets its message once read, so it is fetched a single time and copied; later
    // loader calls may overwrite the text it points to.
    const char* error = dlerror();
    snprintf(g_module_error, sizeof(g_module_error), "%s", error ? error : "unknown loader error");
  }
  return handle;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  // Drops any older loader error, so that dlerror after a null result speaks of this lookup. The
  // text in g_module_error is left alone.
  dlerror();
  return dlsym(module, name);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  return dlclose(module) == 0 ? TRUE : FALSE;
}

const char* WinSysLastModuleError() { return g_module_error; }

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A default mutex could deadlock when its owner locks it again. Each enter still needs its own
  // leave.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(&section->mutex); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(&section->mutex); }
void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }

namespace {
struct ThreadStart {
  LPTHREAD_START_ROUTINE start;
  LPVOID param;
};

void* RunThread(void* arg) {
  // Copied and freed before the routine runs, so the record does not leak however long the routine
  // lasts or however it ends its thread.
  ThreadStart start = *static_cast<ThreadStart*>(arg);
  delete static_cast<ThreadStart*>(arg);
  start.start(start.param);
  return nullptr;
}
}  // namespace

HANDLE CreateThread(void*, size_t stack_size, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD,
                    DWORD* thread_id) {
  if (!start) return nullptr;
  // RunThread owns and deletes the record once the thread exists; when pthread_create fails, it is
  // deleted below instead.
  ThreadStart* record = new ThreadStart{start, param};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Zero keeps the system's default size. A smaller request is raised to the minimum, because
  // pthread_attr_setstacksize refuses anything below it.
  if (stack_size) pthread_attr_setstacksize(&attr, stack_size < static_cast<size_t>(PTHREAD_STACK_MIN) ? static_cast<size_t>(PTHREAD_STACK_MIN) : stack_size);
  pthread_t thread;
  int result = pthread_create(&thread, &attr, RunThread, record);
  pthread_attr_destroy(&attr);
  if (result != 0) {
    delete record;
    return nullptr;
  }
  static DWORD next_id = 1;
  // Counting starts at 1 because a token of 0 would read as failure. Relaxed order is enough: the
  // counter only hands out distinct numbers and guards no other data.
  DWORD id = __atomic_fetch_add(&next_id, 1, __ATOMIC_RELAXED);
  if (thread_id) *thread_id = id;
  // A detached thread has no handle to wait on: return a harmless non-null token.
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(id));
}

void Sleep(DWORD milliseconds) {
  struct timespec wait;
  wait.tv_sec = milliseconds / 1000;
  // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second or
  // more.
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // A signal ends nanosleep early and leaves the remaining time in wait, so the next round sleeps
  // only the rest.
  while (nanosleep(&wait, &wait) != 0) {
  }
}

DWORD GetTickCount() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
  return static_cast<DWORD>(static_cast<uint32_t>(ms));
}

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  ssize_t length = readlink("/proc/self/exe", buffer, size);
  // readlink adds no terminator and cuts long paths silently. A length equal to size may be a cut
  // path and leaves no room for the 0, so it counts as failure.
  if (length <= 0 || static_cast<DWORD>(length) >= size) {
    buffer[0] = 0;
    return 0;
  }
  buffer[length] = 0;
  return static_cast<DWORD>(length);
}

BOOL DeleteFileA(const char* path) {
  if (!path) return FALSE;
  return unlink(path) == 0 ? TRUE : FALSE;
}

void WinSysOsVersionNumbers(int* major, int* minor) {
  int found_major = 0, found_minor = 0;
  struct utsname name;
  if (uname(&name) == 0) {
    // A release such as "5.15.0" gives 5 and 15; one with a single number keeps it as major and
    // gets minor 0.
    if (sscanf(name.release, "%d.%d", &found_major, &found_minor) < 2) found_minor = 0;
  }
  if (major) *major = found_major;
  if (minor) *minor = found_minor;
}

void WinSysOsVersion(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  int major = 0, minor = 0;
  WinSysOsVersionNumbers(&major, &minor);
  snprintf(buffer, size, "%d.%d", major, minor);
}

void WinSysUseCNumericLocale() {
  // setlocale changes the global locale every thread without its own uselocale sees.
  setlocale(LC_NUMERIC, "C");
}

int WinSysAtoi(const char* text) {
  if (!text) return 0;
  while (isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  bool saturated = false;
  while (isdigit(static_cast<unsigned char>(*text))) {
    if (!saturated) {
      value = value * 10 + (*text - '0');
      // The limit is 2147483648, the magnitude of INT_MIN, so "-2147483648" still parses exactly.
      // Beyond it accumulation stops, which keeps value from overflowing however many digits
      // follow.
      if (value > static_cast<long long>(INT_MAX) + 1) saturated = true;
    }
    ++text;
  }
  if (negative) value = -value;
  if (saturated || value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool WinSysFileExists(const char* path) {
  if (!path || !*path) return false;
  struct stat info;
  // stat follows symbolic links, so a link to a regular file passes while a directory does not.
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return access(path, R_OK) == 0;
}
