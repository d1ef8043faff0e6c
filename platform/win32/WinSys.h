// System half of the Win32-shaped layer: modules, locks, threads, time, paths, files, OS version.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

typedef void* HMODULE;
typedef void* HANDLE;
typedef int BOOL;
typedef uint32_t DWORD;  // 32 bits as on Windows, so tick differences wrap correctly
typedef void* LPVOID;
typedef void* FARPROC;
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID param);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Module loading (dlopen with RTLD_NOW | RTLD_LOCAL). Returns null on failure;
// WinSysLastModuleError() then holds the loader's message.
HMODULE LoadLibraryA(const char* path);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
const char* WinSysLastModuleError();

// Re-entrant lock: the same thread may enter it again.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Starts a detached thread running start(param). Returns a non-null token on success
// (never to be waited on or closed), null on failure. The other arguments are accepted for shape.
HANDLE CreateThread(void* security, size_t stack_size, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, DWORD* thread_id);

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, from the monotonic clock; wraps like the 32-bit original.
DWORD GetTickCount();

// Full path of the running program (/proc/self/exe); module must be null. Returns the length
// written, or 0 when it does not fit or cannot be read (buffer then holds "").
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

BOOL DeleteFileA(const char* path);

// Kernel release as "major.minor" (e.g. "6.1"); "0.0" if uname fails.
void WinSysOsVersion(char* buffer, size_t size);
void WinSysOsVersionNumbers(int* major, int* minor);

// Puts the whole process (and every thread) in the "C" numeric locale so "%f" writes a point.
void WinSysUseCNumericLocale();

// atoi-shaped parsing that saturates at INT_MIN/INT_MAX instead of overflowing.
int WinSysAtoi(const char* text);

// True when path names a readable regular file.
bool WinSysFileExists(const char* path);
