// ExportOutput: one export target of the offline render, the WAV writer or an Ogg Vorbis or MP3
// encoder, written beside the target and put in place when whole.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <vector>

#include "App.h"  // ExportFormatCode
#include "WavWriter.h"

// VBR quality of the encoders for the kbps settings of the Export page.
float OggQualityForKbps(int32_t kbps);
int32_t Mp3QualityForKbps(int32_t kbps);

// The Vorbis encoder and its Ogg framing.
struct OggEncoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  bool infoReady;      // info and comment initialised
  bool analysisReady;  // dsp and block initialised
  bool streamReady;    // stream initialised
  bool endOfStream;    // the last page has been written
  bool writeFailed;    // a page did not reach the file
  uint64_t pageBytes;  // bytes of the pages handed to the file
  const char* failedCall;  // the first libvorbis or libogg call that returned an error, or null
  int failedResult;
};

// Hands `frames` samples already written into the analysis buffer to the encoder (0 ends the
// stream) and writes each finished page to the file. Returns the last vorbis_analysis_blockout
// result; after an encoder error, that error (failedCall names the call) and nothing more is done.
int EncodeOggBlock(FILE* file, OggEncoder* encoder, int32_t frames);

// Tests name an encoder call here (for example "lame_encode_flush") to have each of its results
// taken as an error; null in the program.
extern const char* ExportFailingCallForTests;


// One export target of any format. Open, SetUpEncoder, WriteBlock per block, Finish at the end
// of the project (not after a stop), then Close, then Commit to put the file in place or Remove.
// The file is written under a temporary name beside the target ("." name ".export-" and six
// characters) and renamed onto it only by Commit, so until then the old file stays as it was; the
// temporary file is locked while its export runs, and the next export to the same name deletes
// the unlocked ones an export killed on its way left behind. A target that exists and is not a
// regular file (a device, a pipe) is written directly.
class ExportOutput {
 public:
  ExportOutput();
  ~ExportOutput();
  ExportOutput(const ExportOutput&) = delete;
  ExportOutput& operator=(const ExportOutput&) = delete;

  // Creates the temporary file. Any format other than WAV and Ogg Vorbis is MP3, as on the Export page.
  bool Open(int32_t requestedFormat, const char* targetPath, int32_t wavBits, int32_t channelCount,
            int32_t sampleRate);
  // Encoder set-up for blocks of at most maxFrames; on failure `error` holds the warning text and
  // the error output names the call that failed.
  bool SetUpEncoder(int32_t oggKbps, int32_t mp3Kbps, int32_t maxFrames, char* error, size_t errorSize);
  // Encodes and writes n frames of the two channels; false when the file could not be written.
  bool WriteBlock(const double* left, const double* right, int32_t n);
  // End of the project: WAV header, Ogg end-of-stream page, MP3 flush and info frame. False on a
  // write error.
  bool Finish();
  // Releases the encoder and closes the file (a WAV gets its header for what was written, an MP3
  // its info frame for the frames written). False when the close failed or an earlier write failed.
  bool Close();
  // After a successful Close: syncs the file, renames it onto the target and syncs the folder.
  // False (the failed call on stderr) when any of them fails.
  bool Commit();
  // Deletes the temporary file of a stopped or failed export; the target is left as it was.
  void Remove();
  // Whether the failure came from an encoder call rather than from the file.
  bool EncoderFailed() const { return encoderFailed; }

  ExportFormatCode format;  // the format written: any other request is MP3
  int32_t channels;
  int32_t rate;
  char path[4096];       // the target the user chose
  char finalPath[4096];  // where the file goes: the target, or the file a link target names
  char writePath[4096];  // the file written: the temporary one, or the target written directly

 private:
  WavExportFile wav;
  FILE* file;
  int tempFd;  // holds the lock of the temporary file until it is renamed or deleted; -1 = none
  uint64_t writeBackFrom;  // the file's bytes before this offset are on their way to the disk
  static constexpr uint64_t kWriteBackBytes = 1u << 20;
  uint64_t mp3Bytes;  // MP3: bytes handed to the file
  bool failed;
  bool encoderFailed;
  std::vector<double> interleaved;  // WAV: 2 x block doubles
  OggEncoder ogg;
  lame_global_flags* lame;
  std::vector<float> mp3Left, mp3Right;
  std::vector<unsigned char> mp3Buffer;
  bool mp3InfoWritten;

  bool WriteMp3InfoFrame();
  bool EncodeBlock(const double* left, const double* right, int32_t n);
  void StartWriteBack();
  bool EncodeOggPages(int32_t frames);
  bool WriteMp3Bytes(const char* call, int bytes);
  bool CreateTempFile();
  bool EncoderCallFailed(const char* call, int result);
  bool FileCallFailed(const char* call);
  void ReleaseTempFile();
};
