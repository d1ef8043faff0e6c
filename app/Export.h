// Export targets of the offline render: the WAV writer, or an Ogg Vorbis or MP3 encoder writing a file.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <vector>

#include "App.h"  // ExportFormatCode
#include "WavWriter.h"
#include "WinGui.h"

// The child dialog opened last (the Export page while an export runs); null when none is open.
extern HWND ChildDialogWindow;

// VBR quality of the encoders for the kbps settings of the Export page.
float OggQualityForKbps(int32_t kbps);
int32_t Mp3QualityForKbps(int32_t kbps);

// Frames the render takes per block: SampleRate / 24, rounded (2000 at 48000 Hz).
int32_t ExportBlockFrames(int32_t sampleRate);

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
};

// Hands `frames` samples already written into the analysis buffer to the encoder (0 ends the
// stream) and writes each finished page to the file. Returns the last vorbis_analysis_blockout result.
int EncodeOggBlock(FILE* file, OggEncoder* encoder, int32_t frames);

// One export target of any format. Open, SetUpEncoder, WriteBlock per block, Finish at the end
// of the project (not after a stop), then Close.
class ExportOutput {
 public:
  ExportOutput();
  ~ExportOutput();
  ExportOutput(const ExportOutput&) = delete;
  ExportOutput& operator=(const ExportOutput&) = delete;

  // Creates the target, truncated. Any format other than WAV and Ogg Vorbis is MP3, as on the Export page.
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
  // Deletes the target after a failure, so no half-made file stays behind. Call after Close.
  void Remove();

  ExportFormatCode format;  // the format written: any other request is MP3
  int32_t channels;
  int32_t rate;
  char path[4096];

 private:
  WavExportFile wav;
  FILE* file;
  bool failed;
  std::vector<double> interleaved;  // WAV: 2 x block doubles
  OggEncoder ogg;
  lame_global_flags* lame;
  std::vector<float> mp3Left, mp3Right;
  std::vector<unsigned char> mp3Buffer;
  bool mp3InfoWritten;

  bool WriteMp3InfoFrame();
};
