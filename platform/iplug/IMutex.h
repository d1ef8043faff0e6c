// The per-instance re-entrant lock of a plug-in: dispatcher requests, parameter changes,
// state routines and blocks of one instance never overlap; the plug-in may re-enter it. The
// editor's window work (open, close, idle) runs outside it.
#pragma once

#include <mutex>

class IMutex {
 public:
  void Enter() { mMutex.lock(); }
  void Leave() { mMutex.unlock(); }

 private:
  std::recursive_mutex mMutex;
};

// Holds an IMutex for the life of the scope.
class IMutexLock {
 public:
  explicit IMutexLock(IMutex* mutex) : mMutex(mutex) { mMutex->Enter(); }
  ~IMutexLock() { mMutex->Leave(); }
  IMutexLock(const IMutexLock&) = delete;
  IMutexLock& operator=(const IMutexLock&) = delete;

 private:
  IMutex* mMutex;
};
