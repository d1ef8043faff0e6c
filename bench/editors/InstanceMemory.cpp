// Memory one more instance of each effect takes while its editor was never opened: the module
// is loaded as a host loads it, one instance is made first (one-time tables, libraries), then
// more are made, opened and started; the growth of the heap in use and of the resident set is
// divided by their number. Caskoro's delay line is address space until audio is written to it,
// so neither figure counts it; nothing is processed here.
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Vst2.h"

namespace {

VstIntPtr VSTCALLBACK QuietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

typedef AEffect* (*EntryPoint)(audioMasterCallback);

double HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return (double)m.uordblks + (double)m.hblkhd;
}

double Resident() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return (double)resident * (double)sysconf(_SC_PAGESIZE);
}

AEffect* Make(EntryPoint entry) {
  AEffect* effect = entry(QuietHost);
  if (!effect) return nullptr;
  effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  effect->dispatcher(effect, effSetBlockSize, 0, 1024, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  return effect;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TRACKS_DIR [--quick]\n", argv[0]);
    return 2;
  }
  const bool quick = argc > 2 && !std::strcmp(argv[2], "--quick");
  const int count = quick ? 20 : 100;
  const double goal = 64 * 1024;
  double worst = 0;
  std::string worst_name;
  std::printf("%-8s %16s %16s   (%d instances, editors never opened)\n", "effect", "heap per inst.", "resident per inst.",
              count);
  for (const char* name : {"Wendrel", "Caskoro", "Lumetto"}) {
    std::string path = std::string(argv[1]) + "/" + name + "_x64.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EntryPoint entry = module ? (EntryPoint)dlsym(module, "VSTPluginMain") : nullptr;
    if (!entry) {
      std::printf("%s: cannot load %s\n", name, path.c_str());
      return 1;
    }
    std::vector<AEffect*> effects;
    effects.push_back(Make(entry));
    malloc_trim(0);
    const double heap0 = HeapInUse(), rss0 = Resident();
    for (int i = 0; i < count; ++i) effects.push_back(Make(entry));
    const double heap = (HeapInUse() - heap0) / count, rss = (Resident() - rss0) / count;
    std::printf("%-8s %13.1f kB %13.1f kB\n", name, heap / 1024, rss / 1024);
    if (std::max(heap, rss) > worst) worst = std::max(heap, rss), worst_name = name;
    for (AEffect* effect : effects) {
      effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
      effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
  }
  std::printf("\nGOAL\tMemory per effect instance, editor never opened (largest: %s)\t%.1f kB\t< %.0f kB\t%s\n",
              worst_name.c_str(), worst / 1024, goal / 1024, worst < goal ? "met" : "missed");
  return 0;
}
