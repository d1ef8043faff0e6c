// Export render: the project's chain run offline, block by block, into a WAV, Ogg Vorbis or MP3 file.
#include "Export.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "APIwin.h"
#include "App.h"
#include "Chain.h"
#include "Controls.h"
#include "Helpers.h"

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

const char* ExportFailingCallForTests = nullptr;

// An encoder call's result as the export takes it: the result, or -1 for the call a test names.
static int Checked(const char* call, int result) {
  const char* failing = ExportFailingCallForTests;
  return failing && strcmp(failing, call) == 0 ? -1 : result;
}

static bool WritePage(FILE* file, const ogg_page& page) {
  return fwrite(page.header, 1, (size_t)page.header_len, file) == (size_t)page.header_len &&
         fwrite(page.body, 1, (size_t)page.body_len, file) == (size_t)page.body_len;
}

int EncodeOggBlock(FILE* file, OggEncoder* encoder, int32_t frames) {
  // Keeps the first error; false when the call failed.
  auto succeeded = [encoder](const char* call, int result) {
    result = Checked(call, result);
    if (result >= 0) return true;
    if (!encoder->failedCall) {
      encoder->failedCall = call;
      encoder->failedResult = result;
    }
    return false;
  };
  if (encoder->failedCall) return encoder->failedResult;
  if (!succeeded("vorbis_analysis_wrote", vorbis_analysis_wrote(&encoder->dsp, frames))) return encoder->failedResult;
  int result;
  while ((result = vorbis_analysis_blockout(&encoder->dsp, &encoder->block)) == 1) {
    if (!succeeded("vorbis_analysis", vorbis_analysis(&encoder->block, nullptr)) ||
        !succeeded("vorbis_bitrate_addblock", vorbis_bitrate_addblock(&encoder->block))) {
      return encoder->failedResult;
    }
    ogg_packet packet;
    int flushed;
    while ((flushed = vorbis_bitrate_flushpacket(&encoder->dsp, &packet)) == 1) {
      if (!succeeded("ogg_stream_packetin", ogg_stream_packetin(&encoder->stream, &packet))) {
        return encoder->failedResult;
      }
      ogg_page page;
      while (!encoder->endOfStream && ogg_stream_pageout(&encoder->stream, &page)) {
        if (!WritePage(file, page)) encoder->writeFailed = true;
        if (ogg_page_eos(&page)) encoder->endOfStream = true;
      }
    }
    if (!succeeded("vorbis_bitrate_flushpacket", flushed)) return encoder->failedResult;
  }
  if (!succeeded("vorbis_analysis_blockout", result)) return encoder->failedResult;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Files: the temporary file beside the target, its rename, the folder sync
// ---------------------------------------------------------------------------------------------

// The folder part of a path ("." for a bare name, "/" for a file in the root).
static std::string FolderOf(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, (size_t)(slash - path));
}

static const char kTempInfix[] = ".export-";
static const size_t kTempSuffixLength = 6;

// Deletes the temporary files of earlier exports to `name` in the folder that no running export
// holds: those of an export that was killed. Only regular files, and only the one opened and locked.
static void RemoveStaleTempFiles(const std::string& folder, const char* name) {
  const std::string prefix = std::string(".") + name + kTempInfix;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    if (strlen(entry->d_name) != prefix.size() + kTempSuffixLength) continue;
    const std::string stale = folder + "/" + entry->d_name;
    const int fd = open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(stale.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
      unlink(stale.c_str());
    }
    close(fd);
  }
  closedir(dir);
}

// ---------------------------------------------------------------------------------------------
// ExportOutput
// ---------------------------------------------------------------------------------------------

ExportOutput::ExportOutput()
    : format(kExportWav),
      channels(2),
      rate(48000),
      file(nullptr),
      tempFd(-1),
      writeBackFrom(0),
      failed(false),
      encoderFailed(false),
      lame(nullptr),
      mp3InfoWritten(false) {
  path[0] = finalPath[0] = writePath[0] = 0;
  memset(&ogg, 0, sizeof(ogg));
}

ExportOutput::~ExportOutput() {
  Close();
  ReleaseTempFile();
}

bool ExportOutput::EncoderCallFailed(const char* call, int result) {
  if (!failed) fprintf(stderr, "Sonorel: export: %s returned %d\n", call, result);
  failed = encoderFailed = true;
  return false;
}

bool ExportOutput::FileCallFailed(const char* call) {
  if (!failed) fprintf(stderr, "Sonorel: export: %s of %s failed: %s\n", call, writePath, strerror(errno));
  failed = true;
  return false;
}

// A fresh name of the temporary pattern beside target: "." name ".export-" and six characters.
// False when it would not fit `size`.
static bool TempNameBeside(const char* target, char* out, size_t size) {
  static std::atomic<uint64_t> counter{0};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const char* slash = strrchr(target, '/');
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t seed = ((uint64_t)getpid() << 32) ^ (uint64_t)now.tv_nsec ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  char suffix[kTempSuffixLength + 1];
  for (size_t i = 0; i < kTempSuffixLength; ++i, seed /= 62) suffix[i] = kLetters[seed % 62];
  suffix[kTempSuffixLength] = 0;
  const int length = snprintf(out, size, "%s/.%s%s%s", FolderOf(target).c_str(), slash ? slash + 1 : target,
                              kTempInfix, suffix);
  return length > 0 && (size_t)length < size;
}

// The temporary file in the target's folder, so the rename stays on one file system. It takes the
// old file's permissions, or the usual ones of a new file.
bool ExportOutput::CreateTempFile() {
  const char* slash = strrchr(finalPath, '/');
  RemoveStaleTempFiles(FolderOf(finalPath), slash ? slash + 1 : finalPath);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    if (!TempNameBeside(finalPath, writePath, sizeof(writePath))) break;
    fd = open(writePath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    FileCallFailed("open");
    writePath[0] = 0;
    return false;
  }
  tempFd = fd;
  // Held until the file is renamed or deleted: the next export's clean-up leaves a locked file alone.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    FileCallFailed("flock");
    ReleaseTempFile();
    return false;
  }
  struct stat old;
  if (stat(finalPath, &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) {
    fprintf(stderr, "Sonorel: export: fchmod of %s failed: %s\n", writePath, strerror(errno));
  }
  return true;
}

void ExportOutput::ReleaseTempFile() {
  if (tempFd < 0) return;
  // Deleted while still locked, so no clean-up of another export can take a file of the same name.
  if (writePath[0]) unlink(writePath);
  close(tempFd);
  tempFd = -1;
}

bool ExportOutput::Open(int32_t requestedFormat, const char* targetPath, int32_t wavBits, int32_t channelCount,
                        int32_t sampleRate) {
  Close();
  ReleaseTempFile();
  format = EffectiveExportFormat(requestedFormat);
  mp3InfoWritten = false;
  writeBackFrom = 0;
  channels = channelCount < 1 ? 1 : channelCount;
  rate = sampleRate;
  failed = encoderFailed = false;
  snprintf(path, sizeof(path), "%s", targetPath ? targetPath : "");
  finalPath[0] = writePath[0] = 0;
  if (!targetPath || !targetPath[0] || strlen(targetPath) >= sizeof(path)) return false;
  // A link is followed: the file it names is replaced, the link stays.
  snprintf(finalPath, sizeof(finalPath), "%s", path);
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved)) snprintf(finalPath, sizeof(finalPath), "%s", resolved);
  }
  if (stat(finalPath, &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) return false;
    snprintf(writePath, sizeof(writePath), "%s", finalPath);  // a device or a pipe: nothing to rename
  } else if (!CreateTempFile()) {
    return false;
  }
  bool opened;
  if (format == kExportWav) {
    opened = wav.Open(writePath, wavBits, channels, rate, false);
  } else {
    file = fopen(writePath, "wb");
    opened = file != nullptr;
  }
  if (!opened) ReleaseTempFile();
  return opened;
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
    for (ogg_packet* packet : {&header, &comment, &code}) {
      r = Checked("ogg_stream_packetin", ogg_stream_packetin(&ogg.stream, packet));
      if (r != 0) return EncoderSetUpFailed("vorbis", "ogg_stream_packetin", r, error, errorSize);
    }
    ogg_page page;
    while (ogg_stream_flush(&ogg.stream, &page)) {
      if (!WritePage(file, page)) FileCallFailed("fwrite");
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
  if (!EncodeBlock(left, right, n)) return false;
  StartWriteBack();
  return true;
}

bool ExportOutput::EncodeBlock(const double* left, const double* right, int32_t n) {
  if (failed) return false;
  if (n < 1) return true;
  if (format == kExportWav) {
    // Stereo, the usual case, goes from the two sides to the file's bytes in one pass.
    if (channels == 2) return wav.WriteStereo(left, right, n) || FileCallFailed("fwrite");
    if ((size_t)n * channels > interleaved.size()) return false;
    double* out = interleaved.data();
    for (int32_t j = 0; j < n; ++j) {
      out[j * channels] = left[j];
      if (channels > 1) out[j * channels + 1] = right[j];
      for (int32_t c = 2; c < channels; ++c) out[j * channels + c] = 0;
    }
    return wav.WriteSamples(out, n * channels) || FileCallFailed("fwrite");
  }
  if (format == kExportOgg) {
    if (!ogg.streamReady) return false;
    float** buffer = vorbis_analysis_buffer(&ogg.dsp, n);
    if (!buffer) return EncoderCallFailed("vorbis_analysis_buffer", -1);
    for (int32_t j = 0; j < n; ++j) buffer[0][j] = (float)left[j];
    if (channels > 1) {
      for (int32_t j = 0; j < n; ++j) buffer[1][j] = (float)right[j];
    }
    for (int32_t c = 2; c < channels; ++c) memset(buffer[c], 0, sizeof(float) * n);
    return EncodeOggPages(n);
  }
  if (!lame || (size_t)n > mp3Left.size()) return false;
  // LAME takes floats in the range of 16-bit samples.
  for (int32_t j = 0; j < n; ++j) {
    mp3Left[j] = (float)left[j] * 32767.0f;
    mp3Right[j] = (float)right[j] * 32767.0f;
  }
  const int bytes = Checked("lame_encode_buffer_float",
                            lame_encode_buffer_float(lame, mp3Left.data(), mp3Right.data(), n, mp3Buffer.data(),
                                                     (int)mp3Buffer.size()));
  return WriteMp3Bytes("lame_encode_buffer_float", bytes);
}

// Starts the disk writes of what the blocks so far produced, every few megabytes, so that the
// sync before the rename waits only for the last of them rather than the whole file.
void ExportOutput::StartWriteBack() {
  if (tempFd < 0) return;
  FILE* stream = format == kExportWav ? wav.file : file;
  if (!stream) return;
  const long end = ftell(stream);
  if (end < 0 || end - writeBackFrom < kWriteBackBytes) return;
  if (fflush(stream) != 0) return;  // the error shows at the next write or at the close
  sync_file_range(tempFd, writeBackFrom, end - writeBackFrom, SYNC_FILE_RANGE_WRITE);
  writeBackFrom = end;
}

bool ExportOutput::EncodeOggPages(int32_t frames) {
  EncodeOggBlock(file, &ogg, frames);
  if (ogg.failedCall) return EncoderCallFailed(ogg.failedCall, ogg.failedResult);
  if (ogg.writeFailed) return FileCallFailed("fwrite");
  return true;
}

// What an encoding call of LAME returned: the bytes to write, or an error.
bool ExportOutput::WriteMp3Bytes(const char* call, int bytes) {
  if (bytes < 0) return EncoderCallFailed(call, bytes);
  if (bytes > 0 && fwrite(mp3Buffer.data(), 1, (size_t)bytes, file) != (size_t)bytes) return FileCallFailed("fwrite");
  return true;
}

bool ExportOutput::Finish() {
  if (failed) return false;
  if (format == kExportWav) return wav.Close() || FileCallFailed("write of the WAV header");
  if (format == kExportOgg) return ogg.streamReady && EncodeOggPages(0);
  if (!lame) return false;
  const int bytes = Checked("lame_encode_flush", lame_encode_flush(lame, mp3Buffer.data(), (int)mp3Buffer.size()));
  if (!WriteMp3Bytes("lame_encode_flush", bytes)) return false;
  return WriteMp3InfoFrame() || FileCallFailed("write of the MP3 info frame");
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
  if (wav.IsOpen() && !wav.Close()) FileCallFailed("write of the WAV header");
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
  if (lame && !failed && !WriteMp3InfoFrame()) FileCallFailed("write of the MP3 info frame");
  if (lame) {
    lame_close(lame);
    lame = nullptr;
  }
  if (file) {
    if (fclose(file) != 0) FileCallFailed("fclose");
    file = nullptr;
  }
  interleaved.clear();
  mp3Left.clear();
  mp3Right.clear();
  mp3Buffer.clear();
  return !failed;
}

bool ExportOutput::Commit() {
  if (failed) return false;
  if (tempFd < 0) return true;  // written directly
  // The data first, then the name: after a crash the target is the old file or the whole new one.
  if (fsync(tempFd) != 0) return FileCallFailed("fsync");
  // The old file keeps a second name through the rename, so the rename does not wait while its
  // blocks are freed (most of a second for a long WAV); that name goes afterwards on a thread of
  // its own. Having the temporary pattern, it is deleted by the next export if we die before.
  char oldName[sizeof(finalPath)];
  struct stat old;
  if (lstat(finalPath, &old) != 0 || !S_ISREG(old.st_mode) || !TempNameBeside(finalPath, oldName, sizeof(oldName)) ||
      link(finalPath, oldName) != 0) {
    oldName[0] = 0;  // no second name: the rename frees the old file itself
  }
  if (rename(writePath, finalPath) == 0) {
    writePath[0] = 0;
    close(tempFd);
    tempFd = -1;
    if (!SyncFolderOf(finalPath)) {
      fprintf(stderr, "Sonorel: fsync of the folder of %s failed: %s\n", finalPath, strerror(errno));
      failed = true;
    }
  } else {
    FileCallFailed("rename");
  }
  if (oldName[0]) {
    std::string name = oldName;
    std::thread([name] { unlink(name.c_str()); }).detach();
  }
  return !failed;
}

void ExportOutput::Remove() { ReleaseTempFile(); }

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
  HWND page = ChildDialogPage == kPageExport ? ChildDialogWindow : nullptr;
  if (!page || !IsWindow(page)) return;
  if (notice & (kNoticeRunning | kNoticeIdle)) {
    const bool running = (notice & kNoticeRunning) != 0;
    SetDlgItemTextA(page, 12, running ? "Exporting..." : "Save File");
    EnableWindow(GetDlgItem(page, 12), running ? FALSE : TRUE);
    EnableWindow(GetDlgItem(page, 13), running ? TRUE : FALSE);
    if (running) SetDlgItemTextA(page, 6, "");
  }
  const intptr_t status = notice >> kNoticeStatusShift;
  if (status > kStatusNone && status <= kStatusFailed) SetDlgItemTextA(page, 6, kExportStatusText[status]);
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
    static const int kAbortLine[3] = {51, 147, 288};
    LogAudioError(Pa_AbortStream(Stream), "app/Export", kAbortLine[format], "APP::Render");
    LogAudioError(Pa_CloseStream(Stream), "app/Export", kAbortLine[format] + 1, "APP::Render");
    Stream = nullptr;
    StreamOpen = false;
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
  EncodePipeline* pipeline = new EncodePipeline(output, blockFrames);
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
