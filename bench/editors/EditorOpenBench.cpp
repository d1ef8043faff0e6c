// How long a process call waits while the host opens the effect's editor: each effect in a fresh
// process (its first open loads the fonts and decodes the images), a thread making a process call
// every millisecond as a host's audio thread would, and the GUI thread opening the editor in an
// X11 parent window, then closing and opening it again a few times. Needs an X display.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchClock.h"
#include "Vst2.h"

namespace {

const int kFrames = 256;
const int kLaterOpens = 5;
const size_t kMaxCalls = 200000;

VstIntPtr VSTCALLBACK QuietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

typedef AEffect* (*EntryPoint)(audioMasterCallback);

// Wall-clock start and end of each process call, kept in memory taken before the calls begin.
struct Calls {
  std::vector<double> start, end;
  std::atomic<size_t> count{0};
  Calls() : start(kMaxCalls), end(kMaxCalls) {}
  // The longest call that overlapped [from, to], in seconds.
  double Longest(double from, double to) const {
    double longest = 0.0;
    for (size_t i = 0; i < count.load(); ++i)
      if (start[i] < to && end[i] > from) longest = std::max(longest, end[i] - start[i]);
    return longest;
  }
};

// What one child process measured, in seconds.
struct Result {
  double firstOpen, firstOpenWait;
  double laterOpen, laterOpenWait;  // the longest of the later opens, and the longest wait in them
  double close, closeWait;          // the same over every close
  double typicalCall;               // median call away from the editor requests
  int ok;
};

Result Measure(const char* tracksDir, const char* name) {
  Result r;
  memset(&r, 0, sizeof(r));
  std::string path = std::string(tracksDir) + "/" + name + "_x64.so";
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EntryPoint entry = module ? (EntryPoint)dlsym(module, "VSTPluginMain") : nullptr;
  AEffect* effect = entry ? entry(QuietHost) : nullptr;
  if (!effect) {
    std::fprintf(stderr, "%s: cannot load %s\n", name, path.c_str());
    return r;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "%s: no X display\n", name);
    return r;
  }
  Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 600, 400, 0, 0, 0x202020);
  XMapWindow(display, parent);
  XSync(display, False);

  effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  effect->dispatcher(effect, effSetBlockSize, 0, kFrames, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  effect->dispatcher(effect, effStartProcess, 0, 0, nullptr, 0.0f);

  Calls calls;
  std::atomic<bool> running(true);
  std::thread audio([&] {
    std::vector<float> buffers[4];
    for (std::vector<float>& b : buffers) b.assign(kFrames, 0.1f);
    float* in[2] = {buffers[0].data(), buffers[1].data()};
    float* out[2] = {buffers[2].data(), buffers[3].data()};
    auto next = std::chrono::steady_clock::now();
    while (running.load() && calls.count.load() < kMaxCalls) {
      size_t i = calls.count.load();
      calls.start[i] = WallSeconds();
      effect->processReplacing(effect, in, out, kFrames);
      calls.end[i] = WallSeconds();
      calls.count.store(i + 1);
      next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(next);
    }
  });
  while (calls.count.load() < 50) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::vector<std::pair<double, double>> requests;
  auto request = [&](VstInt32 opcode, void* ptr, double* took, double* wait) {
    double t0 = WallSeconds();
    VstIntPtr answer = effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
    double t1 = WallSeconds();
    // The calls that overlap the request's end are only known once the next one has begun.
    size_t after = calls.count.load() + 2;
    while (calls.count.load() < after) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    requests.push_back({t0, t1});
    double longest = calls.Longest(t0, t1);
    *took = std::max(*took, t1 - t0);
    *wait = std::max(*wait, longest);
    return answer == 1;
  };
  void* parentPtr = (void*)(uintptr_t)parent;
  bool ok = request(effEditOpen, parentPtr, &r.firstOpen, &r.firstOpenWait);
  for (int k = 0; k < kLaterOpens && ok; ++k) {
    ok = request(effEditClose, nullptr, &r.close, &r.closeWait) &&
         request(effEditOpen, parentPtr, &r.laterOpen, &r.laterOpenWait);
  }
  ok = ok && request(effEditClose, nullptr, &r.close, &r.closeWait);
  running = false;
  audio.join();

  std::vector<double> away;
  for (size_t i = 0; i < calls.count.load(); ++i) {
    bool overlaps = false;
    for (const auto& q : requests) overlaps = overlaps || (calls.start[i] < q.second && calls.end[i] > q.first);
    if (!overlaps) away.push_back(calls.end[i] - calls.start[i]);
  }
  r.typicalCall = away.empty() ? 0.0 : Median(away);
  r.ok = ok ? 1 : 0;
  if (!ok) std::fprintf(stderr, "%s: the editor did not open or close\n", name);

  effect->dispatcher(effect, effStopProcess, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
  return r;
}

// Runs Measure in a child process, so that each effect's first open is the first in its process.
bool MeasureInChild(const char* tracksDir, const char* name, Result* r) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    Result result = Measure(tracksDir, name);
    ssize_t written = write(fds[1], &result, sizeof(result));
    _exit(written == (ssize_t)sizeof(result) && result.ok ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = read(fds[0], r, sizeof(*r));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got == (ssize_t)sizeof(*r) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TRACKS_DIR\n", argv[0]);
    return 2;
  }
  const double goal = 0.001;
  double worst = 0.0;
  std::string worstName;
  bool allOk = true;
  std::printf("editor open with a process call every 1 ms (%d frames), in ms; \"wait\" is the longest process call\n"
              "that overlapped the request\n",
              kFrames);
  std::printf("%-8s %11s %10s   %11s %10s   %9s %10s   %12s\n", "effect", "first open", "wait", "later opens",
              "wait", "closes", "wait", "typical call");
  for (const char* name : {"Wendrel", "Caskoro", "Lumetto"}) {
    Result r;
    if (!MeasureInChild(argv[1], name, &r)) {
      std::printf("%-8s failed\n", name);
      allOk = false;
      continue;
    }
    std::printf("%-8s %11.2f %10.3f   %11.2f %10.3f   %9.2f %10.3f   %12.3f\n", name, r.firstOpen * 1e3,
                r.firstOpenWait * 1e3, r.laterOpen * 1e3, r.laterOpenWait * 1e3, r.close * 1e3, r.closeWait * 1e3,
                r.typicalCall * 1e3);
    if (r.firstOpenWait > worst) worst = r.firstOpenWait, worstName = name;
  }
  std::printf("\nGOAL\tLongest process call during an editor's first open (largest: %s)\t%.3f ms\t< %.0f ms\t%s\n",
              worstName.c_str(), worst * 1e3, goal * 1e3, allOk && worst < goal ? "met" : "missed");
  return allOk ? 0 : 1;
}
