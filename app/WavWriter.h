// WavExportFile: writes a RIFF/WAVE file of interleaved samples (8/16/24-bit PCM, 32/64-bit float).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

class WavExportFile {
 public:
  WavExportFile();
  ~WavExportFile();
  WavExportFile(const WavExportFile&) = delete;
  WavExportFile& operator=(const WavExportFile&) = delete;

  // Without append the file is created or truncated; with append an existing file is kept and
  // extended. bits outside 8, 16, 24, 32, 64 are refused before the file is touched.
  bool Open(const char* fileName, int32_t bitsPerSample, int32_t channelCount, int32_t sampleRate, bool append);
  // Writes count interleaved samples. False when no file is open, when a write fails (the
  // failure sticks until Close), or when the samples would pass the 32-bit RIFF sizes (then
  // nothing is written).
  bool WriteSamples(const double* values, int32_t count);
  // Writes frames of a stereo file from one array per side, as WriteSamples would write them
  // interleaved; false as there, and for a file that is not stereo.
  bool WriteStereo(const double* left, const double* right, int32_t frames);
  // Writes the header for the final length and closes the file. False when the file had a
  // write error or the header or the close failed; true (doing nothing) when no file is open.
  bool Close();

  bool IsOpen() const { return file != nullptr; }
  bool Failed() const { return failed; }

  // Bytes per sample for bits, 0 for a depth the writer does not take.
  static int32_t BytesPerSample(int32_t bitsPerSample);
  // Whether a file of the header plus this many frames fits the 32-bit RIFF size fields.
  static bool FitsRiff(int32_t bitsPerSample, int32_t channelCount, double frames);
  // Header bytes in front of the samples: 44 for PCM; 58 for float, whose format chunk carries
  // the extension size and which adds a fact chunk with the frame count.
  static int32_t HeaderSize(int32_t bitsPerSample);
  // Largest file length the RIFF size field (length - 8) can describe.
  static constexpr uint64_t kMaxFileLength = 0xFFFFFFFFull + 8;
  static constexpr int32_t kHeaderSize = 44;
  static constexpr int32_t kFloatHeaderSize = 58;

  std::string name;
  FILE* file;
  int32_t bits;
  int32_t channels;
  int32_t rate;

 private:
  bool WriteHeader(uint64_t fileLength);
  bool WriteBytes(size_t size);  // the first size bytes of the buffer
  FILE* OpenForRewrite(const char* fileName);

  uint64_t length;  // current file length (the position: the writer only appends)
  bool failed;
  bool cutAtClose;  // a regular file written over in place: whatever lies past `length` goes at the close
  static constexpr size_t kBufferBytes = 8192 * 8;
  // Conversion buffer: one fwrite per chunk; the slack takes the spare bytes of a wide store.
  uint8_t buffer[kBufferBytes + 8];
};
