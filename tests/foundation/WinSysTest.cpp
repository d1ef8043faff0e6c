// Checks the system half of the Win32 layer against the operating system.
#include <gtest/gtest.h>

#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "WinSys.h"

namespace {

// Runs the Win32-style calls on the real system and compares them with an independent source where
// there is one, such as uname, the C library or a file made by mkstemp. The thread tests pass
// progress through atomics and wait with a time limit measured by GetTickCount, so a broken lock
// or a lost thread shows up as a failed check and not as an endless wait. Locks and shared
// counters are locals of the test, which therefore must not end before its threads are done with
// them.
TEST(WinSys, AtoiSaturates) {
  struct Case {
    const char* text;
    int expected;
  };
  // Leading white space is skipped, one sign may follow, and reading stops at the first character
  // that is no digit; "- 5" gives 0 because the digit must come right after the sign. Overflow
  // goes by value and not by digit count, so the long row of zeros before 12 still gives 12.
  const Case cases[] = {
      {"42", 42},
      {"  -17xyz", -17},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"99999999999999999999999999", INT_MAX},
      {"-99999999999999999999999999", INT_MIN},
      {"\t\n 12 34", 12},
      {"- 5", 0},
      {"0000000000000000000000012", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(WinSysAtoi(c.text), c.expected) << "'" << c.text << "'";
  EXPECT_EQ(WinSysAtoi(nullptr), 0);
}

// Waits up to timeoutMs for the flag; true when it came.
bool WaitForFlag(const std::atomic<bool>& flag, DWORD timeoutMs) {
  // Subtracting unsigned ticks stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  const DWORD start = GetTickCount();
  while (!flag.load() && GetTickCount() - start < timeoutMs) Sleep(1);
  // Read once more, so a flag that came just as the time ran out still counts.
  return flag.load();
}

// The owner may enter again without deadlocking, and another thread stays out until the
// owner's last leave, not its first.
TEST(WinSys, ReentrantLock) {
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  std::atomic<int> ownerStep{0};
  std::atomic<bool> otherWaiting{false}, otherInside{false};
  // A plain int is enough: the other thread writes it, and it is read only after join.
  int stepSeenInside = -1;

  EnterCriticalSection(&lock);
  EnterCriticalSection(&lock);  // would deadlock with a plain mutex
  ownerStep = 1;
  std::thread other([&] {
    otherWaiting = true;
    EnterCriticalSection(&lock);
    stepSeenInside = ownerStep.load();
    otherInside = true;
    LeaveCriticalSection(&lock);
  });
  // The flag is raised just before the other thread tries to enter, so it proves only that the
  // thread is running; the 50 ms waits below give it time to reach the lock.
  ASSERT_TRUE(WaitForFlag(otherWaiting, 10000));
  // A broken lock lets the other thread in at any moment from here on; give it the chance.
  EXPECT_FALSE(WaitForFlag(otherInside, 50)) << "entered while the owner held the lock twice";
  LeaveCriticalSection(&lock);
  ownerStep = 2;
  EXPECT_FALSE(WaitForFlag(otherInside, 50)) << "entered after the owner's first of two leaves";
  // Set before the last leave. Set after it, the other thread could enter first and read 2,
  // failing the check for 3 although the lock works.
  ownerStep = 3;
  LeaveCriticalSection(&lock);
  EXPECT_TRUE(WaitForFlag(otherInside, 10000)) << "kept out after the owner's last leave";
  other.join();
  EXPECT_EQ(stepSeenInside, 3);
  DeleteCriticalSection(&lock);
}

struct ThreadWork {
  CRITICAL_SECTION* lock;
  int* counter;
  std::atomic<int>* done;
};

DWORD AddUnderLock(LPVOID param) {
  ThreadWork* work = static_cast<ThreadWork*>(param);
  for (int i = 0; i < 10000; ++i) {
    EnterCriticalSection(work->lock);
    // An unguarded increment could lose additions when two threads read the same old value; the
    // lock is what makes the total exact.
    ++*work->counter;
    LeaveCriticalSection(work->lock);
  }
  // Counted after the last leave, so once done is 4 no thread will touch the counter again.
  work->done->fetch_add(1);
  return 0;
}

TEST(WinSys, DetachedThreadsShareALock) {
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  int counter = 0;
  std::atomic<int> done{0};
  ThreadWork work{&lock, &counter, &done};
  for (int i = 0; i < 4; ++i) {
    DWORD id = 0;
    // The handle is only compared with null; the test learns through done that a thread has
    // finished.
    EXPECT_NE(CreateThread(nullptr, 0, AddUnderLock, &work, 0, &id), nullptr);
    EXPECT_NE(id, 0u);
  }
  DWORD start = GetTickCount();
  while (done.load() < 4 && GetTickCount() - start < 10000) Sleep(1);
  EXPECT_EQ(done.load(), 4);
  EnterCriticalSection(&lock);
  EXPECT_EQ(counter, 40000);
  LeaveCriticalSection(&lock);
  Sleep(5);  // let the last thread leave the lock before it is destroyed
  DeleteCriticalSection(&lock);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(WinSys, SleepAdvancesTickCount) {
  DWORD before = GetTickCount();
  Sleep(30);
  DWORD elapsed = GetTickCount() - before;
  // One millisecond less than asked is accepted, and there is no upper limit because a busy
  // machine may wake the thread late.
  EXPECT_GE(elapsed, 29u);
}

TEST(WinSys, ProgramPathAndModules) {
  char path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  ASSERT_GT(length, 0u);
  EXPECT_EQ(strlen(path), length);
  EXPECT_EQ(path[0], '/');
  // Ties the test to the name of its own executable: a renamed test program fails here.
  EXPECT_NE(strstr(path, "foundation_tests"), nullptr);
  char tiny[4];
  // Win32 itself would fill the buffer with a cut path; here a buffer that is too small gives 0
  // and an empty string, so no caller can use half a path.
  EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, sizeof(tiny)), 0u);  // never cut short
  EXPECT_STREQ(tiny, "");

  HMODULE libm = LoadLibraryA("libm.so.6");
  ASSERT_NE(libm, nullptr);
  typedef double (*CosFn)(double);
  CosFn cos_fn = reinterpret_cast<CosFn>(GetProcAddress(libm, "cos"));
  ASSERT_NE(cos_fn, nullptr);
  EXPECT_DOUBLE_EQ(cos_fn(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(libm, "no_such_symbol_here"), nullptr);
  EXPECT_TRUE(FreeLibrary(libm));

  EXPECT_EQ(LoadLibraryA("/nonexistent/Gen_x64.so"), nullptr);
  EXPECT_NE(strlen(WinSysLastModuleError()), 0u);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
}

TEST(WinSys, OsVersionMatchesUname) {
  struct utsname name;
  ASSERT_EQ(uname(&name), 0);
  int major = -1, minor = -1;
  // Only the first two numbers count: a release such as "6.8.0-generic" gives "6.8".
  ASSERT_EQ(sscanf(name.release, "%d.%d", &major, &minor), 2);
  char expected[32];
  snprintf(expected, sizeof(expected), "%d.%d", major, minor);
  char version[32];
  WinSysOsVersion(version, sizeof(version));
  EXPECT_STREQ(version, expected);
}

TEST(WinSys, NumericLocaleWritesAPoint) {
  // Try a decimal-comma locale if one is installed; the C numeric locale must win.
  const char* comma_locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
  for (const char* name : comma_locales) {
    // setlocale returns null for a locale that is not installed, so the first one present is used;
    // a decimal-comma locale would print 1.5 as "1,50".
    if (setlocale(LC_ALL, name)) break;
  }
  WinSysUseCNumericLocale();
  char text[32];
  snprintf(text, sizeof(text), "%.2f", 1.5);
  EXPECT_STREQ(text, "1.50");
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  setlocale(LC_ALL, "C");
}

TEST(WinSys, DeleteFile) {
  char path[] = "/tmp/sonorel-delete-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(WinSysFileExists(path));
  EXPECT_TRUE(DeleteFileA(path));
  EXPECT_FALSE(WinSysFileExists(path));
  // The file is already gone, so a second delete must report failure.
  EXPECT_FALSE(DeleteFileA(path));
}

}  // namespace
