// Export render: the project's chain run offline, block by block, into a WAV, Ogg Vorbis or MP3 file.
#include "Export.h"

#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "App.h"
#include "Chain.h"
#include "Controls.h"

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------

float OggQualityForKbps(int32_t kbps) {
  if (kbps < 96) return -0.1f;
  if (kbps < 128) return 0.3f;
  if (kbps < 192) return 0.65f;
  if (kbps < 256) return 0.88f;
  return 1.0f;
}

int32_t Mp3QualityForKbps(int32_t kbps) {
  if (kbps < 128) return 9;
  if (kbps < 192) return 7;
  if (kbps < 256) return 4;
  if (kbps < 320) return 1;
  return 0;
}

int32_t ExportBlockFrames(int32_t sampleRate) {
  const float frames = (float)sampleRate / 24.0f;
  return (int32_t)(frames >= 0 ? frames + 0.5f : frames - 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Ogg Vorbis
// ---------------------------------------------------------------------------------------------

static bool WritePage(FILE* file, const ogg_page& page) {
  return fwrite(page.header, 1, (size_t)page.header_len, file) == (size_t)page.header_len &&
         fwrite(page.body, 1, (size_t)page.body_len, file) == (size_t)page.body_len;
}

int EncodeOggBlock(FILE* file, OggEncoder* encoder, int32_t frames) {
  vorbis_analysis_wrote(&encoder->dsp, frames);
  int result;
  while ((result = vorbis_analysis_blockout(&encoder->dsp, &encoder->block)) == 1) {
    vorbis_analysis(&encoder->block, nullptr);
    vorbis_bitrate_addblock(&encoder->block);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&encoder->dsp, &packet)) {
      ogg_stream_packetin(&encoder->stream, &packet);
      ogg_page page;
      while (!encoder->endOfStream && ogg_stream_pageout(&encoder->stream, &page)) {
        if (!WritePage(file, page)) encoder->writeFailed = true;
        if (ogg_page_eos(&page)) encoder->endOfStream = true;
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// ExportOutput
// ---------------------------------------------------------------------------------------------

ExportOutput::ExportOutput()
    : format(kExportWav), channels(2), rate(48000), file(nullptr), failed(false), lame(nullptr), mp3InfoWritten(false) {
  path[0] = 0;
  memset(&ogg, 0, sizeof(ogg));
}

ExportOutput::~ExportOutput() { Close(); }

bool ExportOutput::Open(int32_t requestedFormat, const char* targetPath, int32_t wavBits, int32_t channelCount,
                        int32_t sampleRate) {
  format = EffectiveExportFormat(requestedFormat);
  mp3InfoWritten = false;
  channels = channelCount < 1 ? 1 : channelCount;
  rate = sampleRate;
  failed = false;
  snprintf(path, sizeof(path), "%s", targetPath ? targetPath : "");
  if (!targetPath || !targetPath[0] || strlen(targetPath) >= sizeof(path)) return false;
  // Truncated, never appended: a leftover file must not end up in front of the new samples.
  if (format == kExportWav) return wav.Open(path, wavBits, channels, rate, false);
  file = fopen(path, "wb");
  return file != nullptr;
}

// The one way out of a failed encoder set-up: the user's warning gives the encoder and the result
// as it always did, the error output names the call that failed.
static bool EncoderSetUpFailed(const char* encoder, const char* failedCall, int result, char* error,
                               size_t errorSize) {
  fprintf(stderr, "Sonorel: export encoder set-up: %s returned %d\n", failedCall, result);
  snprintf(error, errorSize, "%s encode init  return %d", encoder, result);
  return false;
}

bool ExportOutput::SetUpEncoder(int32_t oggKbps, int32_t mp3Kbps, int32_t maxFrames, char* error, size_t errorSize) {
  if (maxFrames < 1) maxFrames = 1;
  if (format == kExportWav) {
    interleaved.assign((size_t)maxFrames * channels, 0.0);
    return true;
  }
  if (format == kExportOgg) {
    vorbis_info_init(&ogg.info);
    vorbis_comment_init(&ogg.comment);
    ogg.infoReady = true;
    int r = vorbis_encode_init_vbr(&ogg.info, channels, rate, OggQualityForKbps(oggKbps));
    if (r != 0) return EncoderSetUpFailed("vorbis", "vorbis_encode_init_vbr", r, error, errorSize);
    vorbis_comment_add_tag(&ogg.comment, "ENCODER", "Sonorel");
    r = vorbis_analysis_init(&ogg.dsp, &ogg.info);
    if (r != 0) return EncoderSetUpFailed("vorbis", "vorbis_analysis_init", r, error, errorSize);
    vorbis_block_init(&ogg.dsp, &ogg.block);
    ogg.analysisReady = true;
    // The serial only tells streams of one file apart; the generator is deliberately left unseeded.
    if (ogg_stream_init(&ogg.stream, rand()) != 0) {
      return EncoderSetUpFailed("vorbis", "ogg_stream_init", -1, error, errorSize);
    }
    ogg.streamReady = true;
    ogg_packet header, comment, code;
    r = vorbis_analysis_headerout(&ogg.dsp, &ogg.comment, &header, &comment, &code);
    if (r != 0) return EncoderSetUpFailed("vorbis", "vorbis_analysis_headerout", r, error, errorSize);
    ogg_stream_packetin(&ogg.stream, &header);
    ogg_stream_packetin(&ogg.stream, &comment);
    ogg_stream_packetin(&ogg.stream, &code);
    ogg_page page;
    while (ogg_stream_flush(&ogg.stream, &page)) {
      if (!WritePage(file, page)) failed = true;
    }
    return true;
  }
  lame = lame_init();
  if (!lame) return EncoderSetUpFailed("lame", "lame_init", -1, error, errorSize);
  // Each step runs only after the one before it succeeded.
  int r = 0;
  const char* failedCall = nullptr;
  if ((r = lame_set_in_samplerate(lame, rate)) != 0) {
    failedCall = "lame_set_in_samplerate";
  } else if ((r = lame_set_mode(lame, JOINT_STEREO)) != 0) {
    failedCall = "lame_set_mode";
  } else if ((r = lame_set_num_channels(lame, channels)) != 0) {
    failedCall = "lame_set_num_channels";
  } else if ((r = lame_set_VBR(lame, vbr_default)) != 0) {
    failedCall = "lame_set_VBR";
  } else if ((r = lame_set_VBR_q(lame, Mp3QualityForKbps(mp3Kbps))) != 0) {
    failedCall = "lame_set_VBR_q";
  } else if ((r = lame_init_params(lame)) != 0) {
    failedCall = "lame_init_params";
  }
  if (failedCall) return EncoderSetUpFailed("lame", failedCall, r, error, errorSize);
  mp3Left.assign((size_t)maxFrames, 0.0f);
  mp3Right.assign((size_t)maxFrames, 0.0f);
  // The encoder's worst case for one buffer, and at least what the final flush needs.
  mp3Buffer.assign((size_t)(maxFrames * 1.25 + 7200), 0);
  return true;
}

bool ExportOutput::WriteBlock(const double* left, const double* right, int32_t n) {
  if (failed) return false;
  if (n < 1) return true;
  if (format == kExportWav) {
    // Stereo, the usual case, goes from the two sides to the file's bytes in one pass.
    if (channels == 2) {
      if (!wav.WriteStereo(left, right, n)) failed = true;
      return !failed;
    }
    if ((size_t)n * channels > interleaved.size()) return false;
    double* out = interleaved.data();
    for (int32_t j = 0; j < n; ++j) {
      out[j * channels] = left[j];
      if (channels > 1) out[j * channels + 1] = right[j];
      for (int32_t c = 2; c < channels; ++c) out[j * channels + c] = 0;
    }
    if (!wav.WriteSamples(out, n * channels)) failed = true;
  } else if (format == kExportOgg) {
    if (!ogg.streamReady) return false;
    float** buffer = vorbis_analysis_buffer(&ogg.dsp, n);
    for (int32_t j = 0; j < n; ++j) buffer[0][j] = (float)left[j];
    if (channels > 1) {
      for (int32_t j = 0; j < n; ++j) buffer[1][j] = (float)right[j];
    }
    for (int32_t c = 2; c < channels; ++c) memset(buffer[c], 0, sizeof(float) * n);
    EncodeOggBlock(file, &ogg, n);
    if (ogg.writeFailed) failed = true;
  } else {
    if (!lame || (size_t)n > mp3Left.size()) return false;
    // LAME takes floats in the range of 16-bit samples.
    for (int32_t j = 0; j < n; ++j) {
      mp3Left[j] = (float)left[j] * 32767.0f;
      mp3Right[j] = (float)right[j] * 32767.0f;
    }
    const int bytes = lame_encode_buffer_float(lame, mp3Left.data(), mp3Right.data(), n, mp3Buffer.data(),
                                               (int)mp3Buffer.size());
    if (bytes > 0 && fwrite(mp3Buffer.data(), 1, (size_t)bytes, file) != (size_t)bytes) failed = true;
  }
  return !failed;
}

bool ExportOutput::Finish() {
  if (failed) return false;
  if (format == kExportWav) {
    if (!wav.Close()) failed = true;
  } else if (format == kExportOgg) {
    if (!ogg.streamReady) return false;
    EncodeOggBlock(file, &ogg, 0);
    if (ogg.writeFailed) failed = true;
  } else {
    if (!lame) return false;
    const int bytes = lame_encode_flush(lame, mp3Buffer.data(), (int)mp3Buffer.size());
    if (bytes > 0 && fwrite(mp3Buffer.data(), 1, (size_t)bytes, file) != (size_t)bytes) failed = true;
    if (!failed && !WriteMp3InfoFrame()) failed = true;
  }
  return !failed;
}

// LAME opens the stream with an empty frame; its info frame (VBR, length, seek table, encoder
// delay and padding) replaces it once the frames are counted, or players guess the length.
bool ExportOutput::WriteMp3InfoFrame() {
  if (!lame || !file || mp3InfoWritten) return true;
  mp3InfoWritten = true;
  unsigned char frame[2880];  // the largest MPEG-1 Layer III frame
  const size_t size = lame_get_lametag_frame(lame, frame, sizeof(frame));
  if (size == 0 || size > sizeof(frame)) return true;
  // A target that cannot seek (a pipe the user chose) keeps the placeholder; its audio is whole.
  const long end = ftell(file);
  if (end < 0 || fseek(file, 0, SEEK_SET) != 0) return errno == ESPIPE;
  const bool written = fwrite(frame, 1, size, file) == size;
  return fseek(file, end, SEEK_SET) == 0 && written;
}

bool ExportOutput::Close() {
  bool ok = !failed;
  if (wav.IsOpen() && !wav.Close()) ok = false;
  if (ogg.streamReady) ogg_stream_clear(&ogg.stream);
  if (ogg.analysisReady) {
    vorbis_block_clear(&ogg.block);
    vorbis_dsp_clear(&ogg.dsp);
  }
  if (ogg.infoReady) {
    vorbis_comment_clear(&ogg.comment);
    vorbis_info_clear(&ogg.info);
  }
  memset(&ogg, 0, sizeof(ogg));
  // A stopped export has no flush, yet its frames so far get their info frame.
  if (lame && ok && !WriteMp3InfoFrame()) ok = false;
  if (lame) {
    lame_close(lame);
    lame = nullptr;
  }
  if (file) {
    if (fclose(file) != 0) ok = false;
    file = nullptr;
  }
  interleaved.clear();
  mp3Left.clear();
  mp3Right.clear();
  mp3Buffer.clear();
  failed = !ok;
  return ok;
}

void ExportOutput::Remove() {
  // Only a regular file of ours: the target may be a device or a link the user pointed at.
  struct stat info;
  if (path[0] && lstat(path, &info) == 0 && S_ISREG(info.st_mode)) unlink(path);
}

// ---------------------------------------------------------------------------------------------
// The render
// ---------------------------------------------------------------------------------------------

// Parks one thread until another makes its condition true. The waker takes the lock only when
// the other side is parked, so the hand-over costs no system call while both threads are busy.
class Parking {
 public:
  template <typename Ready>
  void Wait(Ready ready) {
    std::unique_lock<std::mutex> lock(mutex);
    parked.store(true);  // sequentially consistent with the waker's count update and its check
    wakeup.wait(lock, ready);
    parked.store(false, std::memory_order_relaxed);
  }
  void Wake() {
    if (!parked.load()) return;
    std::lock_guard<std::mutex> lock(mutex);
    wakeup.notify_one();
  }

 private:
  std::mutex mutex;
  std::condition_variable wakeup;
  std::atomic<bool> parked{false};
};

// Encodes rendered blocks in order on a thread of its own while the chain renders the next ones,
// so an export costs about the larger of the two instead of their sum. The blocks pass through a
// ring with one writer and one reader: the encoder takes every block that is ready without a lock
// and parks only when the ring is empty, until a batch of blocks is ready; the render parks only
// when the ring is full and resumes when half of it is free. So the side that waits is woken
// once per many blocks, and an encoder slower than the render never waits at all. Only the encoder
// and the file are touched there; every plug-in call stays on the render thread.
class EncodePipeline {
 public:
  EncodePipeline(ExportOutput* target, int32_t blockFrames) : output(target) {
    for (Block& block : blocks) {
      block.left.assign((size_t)blockFrames, 0.0);
      block.right.assign((size_t)blockFrames, 0.0);
      block.frames = 0;
    }
    worker = std::thread(&EncodePipeline::Run, this);
  }
  ~EncodePipeline() { Drain(); }

  // The buffers for the next block; waits while every buffer is still queued for the encoder.
  void NextBuffers(double** left, double** right) {
    const uint64_t next = submitted.load(std::memory_order_relaxed);
    if (next - encoded.load(std::memory_order_acquire) >= kDepth) {
      renderParking.Wait([&] { return next - encoded.load() <= kDepth - kResume; });
    }
    Block& block = blocks[next % kDepth];
    *left = block.left.data();
    *right = block.right.data();
  }

  // Queues the block filled through NextBuffers; false once a write has failed.
  bool Submit(int32_t frames) {
    if (failed.load(std::memory_order_relaxed)) return false;
    const uint64_t next = submitted.load(std::memory_order_relaxed);
    blocks[next % kDepth].frames = frames;
    submitted.store(next + 1);
    // A parked encoder has taken everything before `encoded`; it is woken for a batch of blocks.
    if (next + 1 - encoded.load() >= kWakeBatch) encoderParking.Wake();
    return true;
  }

  // Writes what is queued and ends the thread; false when any write failed.
  bool Drain() {
    stopping.store(true);
    encoderParking.Wake();
    if (worker.joinable()) worker.join();
    return !failed.load();
  }

 private:
  enum { kDepth = 32, kResume = kDepth / 2, kWakeBatch = 8 };
  struct Block {
    std::vector<double> left, right;
    int32_t frames;
  };

  void Run() {
    uint64_t next = 0;
    for (;;) {
      uint64_t ready = submitted.load(std::memory_order_acquire);
      if (ready == next) {
        // Nothing queued: a stop that comes after the last submit finds the ring empty.
        if (stopping.load()) {
          if (submitted.load() == next) return;
          continue;
        }
        encoderParking.Wait([&] { return submitted.load() - next >= kWakeBatch || stopping.load(); });
        continue;
      }
      for (; next < ready; ++next) {
        Block& block = blocks[next % kDepth];
        // After a failed write nothing more is written; the ring still drains so the render ends.
        if (!failed.load(std::memory_order_relaxed) &&
            !output->WriteBlock(block.left.data(), block.right.data(), block.frames)) {
          failed.store(true);
        }
        encoded.store(next + 1);
        if (ready - (next + 1) <= kDepth - kResume) renderParking.Wake();
      }
    }
  }

  ExportOutput* output;
  Block blocks[kDepth];
  std::atomic<uint64_t> submitted{0};  // blocks queued by the render
  std::atomic<uint64_t> encoded{0};    // blocks the encoder is done with
  std::atomic<bool> stopping{false};
  std::atomic<bool> failed{false};
  Parking renderParking, encoderParking;
  std::thread worker;
};

static const char kWriteWarning[] = "Cannot write the export file!\nCheck the free disk space or choose another location.";

// The Export page's controls: button 12 "Save File", button 13 "Stop Export", status line 6.
static void SetExportPage(bool running, const char* status) {
  HWND page = ChildDialogWindow;
  if (!page) return;
  SetDlgItemTextA(page, 12, running ? "Exporting..." : "Save File");
  EnableWindow(GetDlgItem(page, 12), running ? FALSE : TRUE);
  EnableWindow(GetDlgItem(page, 13), running ? TRUE : FALSE);
  if (status) SetDlgItemTextA(page, 6, status);
}

static void RedrawTransportLane(APP* app) {
  if (!app->Lanes[0].used || !app->Lanes[0].control) return;
  BaseCtl* lane0 = static_cast<BaseCtl*>(app->Lanes[0].control);
  lane0->playLit = false;
  RECT area = {lane0->rect.left, lane0->rect.top, lane0->rect.right, lane0->rect.bottom};
  app->RedrawRect(&area, MaxTracks);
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

// The render's own chain buffers, sized for its block.
struct ExportChain {
  std::vector<double> storageA, storageB;
  std::vector<float> floatIn, floatOut;
  ChainBuffers buffers;

  explicit ExportChain(int32_t blockFrames) {
    const size_t size = (size_t)kMaxModuleChannels * blockFrames;
    storageA.assign(size, 0.0);
    storageB.assign(size, 0.0);
    floatIn.assign(size, 0.0f);
    floatOut.assign(size, 0.0f);
    for (int32_t c = 0; c < kMaxModuleChannels; ++c) {
      buffers.setA[c] = &storageA[(size_t)c * blockFrames];
      buffers.setB[c] = &storageB[(size_t)c * blockFrames];
      buffers.floatIn[c] = &floatIn[(size_t)c * blockFrames];
      buffers.floatOut[c] = &floatOut[(size_t)c * blockFrames];
    }
    buffers.capacity = blockFrames;
  }
};

// The chain as in live playback; track removal waits while it runs, as it does for the audio callback.
static double** RunExportChain(APP* app, ExportChain& chain, int32_t n) {
  app->ChainBusy.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  double** result = RunTrackChain(app, chain.buffers, n);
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
  SetExportPage(true, "");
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
      SetExportPage(false, nullptr);
      return;
    }
  }

  ExportOutput* output = new ExportOutput();
  if (!output->Open(format, ExportPath, WavBits, ChannelCount, SampleRate)) {
    delete output;
    ShowWarning("Cannot open file for export\nChoose another file");
    SetExportPage(false, nullptr);
    return;
  }
  PostStatus("audio exporting - wait...", false);

  if (StreamOpen) {
    static const int kAbortLine[3] = {51, 147, 288};
    LogAudioError(Pa_AbortStream(Stream), "app/Export", kAbortLine[format], "APP::Render");
    LogAudioError(Pa_CloseStream(Stream), "app/Export", kAbortLine[format] + 1, "APP::Render");
    Stream = nullptr;
    StreamOpen = false;
  }
  ApplyPendingTrackRequests(this);

  SetExporting(this, true);
  RedrawTransportLane(this);

  const int32_t blockFrames = ExportBlockFrames(SampleRate) > 0 ? ExportBlockFrames(SampleRate) : 1;
  char error[160];
  if (!output->SetUpEncoder(OggKbps, Mp3Kbps, blockFrames, error, sizeof(error))) {
    output->Close();
    output->Remove();
    delete output;
    ShowWarning(error);
    SetExportPage(false, nullptr);
    SetExporting(this, false);
    return;
  }

  ExportChain chain(blockFrames);
  EncodePipeline* pipeline = new EncodePipeline(output, blockFrames);
  PlayPosition = 0;
  RestartTracks();  // the render processes resumed instances only, each from a fresh start
  float gain = 0;
  bool stopped = false;
  bool writeFailed = false;

  while (PlayPosition < ProjectLength) {
    if (!IsExporting(this)) {
      stopped = true;
      break;
    }
    const double left_frames = ProjectLength - PlayPosition;
    const int32_t n = (int32_t)(left_frames < blockFrames ? left_frames : blockFrames);
    if (n < 1) break;

    ApplyAutomation(true);
    float target = TargetGain;
    if (!isfinite(target)) target = 0;
    if (!isfinite(gain)) gain = 0;
    const float step = (target - gain) / (float)n;

    double** result = RunExportChain(this, chain, n);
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
  // A file cut short by a write error is no export; it is removed rather than left looking whole.
  if (writeFailed) output->Remove();
  delete output;

  SetExporting(this, false);
  RedrawTransportLane(this);
  if (writeFailed) {
    ShowWarning(kWriteWarning);
    PostStatus("audio export failed", false);
    SetExportPage(false, "Audio export has failed");
  } else if (stopped) {
    SetExportPage(false, "Audio export has been stopped");
  } else {
    PostStatus("audio export completed", false);
    SetExportPage(false, "Audio export completed");
  }
}
