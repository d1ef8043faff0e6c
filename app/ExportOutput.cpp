// ExportOutput: one export target (WAV, Ogg Vorbis or MP3) written under a temporary name and put
// in place only when whole.
#include "ExportOutput.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "Helpers.h"

// ---------------------------------------------------------------------------------------------
// Encoder settings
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

// ---------------------------------------------------------------------------------------------
// Ogg Vorbis
// ---------------------------------------------------------------------------------------------

const char* ExportFailingCallForTests = nullptr;

// An encoder call's result as the export takes it: the result, or -1 for the call a test names.
static int Checked(const char* call, int result) {
  const char* failing = ExportFailingCallForTests;
  return failing && strcmp(failing, call) == 0 ? -1 : result;
}

static bool WritePage(FILE* file, const ogg_page& page, OggEncoder* encoder) {
  if (fwrite(page.header, 1, (size_t)page.header_len, file) != (size_t)page.header_len ||
      fwrite(page.body, 1, (size_t)page.body_len, file) != (size_t)page.body_len) {
    return false;
  }
  encoder->pageBytes += (uint64_t)page.header_len + (uint64_t)page.body_len;
  return true;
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
        if (!WritePage(file, page, encoder)) encoder->writeFailed = true;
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
      mp3Bytes(0),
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
  mp3Bytes = 0;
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
      if (!WritePage(file, page, &ogg)) FileCallFailed("fwrite");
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
    if (channels == 2) return wav.WriteStereo(left, right, n) || FileCallFailed("write");
    if ((size_t)n * channels > interleaved.size()) return false;
    double* out = interleaved.data();
    for (int32_t j = 0; j < n; ++j) {
      out[j * channels] = left[j];
      if (channels > 1) out[j * channels + 1] = right[j];
      for (int32_t c = 2; c < channels; ++c) out[j * channels + c] = 0;
    }
    return wav.WriteSamples(out, n * channels) || FileCallFailed("write");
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

// Starts the disk writes of what the blocks so far produced, every megabyte, so that the sync
// before the rename waits only for the last of them rather than the whole file. The position is
// counted rather than asked of the file, which would cost a system call for every block.
void ExportOutput::StartWriteBack() {
  if (tempFd < 0) return;
  const uint64_t end = format == kExportWav ? wav.WrittenLength() : format == kExportOgg ? ogg.pageBytes : mp3Bytes;
  if (end - writeBackFrom < kWriteBackBytes) return;
  // The stream's buffer first; an error shows at the next write or at the close.
  if (format != kExportWav && (!file || fflush(file) != 0)) return;
  sync_file_range(tempFd, (off64_t)writeBackFrom, (off64_t)(end - writeBackFrom), SYNC_FILE_RANGE_WRITE);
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
  mp3Bytes += (uint64_t)bytes;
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
