// WavExportFile: writes a RIFF/WAVE file of interleaved samples (8/16/24-bit PCM, 32/64-bit float).
#include "WavWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <float.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

WavExportFile::WavExportFile()
    : bits(0), channels(1), rate(0), fd(-1), length(0), fill(0), failed(false), cutAtClose(false) {}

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

int32_t WavExportFile::HeaderSize(int32_t bitsPerSample) {
  return bitsPerSample >= 32 ? kFloatHeaderSize : kHeaderSize;
}

bool WavExportFile::FitsRiff(int32_t bitsPerSample, int32_t channelCount, double frames) {
  const int32_t bytes = BytesPerSample(bitsPerSample);
  if (bytes == 0 || !(frames >= 0)) return false;
  if (channelCount < 2) channelCount = 1;
  const double total = (double)HeaderSize(bitsPerSample) + ceil(frames) * (double)channelCount * (double)bytes;
  return total <= (double)kMaxFileLength;
}

// An existing regular file is written over in place and cut to its new length at the close,
// not emptied at the open: emptying frees all its cached pages before the first sample, and a
// file system may then push the whole new file to the disk when it is closed (a guard for files
// rewritten from nothing), which would hold up the end of every export over an old one.
int WavExportFile::OpenForRewrite(const char* fileName) {
  const int opened = open(fileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (opened < 0) return -1;
  struct stat info;
  if (fstat(opened, &info) != 0) {
    close(opened);
    return -1;
  }
  cutAtClose = S_ISREG(info.st_mode);
  return opened;
}

bool WavExportFile::Open(const char* fileName, int32_t bitsPerSample, int32_t channelCount, int32_t sampleRate,
                         bool append) {
  Close();
  name = fileName ? fileName : "";
  failed = false;
  cutAtClose = false;
  length = 0;
  fill = 0;
  if (!fileName || BytesPerSample(bitsPerSample) == 0) return false;
  const uint64_t header = (uint64_t)HeaderSize(bitsPerSample);
  if (append) {
    fd = open(fileName, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      const off_t end = lseek(fd, 0, SEEK_END);
      if (end < 0 || (uint64_t)end > kMaxFileLength) {
        close(fd);
        fd = -1;
        return false;
      }
      length = (uint64_t)end;
    }
  }
  if (fd < 0) {
    fd = OpenForRewrite(fileName);
    if (fd < 0) return false;
  }
  if (!buffer) buffer.reset(new uint8_t[kBufferBytes + kBufferSlack]);
  // The header's place is held by zeros until the close writes it.
  if (length < header) {
    fill = (size_t)(header - length);
    memset(buffer.get(), 0, fill);
    length = header;
  }
  bits = bitsPerSample;
  rate = sampleRate;
  channels = channelCount < 2 ? 1 : channelCount;
  return true;
}

// Integer PCM of `full` = 2^(bits-1) steps: rounded half away from zero, clipped to the signed
// range; non-finite samples (a misbehaving plug-in) are silence. The clip bounds lie where the
// rounding reaches them, so clamping after the rounding step gives the same values as testing
// the sample against full scale first.
static inline int32_t ToPcm(double v, double full) {
  if (!isfinite(v)) v = 0;
  double scaled = v * full + copysign(0.5, v);
  scaled = scaled < -full ? -full : scaled;
  scaled = scaled > full - 1 ? full - 1 : scaled;
  return (int32_t)scaled;  // truncation toward zero
}

// One store per sample and depth; the conversion loops below take one as a template argument,
// so there is no per-sample branch on the format.
static inline void PutPcm8(double v, uint8_t* out) { out[0] = (uint8_t)(ToPcm(v, 128.0) + 128); }

static inline void PutPcm16(double v, uint8_t* out) {
  const int32_t s = ToPcm(v, 32768.0);
  out[0] = (uint8_t)s;
  out[1] = (uint8_t)(s >> 8);
}

static inline void PutPcm24(double v, uint8_t* out) {
  const int32_t s = ToPcm(v, 8388608.0);
  out[0] = (uint8_t)s;
  out[1] = (uint8_t)(s >> 8);
  out[2] = (uint8_t)(s >> 16);
}

// Float samples stay unclipped; the host is little-endian like the file.
static inline void PutFloat32(double v, uint8_t* out) {
  const float f = isfinite(v) ? (float)v : 0.0f;
  memcpy(out, &f, 4);
}

static inline void PutFloat64(double v, uint8_t* out) {
  const double d = isfinite(v) ? v : 0.0;
  memcpy(out, &d, 8);
}

template <int Bytes, void (*Put)(double, uint8_t*)>
static uint8_t* ConvertInterleaved(const double* in, int32_t n, uint8_t* out) {
  for (int32_t i = 0; i < n; ++i) Put(in[i], out + Bytes * i);
  return out + Bytes * n;
}

template <int Bytes, void (*Put)(double, uint8_t*)>
static uint8_t* ConvertStereo(const double* left, const double* right, int32_t frames, uint8_t* out) {
  for (int32_t i = 0; i < frames; ++i) {
    Put(left[i], out + 2 * Bytes * i);
    Put(right[i], out + 2 * Bytes * i + Bytes);
  }
  return out + 2 * Bytes * frames;
}

#if defined(__SSE2__)
// ToPcm for two samples at once, with the same results: non-finite samples masked to +0, the
// half step with the sample's sign, max and min for the clip (the rounded value is finite, so
// they compare as the scalar code does), truncating conversion.
static inline __m128i ToPcm24Pair(__m128d v) {
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m128d finite = _mm_cmple_pd(_mm_and_pd(v, magnitude), _mm_set1_pd(DBL_MAX));
  v = _mm_and_pd(v, finite);
  const __m128d half = _mm_or_pd(_mm_andnot_pd(magnitude, v), _mm_set1_pd(0.5));
  __m128d scaled = _mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(8388608.0)), half);
  scaled = _mm_max_pd(scaled, _mm_set1_pd(-8388608.0));
  scaled = _mm_min_pd(scaled, _mm_set1_pd(8388607.0));
  return _mm_cvttpd_epi32(scaled);
}
#endif

// Two 24-bit samples as one six-byte frame in the low bytes.
static inline uint64_t PackFrame24(uint32_t left, uint32_t right) {
  return (uint64_t)(left & 0xFFFFFFu) | ((uint64_t)(right & 0xFFFFFFu) << 24);
}

// The common export: a 24-bit stereo frame is six bytes, stored as one eight-byte write whose
// two spare bytes the next frame overwrites (the buffer has room for the last one's).
template <>
uint8_t* ConvertStereo<3, PutPcm24>(const double* left, const double* right, int32_t frames, uint8_t* out) {
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 1 < frames; i += 2) {
    const __m128i l = ToPcm24Pair(_mm_loadu_pd(left + i));
    const __m128i r = ToPcm24Pair(_mm_loadu_pd(right + i));
    uint32_t s[4];  // left, right of frame i, then of frame i + 1
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s), _mm_unpacklo_epi32(l, r));
    const uint64_t first = PackFrame24(s[0], s[1]), second = PackFrame24(s[2], s[3]);
    memcpy(out + 6 * i, &first, 8);
    memcpy(out + 6 * i + 6, &second, 8);
  }
#endif
  for (; i < frames; ++i) {
    const uint64_t frame = PackFrame24((uint32_t)ToPcm(left[i], 8388608.0), (uint32_t)ToPcm(right[i], 8388608.0));
    memcpy(out + 6 * i, &frame, 8);
  }
  return out + 6 * frames;
}

#if defined(__x86_64__)
// ToPcm24Pair for four samples: each step the same, four samples per instruction (and no fused
// multiply-add), so the same results.
__attribute__((target("avx2"))) static inline __m128i ToPcm24Quad(__m256d v) {
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256d finite = _mm256_cmp_pd(_mm256_and_pd(v, magnitude), _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ);
  v = _mm256_and_pd(v, finite);
  const __m256d half = _mm256_or_pd(_mm256_andnot_pd(magnitude, v), _mm256_set1_pd(0.5));
  __m256d scaled = _mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(8388608.0)), half);
  scaled = _mm256_max_pd(scaled, _mm256_set1_pd(-8388608.0));
  scaled = _mm256_min_pd(scaled, _mm256_set1_pd(8388607.0));
  return _mm256_cvttpd_epi32(scaled);
}

// The common export on a processor with AVX2: four frames at a time. A byte shuffle packs the
// eight 24-bit samples into 24 bytes, stored as two 16-byte writes whose four spare bytes the
// next frames overwrite (the buffer has room for the last ones). The frames left over go the
// SSE2 way.
__attribute__((target("avx2"))) static uint8_t* ConvertStereo24Avx2(const double* left, const double* right,
                                                                   int32_t frames, uint8_t* out) {
  // In each half: the three low bytes of the samples L R L R, then four unused bytes.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                        9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t i = 0;
  for (; i + 3 < frames; i += 4) {
    const __m128i l = ToPcm24Quad(_mm256_loadu_pd(left + i));
    const __m128i r = ToPcm24Quad(_mm256_loadu_pd(right + i));
    const __m256i frames4 = _mm256_set_m128i(_mm_unpackhi_epi32(l, r), _mm_unpacklo_epi32(l, r));
    const __m256i packed = _mm256_shuffle_epi8(frames4, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6 * i), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6 * i + 12), _mm256_extracti128_si256(packed, 1));
  }
  // The compiler leaves the upper halves of the registers set before the call below: every
  // SSE instruction after it on this thread would then run several times slower.
  _mm256_zeroupper();
  return ConvertStereo<3, PutPcm24>(left + i, right + i, frames - i, out + 6 * i);
}
#endif

typedef uint8_t* (*InterleavedConverter)(const double*, int32_t, uint8_t*);
typedef uint8_t* (*StereoConverter)(const double*, const double*, int32_t, uint8_t*);

static InterleavedConverter InterleavedFor(int32_t bits) {
  switch (bits) {
    case 8: return ConvertInterleaved<1, PutPcm8>;
    case 16: return ConvertInterleaved<2, PutPcm16>;
    case 24: return ConvertInterleaved<3, PutPcm24>;
    case 32: return ConvertInterleaved<4, PutFloat32>;
    default: return ConvertInterleaved<8, PutFloat64>;
  }
}

static StereoConverter StereoFor(int32_t bits) {
  switch (bits) {
    case 8: return ConvertStereo<1, PutPcm8>;
    case 16: return ConvertStereo<2, PutPcm16>;
    case 24:
#if defined(__x86_64__)
      if (__builtin_cpu_supports("avx2")) return ConvertStereo24Avx2;
#endif
      return ConvertStereo<3, PutPcm24>;
    case 32: return ConvertStereo<4, PutFloat32>;
    default: return ConvertStereo<8, PutFloat64>;
  }
}

bool WavExportFile::Flush() {
  size_t done = 0;
  while (done < fill) {
    const ssize_t n = write(fd, buffer.get() + done, fill - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // no progress and no reason given
      failed = true;
      return false;
    }
    done += (size_t)n;  // a short write (a limit reached) goes on, and the next one names the error
  }
  fill = 0;
  return true;
}

// Converts `units` units of `unitBytes` each straight into the buffer, flushing it whenever it is
// full; convert(done, n, out) writes units done..done + n - 1 at out and returns the end.
template <typename Convert>
bool WavExportFile::Append(int32_t unitBytes, int32_t units, Convert convert) {
  for (int32_t done = 0; done < units;) {
    if (kBufferBytes - fill < (size_t)unitBytes && !Flush()) return false;
    const int32_t room = (int32_t)((kBufferBytes - fill) / (size_t)unitBytes);
    const int32_t n = units - done < room ? units - done : room;
    uint8_t* out = buffer.get() + fill;
    const size_t size = (size_t)(convert(done, n, out) - out);
    fill += size;
    length += size;
    done += n;
  }
  return true;
}

bool WavExportFile::WriteSamples(const double* values, int32_t count) {
  if (fd < 0) return false;
  if (failed) return false;
  const int32_t bytes = BytesPerSample(bits);
  if (bytes == 0 || count <= 0 || !values) return true;
  if (length + (uint64_t)count * (uint64_t)bytes > kMaxFileLength) return false;

  const InterleavedConverter convert = InterleavedFor(bits);
  return Append(bytes, count, [&](int32_t done, int32_t n, uint8_t* out) { return convert(values + done, n, out); });
}

bool WavExportFile::WriteStereo(const double* left, const double* right, int32_t frames) {
  if (fd < 0 || channels != 2) return false;
  if (failed) return false;
  const int32_t bytes = BytesPerSample(bits);
  if (bytes == 0 || frames <= 0 || !left || !right) return true;
  if (length + (uint64_t)frames * 2u * (uint64_t)bytes > kMaxFileLength) return false;

  const StereoConverter convert = StereoFor(bits);
  return Append(2 * bytes, frames,
                [&](int32_t done, int32_t n, uint8_t* out) { return convert(left + done, right + done, n, out); });
}

static inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

static inline void Put32(uint8_t* p, uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = (uint8_t)(v >> (8 * b));
}

bool WavExportFile::WriteHeader(uint64_t fileLength) {
  const bool isFloat = bits >= 32;
  const int32_t headerSize = HeaderSize(bits);
  const uint32_t align = (uint32_t)(bits / 8 * channels);
  uint8_t h[kFloatHeaderSize];
  memcpy(h + 0, "RIFF", 4);
  Put32(h + 4, (uint32_t)(fileLength - 8));
  memcpy(h + 8, "WAVE", 4);
  memcpy(h + 12, "fmt ", 4);
  Put32(h + 16, isFloat ? 18 : 16);
  Put16(h + 20, isFloat ? 3 : 1);  // IEEE float, or PCM
  Put16(h + 22, (uint32_t)channels);
  Put32(h + 24, (uint32_t)rate);
  Put32(h + 28, (uint32_t)(bits / 8 * rate * channels));
  Put16(h + 32, align);
  Put16(h + 34, (uint32_t)bits);
  uint8_t* data = h + 36;
  if (isFloat) {
    // Formats other than PCM carry the extension size (none here) and the frame count.
    Put16(h + 36, 0);
    memcpy(h + 38, "fact", 4);
    Put32(h + 42, 4);
    Put32(h + 46, (uint32_t)((fileLength - (uint64_t)headerSize) / align));
    data = h + 50;
  }
  memcpy(data, "data", 4);
  Put32(data + 4, (uint32_t)(fileLength - (uint64_t)headerSize));
  ssize_t n;
  while ((n = pwrite(fd, h, (size_t)headerSize, 0)) < 0 && errno == EINTR) {
  }
  return n == headerSize;
}

bool WavExportFile::Close() {
  if (fd < 0) return true;
  // The buffered samples reach the disk before the header: a full disk shows here at the latest.
  bool ok = !failed && Flush();
  if (!WriteHeader(length)) ok = false;
  if (cutAtClose && ftruncate(fd, (off_t)length) != 0) ok = false;
  cutAtClose = false;
  if (close(fd) != 0) ok = false;
  fd = -1;
  fill = 0;
  failed = false;
  return ok;
}
