// The library-wide entry lock of the plug-in entry points.
#include "PluginEntry.h"

#include <mutex>

// Made on the first call and destroyed when the library is unloaded.
static std::mutex& EntryMutex() {
  static std::mutex mutex;
  return mutex;
}

void PluginEntryLock() { EntryMutex().lock(); }
void PluginEntryUnlock() { EntryMutex().unlock(); }
