// WavExportFile: writes a RIFF/WAVE file of interleaved samples (8/16/24-bit PCM, 32/64-bit float).
#pragma once

#include <stdint.h>

#include <memory>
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

  bool IsOpen() const { return fd >= 0; }
  bool Failed() const { return failed; }
  // How far the file holds what was written: the bytes still in the buffer are not counted.
  uint64_t WrittenLength() const { return length - fill; }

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
  int32_t bits;
  int32_t channels;
  int32_t rate;

 private:
  bool WriteHeader(uint64_t fileLength);
  // Hands the buffered bytes to the file; false (and failed set) when a write fails.
  bool Flush();
  // Converts units (samples or frames) into the buffer, flushing it when full; false on a failed write.
  template <typename Convert>
  bool Append(int32_t unitBytes, int32_t units, Convert convert);
  int OpenForRewrite(const char* fileName);

  int fd;
  uint64_t length;  // the file's length with the buffered bytes (the writer only appends)
  size_t fill;      // bytes in the buffer, which belong at length - fill
  bool failed;
  bool cutAtClose;  // a regular file written over in place: whatever lies past `length` goes at the close
  // The samples are converted straight into the buffer, which goes to the file in one write when
  // full: few system calls, and small enough to stay in the cache between the two. The slack
  // takes the spare bytes of a wide store.
  static constexpr size_t kBufferBytes = 256 * 1024;
  static constexpr size_t kBufferSlack = 8;
  std::unique_ptr<uint8_t[]> buffer;
};
