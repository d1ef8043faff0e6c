// Audio output: the stream callback through the track chain, stream opening, rate list, GUI requests.
#include <math.h>
#include <stdio.h>
#include <string.h>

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

static void ApplySeek(APP* app) {
  app->PlayPosition = app->PendingSeek;
  ResetTrackRates(app);
  app->PendingSeek = -1.0;
  app->FadeInCounter = 0;
}

static void ApplyMute(APP* app) {
  int32_t request = app->PendingMute;
  if (request >= 0 && request < MaxTracks) {
    app->Slots[request].muted = false;
  } else if (request >= MaxTracks && request < 2 * MaxTracks) {
    app->Slots[request - MaxTracks].muted = true;
  }
  app->FadeInCounter = 0;
  app->PendingMute = -1;
}

static void ApplySolo(APP* app) {
  int32_t request = app->PendingSolo;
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
  app->PendingSolo = -1;
}

static void OutputSilence(float* out, unsigned long frames) {
  memset(out, 0, sizeof(float) * frames * ChannelCount);
}

// Announces to the GUI that the transport stopped; the GUI shows it (ApplyAudioNotices).
static void StopTransportFromAudio(APP* app) {
  app->PlayPosition = 0;
  app->Playing = false;
  app->TransportEndedNotice.store(true);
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
  if (app->StopCountdown != 0) {
    OutputSilence(out, frames);
    app->StopCountdown -= 1;
    if (app->StopCountdown == 0) {
      StopTransportFromAudio(app);
      return 1;  // ends the stream; PortAudio cannot be stopped from its own callback
    }
    return 0;
  }
  const int32_t n = (int32_t)frames;
  const bool fade_out = app->AudioRestart || app->PendingMute > -1 || app->PendingSolo > -1 || app->PendingSeek > -1.0;
  float gain = CurrentGain;
  if (!isfinite(gain)) gain = 0;
  float target = app->TargetGain;
  if (!isfinite(target)) target = 0;
  const float step = (target - gain) / n;

  if (app->PlayPosition > app->ProjectLength) {
    if (app->Looping) {
      app->PlayPosition -= app->ProjectLength;
    } else {
      StopTransportFromAudio(app);
    }
  }

  double** result = RunTrackChain(app, gCallbackBuffers, n);

  float peak_left = app->PeakLeft;
  float peak_right = app->PeakRight;
  int32_t fade_in = app->FadeInCounter;
  const int32_t fade_length = app->FadeInLength;
  for (int32_t i = 0; i < n; ++i) {
    gain += step;
    const double left = result[0][i];
    const double right = result[1][i];
    if (fade_out) {
      gain *= (float)(n - i - 1) / (float)n;
    } else if (fade_in < fade_length) {
      gain *= (float)fade_in / (float)fade_length;
      fade_in += 1;
    }
    float out_left = (float)(gain * left);
    float out_right = (float)(gain * right);
    if (!isfinite(out_left)) out_left = 0;
    if (!isfinite(out_right)) out_right = 0;
    out_left = out_left > 1.0f ? 1.0f : (out_left < -1.0f ? -1.0f : out_left);
    out_right = out_right > 1.0f ? 1.0f : (out_right < -1.0f ? -1.0f : out_right);
    out[2 * i] = out_left;
    out[2 * i + 1] = out_right;
    if (fabsf(out_left) > peak_left) peak_left = fabsf(out_left);
    if (fabsf(out_right) > peak_right) peak_right = fabsf(out_right);
  }
  CurrentGain = gain;
  app->PeakLeft = peak_left;
  app->PeakRight = peak_right;
  app->FadeInCounter = fade_in;

  if (fade_out) {
    if (app->AudioRestart) {
      ResetTrackRates(app);
      app->StopCountdown = app->MinBuffers + 1;
    } else if (app->PendingSeek > -1.0) {
      ApplySeek(app);
    } else if (app->PendingMute > -1) {
      ApplyMute(app);
    } else if (app->PendingSolo > -1) {
      ApplySolo(app);
    }
  }
  if (app->Playing) app->PlayPosition += n;
  return 0;
}

int AudioCallback(void*, void* output, unsigned long frames, PaV18Timestamp, void*) {
  APP* app = App;
  // While ChainBusy is set the GUI does not close or unload an instance (WaitForChainExit).
  app->ChainBusy.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  int result = AudioBlock(app, static_cast<float*>(output), frames);
  app->ChainPasses.fetch_add(1);
  app->ChainBusy.store(false);
  return result;
}

// ---------------------------------------------------------------------------------------------
// GUI thread
// ---------------------------------------------------------------------------------------------

void APP::OpenAudio() {
  if (PaV18_StreamActive(Stream) == 1) return;
  // A stream that finished its restart countdown is still open: close it before opening anew.
  if (Stream) {
    Pa_CloseStream(Stream);
    Stream = nullptr;
    StreamOpen = false;
  }
  FadeInLength = (int32_t)lround(SampleRate * 0.5);
  FadeInCounter = 0;
  StopCountdown = 0;
  FadeWaitMs = (int32_t)ceilf((float)BlockSize * 2000.0f / (float)SampleRate);
  AudioRestart = false;
  CurrentGain = 0;
  PaError error = PaV18_OpenStream(&Stream, OutputDevice, ChannelCount, SampleRate, BlockSize, AudioCallback, nullptr);
  if (error != paNoError) {
    Stream = nullptr;
    LogAudioError(error, AUDIO_LOG_FILE, kAudioLogLineOpen, "APP::OpenAudio");
    MessageBoxA(MainWindowHandle, "Audio error (open), check your sound driver!", "Warning", MB_ICONWARNING | MB_OK);
    return;
  }
  StreamOpen = true;
  error = Pa_StartStream(Stream);
  LogAudioError(error, AUDIO_LOG_FILE, kAudioLogLineStart, "APP::OpenAudio");
  if (error != paNoError) {
    MessageBoxA(MainWindowHandle, "Audio error (start), check your sound driver!", "Warning", MB_ICONWARNING | MB_OK);
  }
}

bool APP::StreamRunning() {
  return StreamOpen && Stream && PaV18_StreamActive(Stream) == 1 && StopCountdown == 0 && !AudioRestart;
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

// The request protocol: without a running stream nobody would ever clear the request, so it is
// carried out at once.
void APP::RequestMute(int32_t slot, bool mute) {
  PendingMute = mute ? MaxTracks + slot : slot;
  if (StreamRunning()) Sleep(FadeWaitMs);
  if (PendingMute > -1 && !StreamRunning()) ApplyMute(this);
}

void APP::RequestSolo(int32_t slot, bool solo) {
  PendingSolo = solo ? MaxTracks + slot : slot;
  if (StreamRunning()) Sleep(FadeWaitMs);
  if (PendingSolo > -1 && !StreamRunning()) ApplySolo(this);
}

void APP::RequestSeek(double position) {
  PendingSeek = position;
  if (StreamRunning()) Sleep(FadeWaitMs);
  if (PendingSeek > -1.0 && !StreamRunning()) ApplySeek(this);
}

void APP::ApplyAudioNotices() {
  if (TransportEndedNotice.exchange(false) && Lanes[0].used && Lanes[0].control) {
    TraceStep("transport ended");
    BaseCtl* lane0 = static_cast<BaseCtl*>(Lanes[0].control);
    lane0->playLit = false;
    RECT area = {lane0->rect.left, lane0->rect.top, lane0->rect.right, lane0->rect.bottom};
    RedrawRect(&area, MaxTracks);
  }
}
