// Audio output: the stream callback through the track chain, stream opening, rate list, GUI requests.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <mutex>

#include "App.h"
#include "Chain.h"
#include "Controls.h"
#include "MainWindow.h"  // TraceStep

// The callback's own buffers, sized for the largest block, so the audio thread never allocates.
enum { kMaxBlockFrames = 4096 };
static double gChainA[kMaxModuleChannels][kMaxBlockFrames];
static double gChainB[kMaxModuleChannels][kMaxBlockFrames];
static float gFloatIn[kMaxModuleChannels][kMaxBlockFrames];
static float gFloatOut[kMaxModuleChannels][kMaxBlockFrames];

static ChainBuffers MakeCallbackBuffers() {
  ChainBuffers buffers;
  for (int32_t c = 0; c < kMaxModuleChannels; ++c) {
    buffers.setA[c] = gChainA[c];
    buffers.setB[c] = gChainB[c];
    buffers.floatIn[c] = gFloatIn[c];
    buffers.floatOut[c] = gFloatOut[c];
  }
  buffers.capacity = kMaxBlockFrames;
  return buffers;
}
static ChainBuffers gCallbackBuffers = MakeCallbackBuffers();

int32_t BlockSizeForRate(int32_t rate) {
  if (rate < 32000) return 512;
  if (rate < 88200) return 1024;
  if (rate < 176400) return 2048;
  return 3072;
}

// ---------------------------------------------------------------------------------------------
// Requests, carried out by the callback after a fade-out block or at once without a stream
// ---------------------------------------------------------------------------------------------

// A request cell holds none (-1), a request, or "taken" (-2, below every request) while the
// thread that took it carries it out. Taking is a compare-and-swap, so the callback and a GUI
// that withdraws a request it waited on too long never both carry one out; and the GUI leaves
// its wait only once the cell is back at none, so the callback's effSetSampleRate for a seek
// never overlaps the GUI thread's next call into the same plug-in.
static const int32_t kRequestNone = -1, kRequestTaken = -2;
static const double kSeekNone = -1.0, kSeekTaken = -2.0;

static bool TakeRequest(std::atomic<int32_t>& cell, int32_t* request) {
  int32_t value = cell.load();
  if (value <= kRequestNone || !cell.compare_exchange_strong(value, kRequestTaken)) return false;
  *request = value;
  return true;
}

static bool TakeSeek(std::atomic<double>& cell, double* position) {
  double value = cell.load();
  if (!(value > kSeekNone) || !cell.compare_exchange_strong(value, kSeekTaken)) return false;
  *position = value;
  return true;
}

static void ApplyMute(APP* app, int32_t request) {
  if (request >= 0 && request < MaxTracks) {
    app->Slots[request].muted = false;
  } else if (request >= MaxTracks && request < 2 * MaxTracks) {
    app->Slots[request - MaxTracks].muted = true;
  }
  app->FadeInCounter = 0;
}

static void ApplySolo(APP* app, int32_t request) {
  if (request >= 0 && request < MaxTracks) {
    app->AnySolo = false;
    app->Slots[request].solo = false;
    for (int32_t s = 0; s < app->SlotCount; ++s) {
      if (app->Slots[s].solo) app->AnySolo = true;
    }
  } else if (request >= MaxTracks && request < 2 * MaxTracks) {
    app->AnySolo = true;
    app->Slots[request - MaxTracks].solo = true;
  }
  app->FadeInCounter = 0;
}

// Carries out the first waiting request: a seek, a hold, a mute, a solo.
static void ApplyOneRequest(APP* app) {
  double seek;
  int32_t request;
  if (TakeSeek(app->PendingSeek, &seek)) {
    // The instances are restarted by the GUI thread (RequestSeek), not here: silent until then.
    app->PlayPosition = seek;
    app->FadeOutHeld = true;
    app->PendingSeek = kSeekNone;
  } else if (TakeRequest(app->PendingHold, &request)) {
    app->FadeOutHeld = true;
    app->PendingHold = kRequestNone;
  } else if (TakeRequest(app->PendingMute, &request)) {
    ApplyMute(app, request);
    app->PendingMute = kRequestNone;
  } else if (TakeRequest(app->PendingSolo, &request)) {
    ApplySolo(app, request);
    app->PendingSolo = kRequestNone;
  }
}

static void OutputSilence(float* out, unsigned long frames) {
  memset(out, 0, sizeof(float) * frames * ChannelCount);
}

// The callback's own moves of the position: made only when no other thread stored a position
// since the callback read it, so Stop's 0, a load or a rate change on the GUI thread is never lost.
static void MovePlayPosition(APP* app, double read, double position) {
  app->PlayPosition.compare_exchange_strong(read, position);
}

// Announces to the GUI that the transport stopped; the GUI shows it (ApplyAudioNotices).
static void StopTransportFromAudio(APP* app, double read) {
  MovePlayPosition(app, read, 0);
  app->Playing = false;
  app->TransportEndedNotice.store(true);
}

// The meters take the largest level since the GUI last read them; the GUI may lower them meanwhile.
static void RaisePeak(std::atomic<float>& peak, float level) {
  float seen = peak.load();
  while (level > seen && !peak.compare_exchange_weak(seen, level)) {
  }
}

static int AudioBlock(APP* app, float* out, unsigned long frames) {
  if (frames == 0) {
    CurrentGain = 0;
    return 0;
  }
  if (app->Loading || frames > kMaxBlockFrames) {
    OutputSilence(out, frames);
    CurrentGain = 0;
    return 0;
  }
  const int32_t countdown = app->StopCountdown;
  if (countdown != 0) {
    OutputSilence(out, frames);
    app->StopCountdown = countdown - 1;
    if (countdown == 1) {
      StopTransportFromAudio(app, app->PlayPosition);
      app->StreamFinished = true;
      return 1;  // ends the stream; PortAudio cannot be stopped from its own callback
    }
    return 0;
  }
  const int32_t n = (int32_t)frames;
  const bool restart = app->AudioRestart;
  const bool fadeOut = restart || app->PendingMute > kRequestNone || app->PendingSolo > kRequestNone ||
                       app->PendingSeek > kSeekNone || app->PendingHold > kRequestNone;
  float gain = CurrentGain;
  if (!isfinite(gain)) gain = 0;
  float target = app->TargetGain;
  if (!isfinite(target)) target = 0;
  const float step = (target - gain) / (float)n;

  const double position = app->PlayPosition;
  const double length = app->ProjectLength;
  if (position > length) {
    if (app->Looping) {
      MovePlayPosition(app, position, position - length);
    } else {
      StopTransportFromAudio(app, position);
    }
  }

  // Read again after the wrap or stop above: where this block's first frame plays.
  double** result = RunTrackChain(app, gCallbackBuffers, n, app->PlayPosition, app->Playing);

  // The fade is a factor of its own on the output; the gain above only follows TargetGain.
  // A fade-out ramps it from where it stands to 0 at the block's last frame; a fade-in from 0 to 1
  // over FadeInLength frames; after a held fade-out it stays 0 until the GUI starts the fade-in.
  // Held is read first: FadeInAfterHold sets the counter before it lets go of the hold.
  const bool held = app->FadeOutHeld;
  int32_t fadeRead = app->FadeInCounter;
  const int32_t fadeLength = app->FadeInLength;
  int32_t fadeIn = fadeRead;
  float fadeFrom = 1;
  if (held) {
    fadeFrom = 0;
  } else if (fadeIn < fadeLength) {
    fadeFrom = (float)fadeIn / (float)fadeLength;
  }
  const float fadeOutStep = n > 1 ? fadeFrom / (float)(n - 1) : 0.0f;
  const bool fadingIn = !fadeOut && !held && fadeIn < fadeLength;

  float peakLeft = 0;
  float peakRight = 0;
  for (int32_t i = 0; i < n; ++i) {
    gain += step;
    const double left = result[0][i];
    const double right = result[1][i];
    float fade = fadeFrom;
    if (fadeOut) {
      fade = fadeOutStep * (float)(n - 1 - i);
    } else if (fadingIn) {
      fade = (float)fadeIn / (float)fadeLength;
      if (fadeIn < fadeLength) fadeIn += 1;
    }
    float outLeft = (float)(gain * fade * left);
    float outRight = (float)(gain * fade * right);
    if (!isfinite(outLeft)) outLeft = 0;
    if (!isfinite(outRight)) outRight = 0;
    outLeft = outLeft > 1.0f ? 1.0f : (outLeft < -1.0f ? -1.0f : outLeft);
    outRight = outRight > 1.0f ? 1.0f : (outRight < -1.0f ? -1.0f : outRight);
    out[2 * i] = outLeft;
    out[2 * i + 1] = outRight;
    if (fabsf(outLeft) > peakLeft) peakLeft = fabsf(outLeft);
    if (fabsf(outRight) > peakRight) peakRight = fabsf(outRight);
  }
  CurrentGain = gain;
  RaisePeak(app->PeakLeft, peakLeft);
  RaisePeak(app->PeakRight, peakRight);
  // A fade-in restarted meanwhile (Play, a watched generator) is not undone by this block.
  if (fadeIn != fadeRead) app->FadeInCounter.compare_exchange_strong(fadeRead, fadeIn);

  if (fadeOut) {
    if (restart) {
      // The GUI thread suspends the instances (RequestRestart); the countdown runs no chain.
      app->StopCountdown = app->MinBuffers + 1;
    } else {
      ApplyOneRequest(app);
    }
  }
  if (app->Playing) {
    const double at = app->PlayPosition;
    MovePlayPosition(app, at, at + n);
  }
  return 0;
}

int AudioCallback(void*, void* output, unsigned long frames, PaV18Timestamp, void*) {
  APP* app = App;
  // While ChainBusy is set the GUI does not close or unload an instance (WaitForChainExit).
  app->ChainBusy.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  int result = 0;
  if (app->ChainHolds.load() > 0) {
    OutputSilence(static_cast<float*>(output), frames);
    CurrentGain = 0;
  } else {
    result = AudioBlock(app, static_cast<float*>(output), frames);
  }
  app->ChainPasses.fetch_add(1);
  app->ChainBusy.store(false);
  return result;
}

// ---------------------------------------------------------------------------------------------
// GUI thread
// ---------------------------------------------------------------------------------------------

static const char kStreamLostText[] = "audio stream lost: the sound server is gone - restart Sonorel for sound";

// PortAudio's calls that wait on the sound server run on its stream thread (PaV18_Queue); the GUI
// waits for one this long at most, and not at all behind one that is already late. A healthy
// server answers within a few process cycles; a frozen one holds the call until it goes on.
static const DWORD kStreamCallLimitMs = 2000;

// One open and start on the stream thread, and what it was made for. The GUI takes it up once it
// has finished: at once, or, when it came late, from its timer (WatchStream).
struct StreamOpening {
  int32_t device, rate, block;
  PaV18Stream* stream;
  PaError openError, startError;
  std::atomic<bool> finished;
};

// One stop and close on the stream thread.
struct StreamClosing {
  PaV18Stream* stream;
  PaError aborted, closed;
  std::atomic<bool> finished;
};

// The export worker closes the stream at the render's start while the GUI thread's timer takes up
// late opens (WatchStream): the stream and the open on its way change hands under this lock. The
// watcher only tries it and skips a tick.
static std::mutex gStreamClosing;
static std::shared_ptr<StreamOpening> gLateOpening;  // an open the GUI stopped waiting for
static std::atomic<bool> gOpeningWanted{false};       // set by each open, cleared by each close

static bool WaitForCall(const std::atomic<bool>& finished, DWORD limitMs) {
  for (DWORD waited = 0; !finished.load() && waited < limitMs; ++waited) Sleep(1);
  return finished.load();
}

static DWORD CallLimit() { return PaV18_CallsPending() > 0 ? 0 : kStreamCallLimitMs; }

// Stream thread.
static void OpenAndStart(StreamOpening* opening) {
  // It plays silence until the GUI takes it up (PaV18_Admit): only that stream runs the chain.
  opening->openError = PaV18_OpenStream(&opening->stream, opening->device, ChannelCount, opening->rate,
                                        (unsigned long)opening->block, AudioCallback, nullptr);
  if (opening->openError == paNoError) opening->startError = Pa_StartStream(opening->stream);
  opening->finished.store(true);
}

// Stream thread. PortAudio 19's JACK layer stops a stream by waiting for the next process cycle
// to confirm it: with the server gone none comes, and it waits ten minutes, then asserts in the
// close (the dead client cannot unregister its ports). So on a server that is gone the stream is
// left as it is; one that is only frozen is stopped and closed once it goes on.
static void StopAndClose(StreamClosing* closing) {
  if (!PaV18_ServerShutDown()) closing->aborted = Pa_AbortStream(closing->stream);
  // The stop may have been woken by the server's shutdown: noted before it wakes.
  if (PaV18_ServerShutDown()) {
    PaV18_LeaveOpen(closing->stream);
  } else {
    closing->closed = PaV18_CloseStream(closing->stream);
  }
  closing->finished.store(true);
}

// What became of an open, told outside the lock (a box runs a message loop).
enum OpenOutcome { kOpenRunning, kOpenNotWanted, kOpenLost, kOpenFailed, kOpenStartFailed };

// Under gStreamClosing: the finished open becomes the program's stream, or is closed again when
// the program no longer wants it (closed meanwhile, or another device or rate chosen).
static OpenOutcome TakeUpOpening(APP* app, const std::shared_ptr<StreamOpening>& opening) {
  if (PaV18_ServerShutDown()) {
    // Opened on a dead client, or its server went away meanwhile.
    app->ServerGone = true;
    if (opening->stream) PaV18_LeaveOpen(opening->stream);
    return kOpenLost;
  }
  const bool wanted = gOpeningWanted && opening->device == app->OutputDevice && opening->rate == SampleRate &&
                      opening->block == BlockSize;
  if (!wanted) {
    if (opening->stream) {
      std::shared_ptr<StreamClosing> closing(new StreamClosing{opening->stream, paNoError, paNoError, {false}});
      PaV18_Queue([closing] { StopAndClose(closing.get()); });
    }
    return kOpenNotWanted;
  }
  app->StreamOpenFailed = opening->openError != paNoError;
  if (opening->openError != paNoError) return kOpenFailed;
  app->Stream = opening->stream;
  app->StreamOpen = true;
  app->StreamFinished = opening->startError != paNoError;  // never ran: stopping it waits for nothing
  app->SeenPasses = app->ChainPasses.load();
  app->SeenPassesAt = GetTickCount();
  PaV18_Admit(opening->stream);
  return opening->startError != paNoError ? kOpenStartFailed : kOpenRunning;
}

static void TellOpening(APP* app, OpenOutcome outcome, const StreamOpening& opening) {
  switch (outcome) {
    case kOpenLost:
      app->StreamLossTold = true;
      app->PostStatus(kStreamLostText, false);
      break;
    case kOpenFailed:
      app->LogAudioError(opening.openError, AUDIO_LOG_FILE, kAudioLogLineOpen, "APP::OpenAudio");
      MessageBoxA(MainWindowHandle, "Audio error (open), check your sound driver!", "Warning", MB_ICONWARNING | MB_OK);
      break;
    case kOpenStartFailed:
      app->LogAudioError(opening.startError, AUDIO_LOG_FILE, kAudioLogLineStart, "APP::OpenAudio");
      MessageBoxA(MainWindowHandle, "Audio error (start), check your sound driver!", "Warning", MB_ICONWARNING | MB_OK);
      break;
    case kOpenRunning:
    case kOpenNotWanted:
      break;
  }
}

void APP::OpenAudio() {
  if (PaV18_StreamActive(Stream) == 1) return;
  // Every instance starts afresh with the stream's rate, playing or not: after an export they
  // come from the render, after a device or rate change from the restart's suspend.
  RestartTracks();
  // A stream that finished its restart countdown is still open: close it before opening anew.
  CloseAudio(nullptr);
  FadeInLength = (int32_t)lround(SampleRate * 0.5);
  FadeInCounter = 0;
  FadeOutHeld = false;
  StopCountdown = 0;
  FadeWaitMs = (int32_t)ceilf((float)BlockSize * 2000.0f / (float)SampleRate);
  AudioRestart = false;
  CurrentGain = 0;
  // PortAudio's client of a server that shut down opens nothing.
  if (ServerGone || PaV18_ServerShutDown()) {
    ServerGone = true;
    StreamLossTold = true;
    PostStatus(kStreamLostText, false);  // a device chosen again in Settings gets the same answer
    return;
  }
  std::shared_ptr<StreamOpening> opening;
  OpenOutcome outcome;
  {
    std::lock_guard<std::mutex> closing(gStreamClosing);
    gOpeningWanted = true;
    // One open at a time: the one on its way is taken up, or closed and made anew, when it comes.
    if (gLateOpening) return;
    opening.reset(new StreamOpening{OutputDevice, SampleRate, BlockSize, nullptr, paNoError, paNoError, {false}});
    const DWORD limit = CallLimit();
    PaV18_Queue([opening] { OpenAndStart(opening.get()); });
    if (!WaitForCall(opening->finished, limit)) {
      // The server holds it (frozen): the program goes on without sound until it comes.
      gLateOpening = opening;
      PortAudioUnsafe = true;
      return;
    }
    outcome = TakeUpOpening(this, opening);
  }
  TellOpening(this, outcome, *opening);
}

// A frozen server keeps the stream active and sends no block; after this long without one the
// program stops waiting for it. It is not taken as gone: should the server go on, so does the sound.
static const DWORD kStallLimitMs = 2000;

bool APP::StreamStalled() {
  if (!Stream || PaV18_StreamActive(Stream) != 1) return false;
  return ChainPasses.load() == SeenPasses.load() && GetTickCount() - SeenPassesAt.load() >= kStallLimitMs;
}

bool APP::StreamRunning() {
  return StreamOpen && Stream && PaV18_StreamActive(Stream) == 1 && StopCountdown == 0 && !AudioRestart &&
         !StreamStalled();
}

// The server's shutdown, noted in ServerGone.
static bool ServerShutDown(APP* app) {
  if (PaV18_ServerShutDown()) app->ServerGone = true;
  return app->ServerGone;
}

// True when stopping the stream gets an answer: it ended itself, or blocks still come.
static bool StreamAnswers(APP* app) {
  if (ServerShutDown(app)) return false;
  if (app->StreamFinished) return true;
  if (app->StreamStalled()) return false;
  const uint32_t seen = app->ChainPasses.load();
  for (DWORD waited = 0;; ++waited) {
    if (ServerShutDown(app)) return false;
    if (app->ChainPasses.load() != seen) return true;
    if (waited >= kStallLimitMs) return false;
    Sleep(1);
  }
}

void APP::CloseAudio(const AudioLogPlace* log) {
  std::shared_ptr<StreamClosing> closing;
  {
    std::lock_guard<std::mutex> hold(gStreamClosing);
    gOpeningWanted = false;
    if (!Stream) {
      StreamOpen = false;
      return;
    }
    // A stream that does not answer is given up at once: its callback, should it run again, plays
    // silence and ends; the stream thread stops and closes it once its server goes on.
    const bool answers = StreamAnswers(this);
    if (!answers) PaV18_LeaveOpen(Stream);
    if (!ServerShutDown(this)) {
      closing.reset(new StreamClosing{Stream, paNoError, paNoError, {false}});
      const DWORD limit = answers ? CallLimit() : 0;
      PaV18_Queue([closing] { StopAndClose(closing.get()); });
      if (!WaitForCall(closing->finished, limit)) closing = nullptr;
    }
    if (!closing) PortAudioUnsafe = true;
    Stream = nullptr;
    StreamOpen = false;
  }
  // Logged outside the lock: the log takes the application lock, which a load holds while it
  // closes the stream.
  if (log && closing) {
    LogAudioError(closing->aborted, log->file, log->abortLine, log->function);
    LogAudioError(closing->closed, log->file, log->closeLine, log->function);
  }
}

// PortAudio is ended, or started anew, only when no call waits on the server and its client is
// alive: ending it would wait on a frozen server, or assert on a dead client.
static bool PortAudioSafe(APP* app) {
  const bool safe = !ServerShutDown(app) && PaV18_CallsPending() == 0 && !gLateOpening;
  app->PortAudioUnsafe = !safe;
  return safe;
}

void APP::EndPortAudio(const char* file, int line, const char* function) {
  if (!PortAudioSafe(this)) return;
  LogAudioError(Pa_Terminate(), file, line, function);
}

void APP::LookForDevicesAgain() {
  // Only after a failed open (so no stream is open); not after one on a device that exists, which
  // may have come from a dead client.
  if (!StreamOpenFailed || !PortAudioSafe(this)) return;
  Pa_Terminate();
  PaV18_ForgetDevices();
  Pa_Initialize();
  ListDevices();
}

void APP::WatchStream() {
  const uint32_t passes = ChainPasses.load();
  if (passes != SeenPasses.load()) {
    SeenPasses = passes;
    SeenPassesAt = GetTickCount();
  }
  std::shared_ptr<StreamOpening> late;
  OpenOutcome outcome = kOpenNotWanted;
  {
    std::unique_lock<std::mutex> closing(gStreamClosing, std::try_to_lock);
    if (closing.owns_lock() && gLateOpening && gLateOpening->finished.load()) {
      late = gLateOpening;
      gLateOpening = nullptr;
      outcome = TakeUpOpening(this, late);
    }
  }
  if (late) {
    TellOpening(this, outcome, *late);
    // Wanted still, but for another device or rate: made anew.
    if (outcome == kOpenNotWanted && gOpeningWanted && !ExportRunning()) OpenAudio();
  }
  // Back to normal once every late call has come back and the server lives.
  PortAudioSafe(this);
  if (ServerGone && !StreamLossTold) {
    StreamLossTold = true;
    PostStatus(kStreamLostText, false);
  }
}

void APP::BuildSampleRateList(const PaV18DeviceInfo* device) {
  if (!device) return;
  if (device->numSampleRates == -1) {
    static const int32_t kStandard[] = {8000, 11025, 22050, 32000, 44100, 48000, 64000, 88200, 96000, 176400, 192000};
    const double minimum = device->sampleRates[0];
    const double maximum = device->sampleRates[1];
    for (int32_t rate : kStandard) {
      if (rate < minimum || rate > maximum || RateCount >= kRateTextCount) continue;
      if (rate == SampleRate) RateIndex = RateCount;
      snprintf(RateTexts[RateCount], kRateTextSize, "%d", rate);
      RateCount += 1;
    }
    if (SampleRate < minimum) SampleRate = (int32_t)minimum;
    if (SampleRate > maximum) SampleRate = (int32_t)maximum;
    return;
  }
  int32_t rates[kRateTextCount];
  int32_t count = 0;
  const int32_t listed = device->numSampleRates < kRateTextCount ? device->numSampleRates : kRateTextCount;
  for (int32_t k = 0; k < listed; ++k) {
    const double rate = device->sampleRates[k];
    if (!(rate >= 0) || rate > 999999) continue;
    rates[count++] = (int32_t)lround(rate);
  }
  if (count == 0) return;
  int32_t chosen = 0;
  int32_t best = 999999;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t distance = rates[k] > SampleRate ? rates[k] - SampleRate : SampleRate - rates[k];
    if (distance < best) {
      best = distance;
      chosen = k;
    }
  }
  SampleRate = rates[chosen];
  for (int32_t k = 1; k < count; ++k) {  // insertion sort: at most 16 entries
    const int32_t value = rates[k];
    int32_t j = k - 1;
    while (j >= 0 && rates[j] > value) {
      rates[j + 1] = rates[j];
      --j;
    }
    rates[j + 1] = value;
  }
  bool indexed = false;
  for (int32_t k = 0; k < count && RateCount < kRateTextCount; ++k) {
    if (rates[k] == SampleRate && !indexed) {
      RateIndex = RateCount;
      indexed = true;
    }
    snprintf(RateTexts[RateCount], kRateTextSize, "%d", rates[k]);
    RateCount += 1;
  }
}

// The request protocol. The GUI waits until the callback has carried the request out (at least
// FadeWaitMs, as before, and longer under load: a request is never overwritten by the next one,
// and the GUI thread makes no plug-in call while the callback may still reset the plug-ins for
// it). Without a running stream nobody would ever carry it out, so the GUI does it at once; a
// stream whose callback stays away for a second gets the request withdrawn and done the same way.
static const DWORD kRequestWaitLimitMs = 1000;

template <typename T>
static bool WaitForRequest(APP* app, std::atomic<T>& cell, T request, T none) {
  if (app->StreamRunning()) {
    Sleep(app->FadeWaitMs);
    for (DWORD waited = app->FadeWaitMs; cell.load() != none && waited < kRequestWaitLimitMs; ++waited) Sleep(1);
  }
  // Back at none: the callback carried it out. Still the request: take it back and carry it out
  // here. Taken by the callback this moment: it is about to finish.
  T expected = request;
  if (cell.compare_exchange_strong(expected, none)) return false;
  while (cell.load() != none) Sleep(1);
  return true;
}

void APP::RequestMute(int32_t slot, bool mute) {
  const int32_t request = mute ? MaxTracks + slot : slot;
  PendingMute = request;
  if (!WaitForRequest(this, PendingMute, request, kRequestNone)) ApplyMute(this, request);
}

void APP::RequestSolo(int32_t slot, bool solo) {
  const int32_t request = solo ? MaxTracks + slot : slot;
  PendingSolo = request;
  if (!WaitForRequest(this, PendingSolo, request, kRequestNone)) ApplySolo(this, request);
}

void APP::RequestSeek(double position) {
  PendingSeek = position;
  const bool carriedOut = WaitForRequest(this, PendingSeek, position, kSeekNone);
  ChainHold hold(this);
  if (!carriedOut) PlayPosition = position;
  // The resumed instances go on from the new place afresh.
  RestartTracks(true);
  FadeInAfterHold();
}

void APP::FadeOutAndHold() {
  const int32_t request = 0;
  PendingHold = request;
  if (!WaitForRequest(this, PendingHold, request, kRequestNone)) FadeOutHeld = true;
}

void APP::FadeInAfterHold() {
  FadeInCounter = 0;
  FadeOutHeld = false;
}

void APP::RequestRestart() {
  AudioRestart = true;
  // The callback fades out one block and then counts down without the chain; the instances are
  // suspended now and resumed by the stream that opens with the new device or rate.
  for (DWORD waited = 0; waited < kRequestWaitLimitMs && StopCountdown == 0 && StreamOpen && Stream &&
                         PaV18_StreamActive(Stream) == 1;
       ++waited) {
    Sleep(1);
  }
  SuspendTracks();
}

void APP::RewindTransport() {
  Playing = false;
  // A block that read the transport as playing ends first, so none moves the position past 0.
  WaitForChainExit();
  PlayPosition = 0;
}

void APP::ApplyAudioNotices() {
  WatchStream();
  if (!TransportEndedNotice.exchange(false)) return;
  if (Lanes[0].used && Lanes[0].control) {
    TraceStep("transport ended");
    BaseCtl* lane0 = static_cast<BaseCtl*>(Lanes[0].control);
    lane0->playLit = false;
    RECT area = {lane0->rect.left, lane0->rect.top, lane0->rect.right, lane0->rect.bottom};
    RedrawRect(&area, MaxTracks);
  }
}
