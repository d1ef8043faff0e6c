// The audio callback with effect tracks, 1024-frame blocks at 48000 Hz and 120 beats per minute:
// the share of the block's real-time duration one callback uses (generator + the three effects,
// generator + 33 Caskoro, 99 tracks of effects, and 99 gain fixtures for comparison); the cost
// of the block in which the tempo changes (120 -> 240 and back) with one Caskoro; and every
// allocation call made on the callback's thread, from the first block (where the delay lines
// start) through tempo changes; the page faults taken on the callback's thread with 99 Caskoro,
// from the start, across a tempo decrease and after the Stop and Play that follow it; and the
// clearing of the slots' outputs on its own. Times are the thread's CPU time; min and median over
// repetitions.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "App.h"
#include "BenchClock.h"

// EditBench.cpp: the GUI thread's time per edit on a slow disk, with its goal line.
bool ReportEditsOnASlowDisk(bool quick);

// --- Allocation calls on the callback's thread -------------------------------------------------
// The program's own malloc family (exported, so the loaded modules call it too) counts while the
// callback runs, then hands over to the C library. Not under AddressSanitizer, which owns them.
namespace {
thread_local bool gCounting = false;
long gAllocations = 0, gFrees = 0;
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
const bool kCountingAllocations = false;
#else
const bool kCountingAllocations = true;
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
  if (gCounting) ++gAllocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (gCounting) ++gAllocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  if (gCounting) ++gAllocations;
  return __libc_realloc(p, size);
}
void free(void* p) {
  if (gCounting && p) ++gFrees;
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  if (gCounting) ++gAllocations;
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** p, size_t alignment, size_t size) {
  void* q = memalign(alignment, size);
  if (!q) return 12;  // ENOMEM
  *p = q;
  return 0;
}
}
#endif

namespace {

const double kBlockSeconds = 1024.0 / 48000.0;
std::vector<float> gOutput(2 * 1024);

// One callback; counted when asked.
double Block(bool count) {
  gCounting = count;
  double start = ThreadSeconds();
  AudioCallback(nullptr, gOutput.data(), 1024, 0, nullptr);
  double used = ThreadSeconds() - start;
  gCounting = false;
  return used;
}

bool AddTrack(const char* folder, const char* name) {
  const std::string path = std::string(folder) + name + "_x64.so";
  if (!Loader->LoadTrackModule(path.c_str(), true)) return false;
  const int slot = App->AddTrackSlot();
  return slot >= 0 && Loader->CreateTrackInstance(slot, path.c_str()) != nullptr;
}

struct Chain {
  const char* name;
  std::vector<std::pair<const char*, const char*>> tracks;  // folder, module
};

Chain MakeChain(const char* name, int effects, const std::vector<const char*>& cycle, const char* folder) {
  Chain chain{name, {{BENCH_FIXTURE_DIR, "FixtureGen"}}};
  for (int i = 0; i < effects; ++i) chain.tracks.push_back({folder, cycle[i % cycle.size()]});
  return chain;
}

bool StartChain(const Chain& chain) {
  InitApp();
  InitPluginLoader();
  SampleRate = 48000;
  BlockSize = 1024;
  Tempo = 120;
  App->Playing = true;
  App->Looping = true;
  App->TargetGain = 0.25f;
  App->FadeInLength = 24000;
  for (const auto& track : chain.tracks)
    if (!AddTrack(track.first, track.second)) {
      std::printf("%s: %s could not be loaded\n", chain.name, track.second);
      return false;
    }
  return true;
}

void StopChain() {
  DestroyPluginLoader();
  DestroyApp();
  Pa_Terminate();
}

// --- Page faults on the callback's thread ------------------------------------------------------

long ThreadPageFaults() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Faults taken inside `count` callbacks.
long FaultsInBlocks(int count) {
  long faults = 0;
  for (int k = 0; k < count; ++k) {
    const long before = ThreadPageFaults();
    AudioCallback(nullptr, gOutput.data(), 1024, 0, nullptr);
    faults += ThreadPageFaults() - before;
  }
  return faults;
}

// 99 Caskoro at 120 BPM until every line has been written through once, then 60 BPM (lines
// twice as long) for as long again, then Play and once through the longer lines.
// Returns false when the chain could not start.
bool CaskoroPageFaults(long* from_start, long* after_decrease, long* after_replay) {
  Chain chain{"99 Caskoro", {}};
  for (int i = 0; i < kMaxTracks; ++i) chain.tracks.push_back({BENCH_TRACKS_DIR, "Caskoro"});
  if (!StartChain(chain)) return false;
  const int line_blocks = 20 * 96000 / 1024 + 2;  // 20 bars at 120 BPM and 48000 Hz
  *from_start = FaultsInBlocks(line_blocks);
  Tempo = 60;
  *after_decrease = FaultsInBlocks(2 * line_blocks);
  App->RestartTracks(true);  // Play: every instance suspended, then resumed
  *after_replay = FaultsInBlocks(2 * line_blocks);
  StopChain();
  return true;
}

// --- Clearing each slot's outputs -------------------------------------------------------------
// The chain clears the buffers a slot writes before its process call (two double channels per
// block, and the single-precision buffers per call). Timed here on its own for 99 stereo slots,
// the most the chain can hold, as a share of the block; the chains above include it.
double ClearingShare(int blocks) {
  static double outputs[2][1024];
  static float floatOutputs[2][1024];
  const double start = ThreadSeconds();
  for (int block = 0; block < blocks; ++block) {
    for (int slot = 0; slot < 99; ++slot) {
      for (int c = 0; c < 2; ++c) {
        std::memset(outputs[c], 0, sizeof(outputs[c]));
        std::memset(floatOutputs[c], 0, sizeof(floatOutputs[c]));
      }
      // Keeps the compiler from dropping the stores.
      asm volatile("" : : "r"(outputs), "r"(floatOutputs) : "memory");
    }
  }
  return (ThreadSeconds() - start) / blocks / kBlockSeconds * 100.0;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--quick")) quick = true;
  const int repetitions = quick ? 5 : 9;
  const int blocks = quick ? 40 : 200;
  // A whole 20-bar line is 1875 blocks: warm up past it, so the steady figures do not include
  // the first writes into a new line's memory.
  const int warm = 1900;

  const std::vector<Chain> chains = {
      MakeChain("generator + Wendrel, Caskoro, Lumetto", 3, {"Wendrel", "Caskoro", "Lumetto"}, BENCH_TRACKS_DIR),
      MakeChain("generator + 33 Caskoro", 33, {"Caskoro"}, BENCH_TRACKS_DIR),
      MakeChain("99 tracks: generator + 98 effects", 98, {"Wendrel", "Caskoro", "Lumetto"}, BENCH_TRACKS_DIR),
      MakeChain("99 tracks: generator + 98 gain fixtures", 98, {"FixtureGain"}, BENCH_FIXTURE_DIR),
  };

  std::printf("callback: 1024 frames at 48000 Hz (%.2f ms), 120 BPM; %d repetitions of %d blocks\n\n",
              kBlockSeconds * 1e3, repetitions, blocks);
  std::printf("%-42s %10s %10s %12s %8s\n", "chain", "min", "median", "allocations", "frees");
  long worst_allocations = 0, worst_frees = 0;
  for (const Chain& chain : chains) {
    if (!StartChain(chain)) return 1;
    // Counted: the first block (lines start), steady blocks, and tempo changes both ways.
    gAllocations = gFrees = 0;
    for (int k = 0; k < 10; ++k) Block(true);
    Tempo = 240;
    for (int k = 0; k < 10; ++k) Block(true);
    Tempo = 60;
    for (int k = 0; k < 10; ++k) Block(true);
    Tempo = 120;
    for (int k = 0; k < 10; ++k) Block(true);
    const long allocations = gAllocations, frees = gFrees;
    worst_allocations = std::max(worst_allocations, allocations);
    worst_frees = std::max(worst_frees, frees);
    for (int k = 0; k < warm; ++k) Block(false);
    std::vector<double> shares;
    for (int r = 0; r < repetitions; ++r) {
      double used = 0;
      for (int k = 0; k < blocks; ++k) used += Block(false);
      shares.push_back(used / blocks / kBlockSeconds * 100.0);
    }
    std::printf("%-42s %9.3f%% %9.3f%% %12ld %8ld\n", chain.name, *std::min_element(shares.begin(), shares.end()),
                Median(shares), allocations, frees);
    StopChain();
  }

  // The block in which the tempo changes, with one Caskoro after the generator.
  Chain single = MakeChain("generator + Caskoro", 1, {"Caskoro"}, BENCH_TRACKS_DIR);
  if (!StartChain(single)) return 1;
  std::vector<double> steady, up, down;
  for (int k = 0; k < warm; ++k) Block(false);
  for (int r = 0; r < repetitions; ++r) {
    for (int k = 0; k < 20; ++k) steady.push_back(Block(false) / kBlockSeconds * 100.0);
    Tempo = 240;
    up.push_back(Block(false) / kBlockSeconds * 100.0);
    for (int k = 0; k < 20; ++k) Block(false);
    Tempo = 120;
    down.push_back(Block(false) / kBlockSeconds * 100.0);
  }
  StopChain();

  long faults_start = 0, faults_decrease = 0, faults_replay = 0;
  if (!CaskoroPageFaults(&faults_start, &faults_decrease, &faults_replay)) return 1;

  std::printf("\n%-42s %10s %10s\n", "generator + Caskoro, one block", "min", "median");
  std::printf("%-42s %9.3f%% %9.3f%%\n", "steady", *std::min_element(steady.begin(), steady.end()), Median(steady));
  std::printf("%-42s %9.3f%% %9.3f%%\n", "tempo 120 -> 240 BPM", *std::min_element(up.begin(), up.end()), Median(up));
  std::printf("%-42s %9.3f%% %9.3f%%\n", "tempo 240 -> 120 BPM", *std::min_element(down.begin(), down.end()),
              Median(down));

  std::vector<double> clearing;
  for (int r = 0; r < repetitions; ++r) clearing.push_back(ClearingShare(blocks * 10));
  std::printf("\n%-42s %9.3f%% %9.3f%%\n", "output clearing, 99 stereo slots", *std::min_element(clearing.begin(), clearing.end()),
              Median(clearing));

  std::printf("\nGOAL\tCaskoro: tempo change while playing (120->240 BPM), share of the block\t%.3f %% median (min %.3f %%)"
              "\t< 5 %%\t%s\n",
              Median(up), *std::min_element(up.begin(), up.end()), Median(up) < 5.0 ? "met" : "missed");
  std::printf("\n%-42s %10s\n", "99 Caskoro, page faults on the callback", "faults");
  std::printf("%-42s %10ld\n", "120 BPM, from the start, one whole line", faults_start);
  std::printf("%-42s %10ld\n", "60 BPM, twice as long", faults_decrease);
  std::printf("%-42s %10ld\n", "after Stop and Play at 60 BPM", faults_replay);

  const long worst_faults = std::max(faults_start, std::max(faults_decrease, faults_replay));
  std::printf("GOAL\tPage faults on the audio thread, 99 Caskoro from start and across a tempo decrease\t%ld faults"
              "\t0\t%s\n",
              worst_faults, worst_faults == 0 ? "met" : "missed");
  if (kCountingAllocations)
    std::printf("GOAL\tAllocations on the audio thread, any chain incl. 33 Caskoro\t%ld allocations, %ld frees\t0\t%s\n",
                worst_allocations, worst_frees, worst_allocations == 0 && worst_frees == 0 ? "met" : "missed");
  else
    std::printf("GOAL\tAllocations on the audio thread, any chain incl. 33 Caskoro\tnot counted (sanitizer build)\t0\tmissed\n");
  if (!ReportEditsOnASlowDisk(quick)) return 1;
  return 0;
}
