// WavExportFile: writes a RIFF/WAVE file of interleaved samples (8/16/24-bit PCM, 32/64-bit float).
#include "WavWriter.h"

#include <math.h>
#include <string.h>

WavExportFile::WavExportFile() : file(nullptr), bits(0), channels(1), rate(0), length(0), failed(false) {}

WavExportFile::~WavExportFile() {
  Close();
  name.clear();
}

int32_t WavExportFile::BytesPerSample(int32_t bitsPerSample) {
  switch (bitsPerSample) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    case 64: return 8;
    default: return 0;
  }
}

bool WavExportFile::FitsRiff(int32_t bitsPerSample, int32_t channelCount, double frames) {
  const int32_t bytes = BytesPerSample(bitsPerSample);
  if (bytes == 0 || !(frames >= 0)) return false;
  if (channelCount < 2) channelCount = 1;
  const double total = (double)kHeaderSize + ceil(frames) * (double)channelCount * (double)bytes;
  return total <= (double)kMaxFileLength;
}

bool WavExportFile::Open(const char* fileName, int32_t bitsPerSample, int32_t channelCount, int32_t sampleRate,
                         bool append) {
  Close();
  name = fileName ? fileName : "";
  file = nullptr;
  failed = false;
  length = 0;
  if (!fileName || BytesPerSample(bitsPerSample) == 0) return false;
  if (append) {
    file = fopen(fileName, "r+b");
    if (file) {
      long end = -1;
      if (fseek(file, 0, SEEK_END) == 0) end = ftell(file);
      if (end < 0 || (uint64_t)end > kMaxFileLength) {
        fclose(file);
        file = nullptr;
        return false;
      }
      length = (uint64_t)end;
      if (length < (uint64_t)kHeaderSize) {
        static const uint8_t kZeros[kHeaderSize] = {0};
        const size_t pad = (size_t)(kHeaderSize - length);
        if (fwrite(kZeros, 1, pad, file) != pad) failed = true;
        length = kHeaderSize;
      }
    }
  }
  if (!file) {
    file = fopen(fileName, "wb");
    if (!file) return false;
    static const uint8_t kZeros[kHeaderSize] = {0};
    if (fwrite(kZeros, 1, kHeaderSize, file) != (size_t)kHeaderSize) failed = true;
    length = kHeaderSize;
  }
  bits = bitsPerSample;
  rate = sampleRate;
  channels = channelCount < 2 ? 1 : channelCount;
  return true;
}

// Rounds half away from zero and clips to the signed range of `full` (2^(bits-1)).
static inline int32_t ToPcm(double v, double top, double full) {
  if (v >= top) return (int32_t)(full - 1);
  if (v >= 0) return (int32_t)floor(v * full + 0.5);
  if (v > -1) return (int32_t)(v * full - 0.5);  // truncation toward zero
  return (int32_t)-full;
}

bool WavExportFile::WriteSamples(const double* values, int32_t count) {
  if (!file) return false;
  if (failed) return false;
  const int32_t bytes = BytesPerSample(bits);
  if (bytes == 0 || count <= 0 || !values) return true;
  if (length + (uint64_t)count * (uint64_t)bytes > kMaxFileLength) return false;

  const int32_t per_chunk = (int32_t)(sizeof(buffer) / bytes);
  for (int32_t start = 0; start < count; start += per_chunk) {
    const int32_t n = count - start < per_chunk ? count - start : per_chunk;
    uint8_t* out = buffer;
    for (int32_t i = 0; i < n; ++i) {
      double v = values[start + i];
      if (!isfinite(v)) v = 0;  // NaN or infinity from a misbehaving plug-in: silence
      switch (bits) {
        case 8:
          *out++ = (uint8_t)(ToPcm(v, 0.98828125, 128.0) + 128);
          break;
        case 16: {
          const int32_t s = ToPcm(v, 0.9999542236328125, 32768.0);
          *out++ = (uint8_t)(s & 0xFF);
          *out++ = (uint8_t)((s >> 8) & 0xFF);
          break;
        }
        case 24: {
          const int32_t s = ToPcm(v, 0.9999998211860657, 8388608.0);
          *out++ = (uint8_t)(s & 0xFF);
          *out++ = (uint8_t)((s >> 8) & 0xFF);
          *out++ = (uint8_t)((s >> 16) & 0xFF);
          break;
        }
        case 32: {
          const float f = (float)v;
          uint32_t u;
          memcpy(&u, &f, 4);
          for (int b = 0; b < 4; ++b) *out++ = (uint8_t)(u >> (8 * b));
          break;
        }
        case 64: {
          uint64_t u;
          memcpy(&u, &v, 8);
          for (int b = 0; b < 8; ++b) *out++ = (uint8_t)(u >> (8 * b));
          break;
        }
      }
    }
    const size_t size = (size_t)(out - buffer);
    if (fwrite(buffer, 1, size, file) != size) {
      failed = true;
      return false;
    }
    length += size;
  }
  return true;
}

static inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

static inline void Put32(uint8_t* p, uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = (uint8_t)(v >> (8 * b));
}

bool WavExportFile::WriteHeader(uint64_t fileLength) {
  uint8_t h[kHeaderSize];
  memcpy(h + 0, "RIFF", 4);
  Put32(h + 4, (uint32_t)(fileLength - 8));
  memcpy(h + 8, "WAVE", 4);
  memcpy(h + 12, "fmt ", 4);
  Put32(h + 16, 16);
  Put16(h + 20, bits < 32 ? 1 : 3);  // PCM, or IEEE float
  Put16(h + 22, (uint32_t)channels);
  Put32(h + 24, (uint32_t)rate);
  Put32(h + 28, (uint32_t)(bits / 8 * rate * channels));
  Put16(h + 32, (uint32_t)(bits / 8 * channels));
  Put16(h + 34, (uint32_t)bits);
  memcpy(h + 36, "data", 4);
  Put32(h + 40, (uint32_t)(fileLength - kHeaderSize));
  if (fseek(file, 0, SEEK_SET) != 0) return false;
  return fwrite(h, 1, kHeaderSize, file) == (size_t)kHeaderSize;
}

bool WavExportFile::Close() {
  if (!file) return true;
  // The buffered samples reach the disk before the header: a full disk shows here at the latest.
  bool ok = !failed && fflush(file) == 0;
  if (!WriteHeader(length)) ok = false;
  if (fclose(file) != 0) ok = false;
  file = nullptr;
  failed = false;
  return ok;
}
