// One thread maps a region and hands it to another through a relaxed flag, which orders nothing for
// ThreadSanitizer; the other reads it. TSan records a mapping as a write by the mapping call, so the
// read is reported as a race with mmap: the case of memory that libjack once mapped and the loader
// reused for a module that the host then reads. Built only under ThreadSanitizer.
//   mapping  the read meets the mapping's own record: reported without the suppression file,
//            dropped with it (its entry for mmap's record matches);
//   written  the mapping thread writes the region after a lock of its own: the read meets that
//            write of ours, which must still be reported with the file in force.
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "UnorderedCell.h"

namespace {

std::atomic<long*> Region{nullptr};  // relaxed, so it orders nothing for TSan
std::atomic<bool> ReadDone{false};    // relaxed as well
std::mutex OwnLock;                   // the mapping thread's own; the reader never takes it

__attribute__((noinline)) void FillRegion(long* region) { region[0] = 97; }

// The thread stays until the reader has read, so TSan still holds its history for the report.
__attribute__((noinline)) void MapRegion(bool written) {
  void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return;
  long* region = (long*)mapped;
  // TSan gives a write the stack of the first access its thread made to that place since its last
  // synchronisation: without the lock, this write would be told as the mapping's.
  if (written) {
    std::lock_guard<std::mutex> hold(OwnLock);
  }
  if (written) FillRegion(region);
  Region.store(region, std::memory_order_relaxed);
  SpinUntilSet(ReadDone);
  munmap(mapped, 4096);
}

}  // namespace

int main(int argc, char** argv) {
  const bool written = argc > 1 && strcmp(argv[1], "written") == 0;
  if (argc < 2 || (!written && strcmp(argv[1], "mapping") != 0)) {
    fprintf(stderr, "usage: %s mapping|written\n", argv[0]);
    return 2;
  }
  long seen = -1;
  std::thread reader([&seen] {
    if (!SpinUntilSet(Region)) return;
    seen = Region.load(std::memory_order_relaxed)[0];
    ReadDone.store(true, std::memory_order_relaxed);
  });
  std::thread mapper(MapRegion, written);
  mapper.join();
  reader.join();
  fprintf(stderr, "mapped memory race: read %ld\n", seen);
  return seen == (written ? 97 : 0) ? 0 : 2;
}
