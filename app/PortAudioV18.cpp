// The v18-shaped PortAudio operations, on PortAudio 19.
#include "PortAudioV18.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <math.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

static const double kStandardRates[] = {8000, 11025, 22050, 32000, 44100, 48000, 64000, 88200, 96000, 176400, 192000};

// One probed record per device id, kept until the next Pa_Initialize.
static std::deque<PaV18DeviceInfo> gDeviceInfos;  // deque: records keep their address when it grows
static std::vector<bool> gDeviceProbed;

// Each open stream's v18 callback is called through a record of its own: a stream the host
// leaves open (its server gone) may still be called after a newer one opens, and then only plays
// silence and ends.
struct V18Trampoline {
  PaV18Callback callback;
  void* userData;
  int channels;
  std::atomic<bool> admitted{false};
  std::atomic<bool> leftOpen{false};
};
struct V18OpenStream {
  PaStream* stream;
  V18Trampoline* trampoline;
};
// Never destroyed: a stream left open at exit (its server gone) may still be called meanwhile.
// Opened and closed on the stream thread, given up on others: under gOpenStreamsLock.
static std::vector<V18OpenStream>& gOpenStreams = *new std::vector<V18OpenStream>;
static std::mutex& gOpenStreamsLock = *new std::mutex;

// Audio thread: PortAudio's callback, handing the buffer on in the v18 shape.
static int V19Callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                       PaStreamCallbackFlags, void* user) {
  V18Trampoline* trampoline = static_cast<V18Trampoline*>(user);
  if (trampoline->leftOpen.load() || !trampoline->admitted.load()) {
    memset(output, 0, sizeof(float) * frames * static_cast<size_t>(trampoline->channels));
    return trampoline->leftOpen.load() ? paComplete : paContinue;
  }
  PaV18Timestamp outTime = time ? time->outputBufferDacTime : 0.0;
  int result = trampoline->callback(const_cast<void*>(input), output, frames, outTime, trampoline->userData);
  return result == 0 ? paContinue : paComplete;
}

int PaV18_CountDevices() {
  int count = Pa_GetDeviceCount();
  return count < 0 ? 0 : count;
}

int PaV18_GetDefaultOutputDeviceID() {
  PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  return device < 0 ? -1 : device;
}

const PaV18DeviceInfo* PaV18_GetDeviceInfo(int device) {
  const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
  if (!info) return nullptr;
  if (static_cast<int>(gDeviceInfos.size()) <= device) {
    gDeviceInfos.resize(device + 1);
    gDeviceProbed.resize(device + 1, false);
  }
  PaV18DeviceInfo& record = gDeviceInfos[device];
  if (gDeviceProbed[device]) return &record;
  memset(&record, 0, sizeof(record));
  record.name = info->name ? info->name : "";
  record.maxInputChannels = info->maxInputChannels;
  record.maxOutputChannels = info->maxOutputChannels;
  if (info->maxOutputChannels > 0) {
    PaStreamParameters out;
    memset(&out, 0, sizeof(out));
    out.device = device;
    out.channelCount = info->maxOutputChannels < 2 ? info->maxOutputChannels : 2;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = info->defaultHighOutputLatency;
    for (double rate : kStandardRates) {
      if (record.numSampleRates >= kPaV18MaxRates) break;
      if (Pa_IsFormatSupported(nullptr, &out, rate) == paFormatIsSupported) {
        record.sampleRates[record.numSampleRates++] = rate;
      }
    }
  }
  gDeviceProbed[device] = true;
  return &record;
}

PaError PaV18_OpenStream(PaV18Stream** stream, int outputDevice, int channels, double sampleRate,
                         unsigned long framesPerBuffer, PaV18Callback callback, void* userData) {
  *stream = nullptr;
  if (outputDevice < 0) outputDevice = Pa_GetDefaultOutputDevice();
  if (outputDevice < 0) return paInvalidDevice;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(outputDevice);
  if (!info) return paInvalidDevice;
  PaStreamParameters out;
  memset(&out, 0, sizeof(out));
  out.device = outputDevice;
  out.channelCount = channels;
  out.sampleFormat = paFloat32;
  out.suggestedLatency = info->defaultLowOutputLatency;
  V18Trampoline* trampoline = new V18Trampoline{callback, userData, channels};
  const PaError error =
      Pa_OpenStream(stream, nullptr, &out, sampleRate, framesPerBuffer, paClipOff, V19Callback, trampoline);
  if (error != paNoError || !*stream) {
    delete trampoline;
    return error;
  }
  std::lock_guard<std::mutex> hold(gOpenStreamsLock);
  gOpenStreams.push_back({*stream, trampoline});
  return error;
}

PaError PaV18_CloseStream(PaV18Stream* stream) {
  const PaError error = Pa_CloseStream(stream);
  std::lock_guard<std::mutex> hold(gOpenStreamsLock);
  for (size_t k = 0; k < gOpenStreams.size(); ++k) {
    if (gOpenStreams[k].stream != stream) continue;
    delete gOpenStreams[k].trampoline;
    gOpenStreams.erase(gOpenStreams.begin() + k);
    break;
  }
  return error;
}

void PaV18_Admit(PaV18Stream* stream) {
  std::lock_guard<std::mutex> hold(gOpenStreamsLock);
  for (const V18OpenStream& open : gOpenStreams) {
    if (open.stream == stream) open.trampoline->admitted.store(true);
  }
}

void PaV18_LeaveOpen(PaV18Stream* stream) {
  std::lock_guard<std::mutex> hold(gOpenStreamsLock);
  for (const V18OpenStream& open : gOpenStreams) {
    if (open.stream == stream) open.trampoline->leftOpen.store(true);
  }
}

int PaV18_StreamActive(PaV18Stream* stream) {
  if (!stream) return 0;
  return Pa_IsStreamActive(stream);
}

int PaV18_GetMinNumBuffers(int framesPerBuffer, double sampleRate) {
  PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
  if (!info || framesPerBuffer <= 0) return 2;
  int buffers = static_cast<int>(ceil(info->defaultHighOutputLatency * sampleRate / framesPerBuffer));
  return buffers < 2 ? 2 : buffers;
}

void PaV18_ForgetDevices() {
  gDeviceInfos.clear();
  gDeviceProbed.clear();
}

int PaV18_OpenStreamCount() {
  std::lock_guard<std::mutex> hold(gOpenStreamsLock);
  return static_cast<int>(gOpenStreams.size());
}

// PortAudio's JACK layer notes its server's shutdown only inside, and on its streams, so it is
// seen from its registration of the shutdown handler: ours sits in between and notes it first.
static std::atomic<bool> gServerShutDown{false};
static JackShutdownCallback gPortAudioShutdown = nullptr;
static void* gPortAudioShutdownArg = nullptr;

static void NoteShutdown(void*) {
  gServerShutDown.store(true);
  if (gPortAudioShutdown) gPortAudioShutdown(gPortAudioShutdownArg);
}

extern "C" void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  typedef void (*Registration)(jack_client_t*, JackShutdownCallback, void*);
  static const Registration jackOwn = reinterpret_cast<Registration>(dlsym(RTLD_NEXT, "jack_on_shutdown"));
  // Pa_Initialize opens a new client: its server runs.
  gServerShutDown.store(false);
  gPortAudioShutdown = callback;
  gPortAudioShutdownArg = arg;
  if (jackOwn) jackOwn(client, NoteShutdown, nullptr);
}

bool PaV18_ServerShutDown() { return gServerShutDown.load(); }

// The stream thread: started with the first call, never ended (a call may still wait on a frozen
// server at exit), so its queue is never destroyed either.
struct StreamCalls {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> queued;
  std::atomic<int> pending{0};
  bool started = false;
};
static StreamCalls& gCalls = *new StreamCalls;

static void RunStreamCalls() {
  std::unique_lock<std::mutex> hold(gCalls.lock);
  for (;;) {
    gCalls.wake.wait(hold, [] { return !gCalls.queued.empty(); });
    std::function<void()> call = gCalls.queued.front();
    gCalls.queued.pop_front();
    hold.unlock();
    call();
    gCalls.pending.fetch_sub(1);
    hold.lock();
  }
}

void PaV18_Queue(const std::function<void()>& call) {
  {
    std::lock_guard<std::mutex> hold(gCalls.lock);
    if (!gCalls.started) std::thread(RunStreamCalls).detach();
    gCalls.started = true;
    gCalls.pending.fetch_add(1);
    gCalls.queued.push_back(call);
  }
  gCalls.wake.notify_one();
}

int PaV18_CallsPending() { return gCalls.pending.load(); }
