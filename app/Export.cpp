// Export render: the project's chain run offline, block by block, into a WAV, Ogg Vorbis or MP3 file.
#include "Export.h"

#include <float.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "App.h"
#include "Chain.h"
#include "Controls.h"
#include "EncodePipeline.h"
#include "Helpers.h"

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

int32_t ExportBlockFrames(int32_t sampleRate) {
  const float frames = (float)sampleRate / 24.0f;
  return (int32_t)(frames >= 0 ? frames + 0.5f : frames - 0.5f);
}

// ---------------------------------------------------------------------------------------------
// The render
// ---------------------------------------------------------------------------------------------

static const char kWriteWarning[] = "Cannot write the export file!\nCheck the free disk space or choose another location.";
static const char kEncodeWarning[] = "The audio encoder failed!\nThe export file was not written.";

// What the render shows, as bits of one notice: the Export page's buttons and status line, the
// play light. The GUI thread shows it after every window call the render made before, and looks
// the page up then: a page that took the Export page's place keeps its controls.
enum ExportNotice {
  kNoticeRunning = 1,        // "Exporting..." disabled, "Stop Export" enabled, status line emptied
  kNoticeIdle = 2,           // "Save File" enabled, "Stop Export" disabled
  kNoticeTransport = 4,      // lane 0 repainted with Play released
  kNoticeEnvelopesSent = 8,  // the render drove the parameters: the window timer sends its values again
  kNoticeStatusShift = 8,    // the status line text's index sits above the bits
};
enum ExportStatus { kStatusNone = 0, kStatusCompleted, kStatusStopped, kStatusFailed };
static const char* const kExportStatusText[] = {nullptr, "Audio export completed", "Audio export has been stopped",
                                                "Audio export has failed"};

static void ShowExportNotice(void* argument) {
  const intptr_t notice = (intptr_t)argument;
  APP* app = App;
  if (!app) return;
  if ((notice & kNoticeTransport) && app->Lanes[0].used && app->Lanes[0].control) {
    BaseCtl* lane0 = static_cast<BaseCtl*>(app->Lanes[0].control);
    lane0->playLit = false;
    RECT area = {lane0->rect.left, lane0->rect.top, lane0->rect.right, lane0->rect.bottom};
    app->RedrawRect(&area, MaxTracks);
  }
  if (notice & kNoticeEnvelopesSent) {
    for (int32_t k = 3; k < app->LaneCount; ++k) app->Lanes[k].lastValue = -1.0f;
  }
  if (notice & (kNoticeRunning | kNoticeIdle)) ShowExportRunning((notice & kNoticeRunning) != 0);
  const intptr_t status = notice >> kNoticeStatusShift;
  if (status > kStatusNone && status <= kStatusFailed) ShowExportStatus(kExportStatusText[status]);
}

static void PostExportNotice(intptr_t bits, ExportStatus status = kStatusNone) {
  WinGuiPostCall(ShowExportNotice, (void*)(bits | ((intptr_t)status << kNoticeStatusShift)));
}

// The GUI thread clears Exporting to stop the render; the flag is read and written whole.
static bool IsExporting(APP* app) { return __atomic_load_n(&app->Exporting, __ATOMIC_ACQUIRE); }
static void SetExporting(APP* app, bool value) { __atomic_store_n(&app->Exporting, value, __ATOMIC_RELEASE); }

// A mute or solo request the stream did not carry out before it closed is carried out now,
// so the tracks are rendered as the user set them.
static void ApplyPendingTrackRequests(APP* app) {
  const int32_t mute = app->PendingMute;
  if (mute >= 0 && mute < 2 * MaxTracks) {
    app->RequestMute(mute % MaxTracks, mute >= MaxTracks);
  }
  const int32_t solo = app->PendingSolo;
  if (solo >= 0 && solo < 2 * MaxTracks) {
    app->RequestSolo(solo % MaxTracks, solo >= MaxTracks);
  }
}

// The chain as in live playback, under the callback's protocol: the block starts only while no
// ChainHold is open, and a hold taken meanwhile (WaitForChainExit) or a track's removal waits for
// it to end, so a request made inside a hold never meets an export process call. Unlike the
// callback, the worker may wait: it waits at the block boundary until the holds are released.
static double** RunExportChain(APP* app, ExportChain& chain, int32_t n, double position) {
  for (;;) {
    app->ChainBusy.store(true);
    // Pairs with the hold's count and fence: either the hold sees this block busy, or this sees the hold.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (app->ChainHolds.load() == 0) break;
    // Counted as a pass, so a hold waiting for this worker to leave goes on.
    app->ChainPasses.fetch_add(1);
    app->ChainBusy.store(false);
    while (app->ChainHolds.load() > 0) Sleep(1);
  }
  double** result = RunTrackChain(app, chain.buffers, n, position, true);
  app->ChainPasses.fetch_add(1);
  app->ChainBusy.store(false);
  return result;
}

// The render's output step for a block whose gain holds still: out = in * gain, a NaN or
// infinity (a misbehaving plug-in) becomes silence, and the peak of each side. Two samples at a
// time with SSE2, in two peaks per side otherwise, so no single long dependency chain runs
// through the block; max is exact in any order, so the results equal the plain loop's.
static void ScaleBySteadyGain(const double* inLeft, const double* inRight, double gain, int32_t n, double* outLeft,
                              double* outRight, double* peakLeft, double* peakRight) {
  int32_t j = 0;
  double peakL = 0, peakR = 0;
#if defined(__SSE2__)
  const __m128d g = _mm_set1_pd(gain);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m128d largest = _mm_set1_pd(DBL_MAX);
  __m128d pl = _mm_setzero_pd(), pr = _mm_setzero_pd();
  for (; j + 1 < n; j += 2) {
    __m128d l = _mm_mul_pd(_mm_loadu_pd(inLeft + j), g);
    __m128d r = _mm_mul_pd(_mm_loadu_pd(inRight + j), g);
    l = _mm_and_pd(l, _mm_cmple_pd(_mm_and_pd(l, magnitude), largest));
    r = _mm_and_pd(r, _mm_cmple_pd(_mm_and_pd(r, magnitude), largest));
    _mm_storeu_pd(outLeft + j, l);
    _mm_storeu_pd(outRight + j, r);
    pl = _mm_max_pd(_mm_and_pd(l, magnitude), pl);
    pr = _mm_max_pd(_mm_and_pd(r, magnitude), pr);
  }
  double lanes[2];
  _mm_storeu_pd(lanes, pl);
  peakL = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
  _mm_storeu_pd(lanes, pr);
  peakR = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
#else
  double peakLOdd = 0, peakROdd = 0;
  for (; j + 1 < n; j += 2) {
    double l0 = inLeft[j] * gain, l1 = inLeft[j + 1] * gain;
    double r0 = inRight[j] * gain, r1 = inRight[j + 1] * gain;
    l0 = isfinite(l0) ? l0 : 0.0;
    l1 = isfinite(l1) ? l1 : 0.0;
    r0 = isfinite(r0) ? r0 : 0.0;
    r1 = isfinite(r1) ? r1 : 0.0;
    outLeft[j] = l0;
    outLeft[j + 1] = l1;
    outRight[j] = r0;
    outRight[j + 1] = r1;
    peakL = fabs(l0) > peakL ? fabs(l0) : peakL;
    peakLOdd = fabs(l1) > peakLOdd ? fabs(l1) : peakLOdd;
    peakR = fabs(r0) > peakR ? fabs(r0) : peakR;
    peakROdd = fabs(r1) > peakROdd ? fabs(r1) : peakROdd;
  }
  peakL = peakLOdd > peakL ? peakLOdd : peakL;
  peakR = peakROdd > peakR ? peakROdd : peakR;
#endif
  for (; j < n; ++j) {
    double l = inLeft[j] * gain, r = inRight[j] * gain;
    l = isfinite(l) ? l : 0.0;
    r = isfinite(r) ? r : 0.0;
    outLeft[j] = l;
    outRight[j] = r;
    peakL = fabs(l) > peakL ? fabs(l) : peakL;
    peakR = fabs(r) > peakR ? fabs(r) : peakR;
  }
  *peakLeft = peakL;
  *peakRight = peakR;
}

void APP::Render() {
  PostExportNotice(kNoticeRunning);
  const ExportFormatCode format = EffectiveExportFormat(ExportFormat);

  // Refused before anything is written: a depth the writer does not take, or a WAV whose
  // length would pass the 32-bit RIFF size fields.
  if (format == kExportWav) {
    char text[160];
    text[0] = 0;
    if (WavExportFile::BytesPerSample(WavBits) == 0) {
      snprintf(text, sizeof(text), "Cannot export WAV with %d bits!\nChoose 24, 32 or 64 bits.", WavBits);
    } else if (!WavExportFile::FitsRiff(WavBits, ChannelCount, ProjectLength)) {
      snprintf(text, sizeof(text), "The project is too long for a WAV file!\nChoose fewer bits or another format.");
    }
    if (text[0]) {
      ShowWarning(text);
      PostExportNotice(kNoticeIdle);
      return;
    }
  }

  ExportOutput* output = new ExportOutput();
  if (!output->Open(format, ExportPath, WavBits, ChannelCount, SampleRate)) {
    delete output;
    ShowWarning("Cannot open file for export\nChoose another file");
    PostExportNotice(kNoticeIdle);
    return;
  }
  PostStatus("audio exporting - wait...", false);

  if (StreamOpen) {
    FadeOutAndHold();  // so the stream stops in silence, as a device restart does
    static const int kAbortLine[3] = {51, 147, 288};
    const AudioLogPlace place = {"app/Export", kAbortLine[format], kAbortLine[format] + 1, "APP::Render"};
    CloseAudio(&place);
  }
  ApplyPendingTrackRequests(this);

  SetExporting(this, true);
  PostExportNotice(kNoticeTransport);

  const int32_t blockFrames = ExportBlockFrames(SampleRate) > 0 ? ExportBlockFrames(SampleRate) : 1;
  char error[160];
  if (!output->SetUpEncoder(OggKbps, Mp3Kbps, blockFrames, error, sizeof(error))) {
    output->Close();
    output->Remove();
    delete output;
    ShowWarning(error);
    SetExporting(this, false);
    PostExportNotice(kNoticeIdle | kNoticeTransport);
    return;
  }

  ExportChain chain(blockFrames);
  EncodePipeline* pipeline = new EncodePipeline(
      [output](const double* left, const double* right, int32_t n) { return output->WriteBlock(left, right, n); },
      blockFrames);
  PlayPosition = 0;
  RestartTracks();  // the render processes resumed instances only, each from a fresh start
  ExportAutomation automation(TargetGain.load());
  float gain = 0;
  bool stopped = false;
  bool writeFailed = false;

  while (PlayPosition < ProjectLength) {
    if (!IsExporting(this)) {
      stopped = true;
      break;
    }
    const double framesLeft = ProjectLength - PlayPosition;
    const int32_t n = (int32_t)(framesLeft < blockFrames ? framesLeft : blockFrames);
    if (n < 1) break;

    ApplyExportAutomation(automation, PlayPosition);
    float target = automation.targetGain;
    if (!isfinite(target)) target = 0;
    if (!isfinite(gain)) gain = 0;
    const float step = (target - gain) / (float)n;

    double** result = RunExportChain(this, chain, n, PlayPosition);
    PlayPosition = PlayPosition + n;

    double* left = nullptr;
    double* right = nullptr;
    pipeline->NextBuffers(&left, &right);
    const double* chainLeft = result[0];
    const double* chainRight = result[1];
    double peakLeft = 0, peakRight = 0;
    // Once a step no longer moves the gain (the ramp has arrived, its leftover step is below
    // half a unit of the gain), every step of the block gives that same gain: the block is then
    // scaled by a constant, without the serial float chain.
    const float first = gain + step;
    const float second = first + step;
    if (memcmp(&first, &second, sizeof(float)) == 0) {
      gain = first;
      ScaleBySteadyGain(chainLeft, chainRight, gain, n, left, right, &peakLeft, &peakRight);
    } else {
      for (int32_t j = 0; j < n; ++j) {
        gain += step;
        double l = chainLeft[j] * gain;
        double r = chainRight[j] * gain;
        // A misbehaving plug-in's NaN or infinity becomes silence, not a broken file.
        l = isfinite(l) ? l : 0.0;
        r = isfinite(r) ? r : 0.0;
        left[j] = l;
        right[j] = r;
        peakLeft = fabs(l) > peakLeft ? fabs(l) : peakLeft;
        peakRight = fabs(r) > peakRight ? fabs(r) : peakRight;
      }
    }
    // Rounding to float keeps the order, so the peak of the rounded samples is the rounded peak.
    PeakLeft = (float)peakLeft;
    PeakRight = (float)peakRight;

    if (!pipeline->Submit(n)) {
      writeFailed = true;
      break;
    }
  }
  if (!pipeline->Drain()) writeFailed = true;
  delete pipeline;

  if (!stopped && !writeFailed) {
    if (IsExporting(this)) {
      PostStatus("audio export finishing - wait...", false);
      if (!output->Finish()) writeFailed = true;
    } else {
      stopped = true;  // stopped after the last block: the end step was not done
    }
  }
  if (!output->Close()) writeFailed = true;
  // Only a whole export replaces the target; a stopped or failed one leaves it as it was.
  if (!stopped && !writeFailed && !output->Commit()) writeFailed = true;
  if (stopped || writeFailed) output->Remove();
  const bool encoderFailed = output->EncoderFailed();
  delete output;

  SetExporting(this, false);
  ExportStatus status = kStatusCompleted;
  if (writeFailed) {
    ShowWarning(encoderFailed ? kEncodeWarning : kWriteWarning);
    PostStatus("audio export failed", false);
    status = kStatusFailed;
  } else if (stopped) {
    status = kStatusStopped;
  } else {
    PostStatus("audio export completed", false);
  }
  PostExportNotice(kNoticeIdle | kNoticeTransport | kNoticeEnvelopesSent, status);
}
