// WavExportFile: header bytes, every converted sample, clipping, append, size limits, write errors,
// interrupted and short writes.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "WavWriter.h"

namespace {

// Writes to the file whose name ends in `target` are disturbed as a busy or nearly full system
// disturbs them: some are interrupted by a signal before any byte is written (EINTR), others
// take fewer bytes than asked. Every other write passes straight on.
struct WriteFaults {
  std::string target;      // empty: no write is disturbed
  bool interrupt = false;  // every other write fails with EINTR
  bool cut = false;        // the others take at most an odd, changing number of bytes
  int calls = 0;
  int interrupted = 0;
  int shortened = 0;
};
WriteFaults faults;

bool WritesTo(int fd, const std::string& target) {
  char link[64];
  char path[PATH_MAX + 1];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, PATH_MAX);
  if (length <= 0 || (size_t)length < target.size()) return false;
  return std::string(path, (size_t)length).compare((size_t)length - target.size(), target.size(), target) == 0;
}

}  // namespace

// The program's writes reach this first; the C library does the work.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  if (faults.target.empty() || fd <= 2 || !WritesTo(fd, faults.target)) return real(fd, data, size);
  const int call = faults.calls++;
  if (faults.interrupt && call % 2 == 0) {
    faults.interrupted += 1;
    errno = EINTR;
    return -1;
  }
  if (faults.cut) {
    static const size_t kLimits[] = {1, 4093, 65537, 3, 131071, 7};
    const size_t limit = kLimits[(call / 2) % 6];
    if (size > limit) {
      faults.shortened += 1;
      size = limit;
    }
  }
  return real(fd, data, size);
}

namespace {

std::string& TempFolder() {
  static std::string folder;
  return folder;
}

std::string TempPath(const char* name) {
  std::string& folder = TempFolder();
  if (folder.empty()) {
    char pattern[] = "/tmp/sonorel-wav-XXXXXX";
    folder = mkdtemp(pattern);
  }
  return folder + "/" + name;
}

// Removes the scratch folder after the last test.
class TempFolderCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    if (TempFolder().empty()) return;
    const std::string command = "rm -rf '" + TempFolder() + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
};
::testing::Environment* const kCleanup = ::testing::AddGlobalTestEnvironment(new TempFolderCleanup);

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | (b[at + 1] << 8)); }

// Checks every header byte against the format's literal values: 44 bytes for PCM (tag 1); 58 for
// float (tag 3), with the extension size 0 in an 18-byte format chunk and a fact chunk of the frames.
void ExpectHeader(const std::vector<uint8_t>& b, uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate,
                  uint16_t align, uint16_t bits, uint32_t dataBytes) {
  const size_t header = tag == 3 ? 58 : 44;
  ASSERT_GE(b.size(), header);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(b, 16), tag == 3 ? 18u : 16u);
  EXPECT_EQ(Le16(b, 20), tag);
  EXPECT_EQ(Le16(b, 22), channels);
  EXPECT_EQ(Le32(b, 24), rate);
  EXPECT_EQ(Le32(b, 28), byteRate);
  EXPECT_EQ(Le16(b, 32), align);
  EXPECT_EQ(Le16(b, 34), bits);
  if (tag == 3) {
    EXPECT_EQ(Le16(b, 36), 0u);
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "fact");
    EXPECT_EQ(Le32(b, 42), 4u);
    EXPECT_EQ(Le32(b, 46), dataBytes / align);
  }
  EXPECT_EQ(std::string(b.begin() + header - 8, b.begin() + header - 4), "data");
  EXPECT_EQ(Le32(b, header - 4), dataBytes);
  EXPECT_EQ(b.size(), header + dataBytes);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One input row, and what each integer depth must store for it.
struct PcmCase {
  double value;
  int pcm8;  // unsigned
  int pcm16;
  int pcm24;
};

const PcmCase kPcmCases[] = {
    {0.0, 128, 0, 0},
    {0.5, 192, 16384, 4194304},
    {-0.5, 64, -16384, -4194304},
    {0.25, 160, 8192, 2097152},
    {1.0, 255, 32767, 8388607},
    {-1.0, 0, -32768, -8388608},
    {1.5, 255, 32767, 8388607},     // clipped at full scale
    {-1.5, 0, -32768, -8388608},
    {0.98828125, 255, 32384, 8290304},
    {0.98, 253, 32113, 8220836},
    {0.9999542236328125, 255, 32767, 8388224},
    {0.00390625, 129, 128, 32768},  // half an 8-bit step rounds away from zero
    {-0.00390625, 127, -128, -32768},
    {1.0 / 65536, 128, 1, 128},     // half a 16-bit step
    {-1.0 / 65536, 128, -1, -128},
    {0.5 / 8388608, 128, 0, 1},     // half a 24-bit step
    {-0.5 / 8388608, 128, 0, -1},
    {kNaN, 128, 0, 0},              // non-finite samples are silence
    {kInf, 128, 0, 0},
    {-kInf, 128, 0, 0},
};

TEST(WavWriter, IntegerDepthsStoreEverySampleRoundedAndClipped) {
  std::vector<double> values;
  for (const PcmCase& c : kPcmCases) values.push_back(c.value);
  const int count = (int)values.size();
  struct Depth {
    int bits;
    uint32_t byteRate;
    uint16_t align;
  } depths[] = {{8, 48000, 1}, {16, 96000, 2}, {24, 144000, 3}};
  for (const Depth& d : depths) {
    SCOPED_TRACE(d.bits);
    const std::string path = TempPath("pcm.wav");
    WavExportFile wav;
    ASSERT_TRUE(wav.Open(path.c_str(), d.bits, 1, 48000, false));
    ASSERT_TRUE(wav.WriteSamples(values.data(), count));
    ASSERT_TRUE(wav.Close());
    const std::vector<uint8_t> b = ReadAll(path);
    ExpectHeader(b, 1, 1, 48000, d.byteRate, d.align, (uint16_t)d.bits, (uint32_t)(count * d.align));
    if (b.size() != 44u + count * d.align) continue;
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(kPcmCases[i].value);
      const uint8_t* p = &b[44 + i * d.align];
      if (d.bits == 8) {
        EXPECT_EQ(p[0], kPcmCases[i].pcm8);
      } else if (d.bits == 16) {
        EXPECT_EQ((int16_t)(p[0] | (p[1] << 8)), kPcmCases[i].pcm16);
      } else {
        int32_t s = p[0] | (p[1] << 8) | (p[2] << 16);
        if (s & 0x800000) s -= 0x1000000;
        EXPECT_EQ(s, kPcmCases[i].pcm24);
      }
    }
  }
}

// The two-sided writer must store exactly the bytes the interleaved one does, at every depth,
// across the boundaries of its buffer (the 24-bit paths store frames with wider writes).
TEST(WavWriter, StereoFromTwoSidesMatchesInterleavedBytes) {
  const int frames = 140000;  // more than a full buffer (256 kB) at every depth
  std::vector<double> left(frames), right(frames), interleaved;
  const int cases = (int)(sizeof(kPcmCases) / sizeof(kPcmCases[0]));
  for (int i = 0; i < frames; ++i) {
    left[i] = i % 7 == 0 ? kPcmCases[i % cases].value : sin(i * 0.01) * 1.2;
    right[i] = i % 5 == 0 ? kPcmCases[(i / 5) % cases].value : -cos(i * 0.013) * 0.9 - 1e-7 * i;
    interleaved.push_back(left[i]);
    interleaved.push_back(right[i]);
  }
  for (int bits : {8, 16, 24, 32, 64}) {
    SCOPED_TRACE(bits);
    const std::string planar = TempPath("planar.wav"), reference = TempPath("interleaved.wav");
    WavExportFile a, b;
    ASSERT_TRUE(a.Open(planar.c_str(), bits, 2, 48000, false));
    ASSERT_TRUE(a.WriteStereo(left.data(), right.data(), 1));
    ASSERT_TRUE(a.WriteStereo(left.data() + 1, right.data() + 1, frames - 1));
    ASSERT_TRUE(a.Close());
    ASSERT_TRUE(b.Open(reference.c_str(), bits, 2, 48000, false));
    ASSERT_TRUE(b.WriteSamples(interleaved.data(), 2 * frames));
    ASSERT_TRUE(b.Close());
    const std::vector<uint8_t> got = ReadAll(planar), want = ReadAll(reference);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
  // A file that is not stereo is refused.
  const std::string mono = TempPath("mono.wav");
  WavExportFile m;
  ASSERT_TRUE(m.Open(mono.c_str(), 24, 1, 48000, false));
  EXPECT_FALSE(m.WriteStereo(left.data(), right.data(), 4));
  EXPECT_TRUE(m.Close());
}

TEST(WavWriter, TwentyFourBitFullScaleBytes) {
  const std::string path = TempPath("full24.wav");
  const double values[] = {1.0, -1.0};
  WavExportFile wav;
  ASSERT_TRUE(wav.Open(path.c_str(), 24, 2, 44100, false));
  ASSERT_TRUE(wav.WriteSamples(values, 2));
  ASSERT_TRUE(wav.Close());
  const std::vector<uint8_t> b = ReadAll(path);
  ExpectHeader(b, 1, 2, 44100, 264600, 6, 24, 6);
  const std::vector<uint8_t> data(b.begin() + 44, b.end());
  EXPECT_EQ(data, (std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}));
}

TEST(WavWriter, FloatDepthsKeepSamplesUnclipped) {
  const double values[] = {0.0, 0.1, -0.1, 1.5, -2.25, 1e-30, kNaN, kInf, -kInf, 0.7};
  const int count = 10;
  // Stereo: 5 frames.
  for (int bits : {32, 64}) {
    SCOPED_TRACE(bits);
    const std::string path = TempPath("float.wav");
    WavExportFile wav;
    ASSERT_TRUE(wav.Open(path.c_str(), bits, 2, 96000, false));
    ASSERT_TRUE(wav.WriteSamples(values, count));
    ASSERT_TRUE(wav.Close());
    const std::vector<uint8_t> b = ReadAll(path);
    const uint16_t align = (uint16_t)(bits / 8 * 2);
    ExpectHeader(b, 3, 2, 96000, 96000u * align, align, (uint16_t)bits, (uint32_t)(count * bits / 8));
    if (b.size() != 58u + count * bits / 8) continue;
    for (int i = 0; i < count; ++i) {
      const double expected = isfinite(values[i]) ? values[i] : 0.0;
      if (bits == 32) {
        float f;
        memcpy(&f, &b[58 + 4 * i], 4);
        EXPECT_EQ(f, (float)expected) << i;
      } else {
        double v;
        memcpy(&v, &b[58 + 8 * i], 8);
        EXPECT_EQ(v, expected) << i;
      }
    }
  }
}

// Runs a command and returns its output and error text; `status` gets its exit status.
std::string RunCommand(const std::string& command, int* status) {
  std::string text;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) text.append(chunk, n);
  *status = pclose(pipe);
  return text;
}

TEST(WavWriter, StrictReaderTakesFloatFilesWithoutWarning) {
  // sox reads every depth without a warning and counts the frames the header declares.
  std::vector<double> values(2 * 4801);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5 * sin(0.01 * (double)i);
  for (int bits : {32, 64, 16, 24}) {
    SCOPED_TRACE(bits);
    const std::string path = TempPath("strict.wav");
    WavExportFile wav;
    ASSERT_TRUE(wav.Open(path.c_str(), bits, 2, 48000, false));
    ASSERT_TRUE(wav.WriteSamples(values.data(), (int)values.size()));
    ASSERT_TRUE(wav.Close());
    int status = -1;
    const std::string stats = RunCommand("sox -V2 '" + path + "' -n stat", &status);
    EXPECT_EQ(status, 0) << stats;
    EXPECT_EQ(stats.find("WARN"), std::string::npos) << stats;
    const size_t read = stats.find("Samples read:");
    ASSERT_NE(read, std::string::npos) << stats;
    EXPECT_EQ(atol(stats.c_str() + read + strlen("Samples read:")), 9602) << stats;
    const std::string frames = RunCommand("soxi -s '" + path + "'", &status);
    EXPECT_EQ(frames, "4801\n");
  }
}

TEST(WavWriter, ClosedRightAfterOpenHoldsEmptyValidHeader) {
  // A channel count of 0 is written as 1.
  const std::string path = TempPath("empty.wav");
  WavExportFile wav;
  ASSERT_TRUE(wav.Open(path.c_str(), 16, 0, 22050, false));
  ASSERT_TRUE(wav.Close());
  ExpectHeader(ReadAll(path), 1, 1, 22050, 44100, 2, 16, 0);
  EXPECT_TRUE(wav.Close());  // nothing open: nothing to do
  EXPECT_FALSE(wav.WriteSamples(nullptr, 0));
}

TEST(WavWriter, WithoutAppendAnOldLongerFileIsTruncated) {
  const std::string path = TempPath("truncate.wav");
  WriteBytes(path, std::vector<uint8_t>(1000, 0xAB));
  const double values[] = {0.5, -0.5};
  WavExportFile wav;
  ASSERT_TRUE(wav.Open(path.c_str(), 16, 2, 48000, false));
  ASSERT_TRUE(wav.WriteSamples(values, 2));
  ASSERT_TRUE(wav.Close());
  const std::vector<uint8_t> b = ReadAll(path);
  ExpectHeader(b, 1, 2, 48000, 192000, 4, 16, 4);
}

TEST(WavWriter, AppendPadsShortFileAndExtendsExistingWav) {
  const std::string path = TempPath("append.wav");
  WriteBytes(path, std::vector<uint8_t>(10, 0x55));
  const double first[] = {0.5};
  const double second[] = {-0.5, 1.0};
  {
    WavExportFile wav;
    ASSERT_TRUE(wav.Open(path.c_str(), 16, 1, 8000, true));
    ASSERT_TRUE(wav.WriteSamples(first, 1));
    ASSERT_TRUE(wav.Close());
  }
  std::vector<uint8_t> b = ReadAll(path);
  ExpectHeader(b, 1, 1, 8000, 16000, 2, 16, 2);  // the old 10 bytes were overwritten by the header
  {
    WavExportFile wav;  // closed by its destructor
    ASSERT_TRUE(wav.Open(path.c_str(), 16, 1, 8000, true));
    ASSERT_TRUE(wav.WriteSamples(second, 2));
  }
  b = ReadAll(path);
  ExpectHeader(b, 1, 1, 8000, 16000, 2, 16, 6);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.end()), (std::vector<uint8_t>{0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F}));
}

TEST(WavWriter, RefusesUnsupportedDepthAndUnopenableFileWithoutTouchingDisk) {
  const std::string path = TempPath("refused.wav");
  for (int bits : {0, 12, 20, 48, -1}) {
    WavExportFile wav;
    EXPECT_FALSE(wav.Open(path.c_str(), bits, 2, 48000, false)) << bits;
    EXPECT_FALSE(wav.IsOpen());
    EXPECT_NE(access(path.c_str(), F_OK), 0) << bits;
  }
  WavExportFile wav;
  EXPECT_FALSE(wav.Open(TempPath("no/such/folder.wav").c_str(), 24, 2, 48000, false));
  const double v = 0.5;
  EXPECT_FALSE(wav.WriteSamples(&v, 1));
  EXPECT_TRUE(wav.Close());
}

TEST(WavWriter, SizeLimitOfThe32BitRiffFields) {
  // File length - 8 must fit 32 bits: 58 + 8 * frames <= 2^32 + 7 for 32-bit stereo (float
  // headers are 58 bytes), 44 + 6 * frames for 24-bit stereo.
  struct Row {
    int bits;
    int channels;
    double frames;
    bool fits;
  } rows[] = {
      {32, 2, 536870905.0, true},
      {32, 2, 536870906.0, false},
      {24, 2, 715827876.0, true},
      {24, 2, 715827877.0, false},
      {64, 2, 48000.0 * 3600, true},       // one hour at 48 kHz
      {64, 2, 48000.0 * 3600 * 2, false},  // two hours
      {24, 2, 192000.0 * 3600, true},
      {24, 2, 192000.0 * 3600 * 2, false},
      {16, 0, 2147483629.0, true},  // mono: (2^32 + 7 - 44) / 2
      {16, 0, 2147483630.0, false},
      {12, 2, 1.0, false},  // a depth the writer does not take
  };
  for (const Row& r : rows) {
    EXPECT_EQ(WavExportFile::FitsRiff(r.bits, r.channels, r.frames), r.fits) << r.bits << " " << r.frames;
  }
}

TEST(WavWriter, WritesPastTheRiffLimitAreRefusedWhole) {
  // A sparse file near the limit stands in for four gigabytes of samples.
  const std::string path = TempPath("huge.wav");
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), (off_t)(WavExportFile::kMaxFileLength - 8)), 0);
  fclose(f);
  WavExportFile wav;
  ASSERT_TRUE(wav.Open(path.c_str(), 32, 2, 48000, true));
  const double values[4] = {0.1, 0.2, 0.3, 0.4};
  EXPECT_TRUE(wav.WriteSamples(values, 2));   // exactly to the limit
  EXPECT_FALSE(wav.WriteSamples(values, 1));  // one sample more is refused
  ASSERT_TRUE(wav.Close());
  const std::vector<uint8_t> head = [&] {
    std::vector<uint8_t> b(58);
    FILE* g = fopen(path.c_str(), "rb");
    EXPECT_EQ(fread(b.data(), 1, 58, g), 58u);
    fseek(g, 0, SEEK_END);
    EXPECT_EQ((uint64_t)ftell(g), WavExportFile::kMaxFileLength);
    fclose(g);
    return b;
  }();
  EXPECT_EQ(Le32(head, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(head, 46), (0xFFFFFFFFu - 50) / 8);  // fact: the whole stereo float frames
  EXPECT_EQ(Le32(head, 54), 0xFFFFFFFFu - 50);
  unlink(path.c_str());

  // A file already past the limit is not opened for appending.
  f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), (off_t)(WavExportFile::kMaxFileLength + 1)), 0);
  fclose(f);
  EXPECT_FALSE(wav.Open(path.c_str(), 32, 2, 48000, true));
  unlink(path.c_str());
}

// A write cut short goes on from where it stopped, and an interrupted one is made again: the
// file holds exactly the bytes an undisturbed write gives, and no error is reported.
TEST(WavWriter, InterruptedAndShortWritesLoseAndRepeatNothing) {
  const int frames = 140000;  // more than three full buffers of 24-bit stereo
  std::vector<double> left(frames), right(frames);
  for (int i = 0; i < frames; ++i) {
    left[i] = 0.9 * sin(i * 0.01);
    right[i] = -0.7 * cos(i * 0.013) + 1e-6 * (i % 97);
  }
  const std::string reference = TempPath("undisturbed.wav");
  {
    WavExportFile wav;
    ASSERT_TRUE(wav.Open(reference.c_str(), 24, 2, 48000, false));
    ASSERT_TRUE(wav.WriteStereo(left.data(), right.data(), frames));
    ASSERT_TRUE(wav.Close());
  }
  const std::vector<uint8_t> want = ReadAll(reference);
  ASSERT_EQ(want.size(), 44u + 6u * frames);
  struct Case {
    const char* what;
    bool interrupt;
    bool cut;
  };
  const Case cases[] = {{"interrupted", true, false}, {"short", false, true}, {"interrupted and short", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TempPath("disturbed.wav");
    faults = WriteFaults();
    faults.target = "/disturbed.wav";
    faults.interrupt = c.interrupt;
    faults.cut = c.cut;
    WavExportFile wav;
    bool written = wav.Open(path.c_str(), 24, 2, 48000, false);
    // In pieces, so the buffer is flushed both full and part full.
    for (int done = 0; written && done < frames; done += 30001) {
      const int n = std::min(30001, frames - done);
      written = wav.WriteStereo(left.data() + done, right.data() + done, n);
    }
    EXPECT_TRUE(written);
    EXPECT_FALSE(wav.Failed());
    EXPECT_TRUE(wav.Close());
    const WriteFaults seen = faults;
    faults = WriteFaults();
    EXPECT_EQ(seen.interrupted > 0, c.interrupt);
    EXPECT_EQ(seen.shortened > 0, c.cut);
    const std::vector<uint8_t> got = ReadAll(path);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

TEST(WavWriter, FullDiskIsReportedByWriteOrClose) {
  // /dev/full accepts the open and fails every write that reaches it.
  std::vector<double> big(200000, 0.25);
  {
    WavExportFile wav;
    ASSERT_TRUE(wav.Open("/dev/full", 32, 2, 48000, false));
    EXPECT_FALSE(wav.WriteSamples(big.data(), (int)big.size()));
    EXPECT_TRUE(wav.Failed());
    EXPECT_FALSE(wav.WriteSamples(big.data(), 2));  // the failure sticks
    EXPECT_FALSE(wav.Close());
  }
  {
    WavExportFile wav;  // a few samples stay buffered until the close
    ASSERT_TRUE(wav.Open("/dev/full", 16, 2, 48000, false));
    EXPECT_TRUE(wav.WriteSamples(big.data(), 4));
    EXPECT_FALSE(wav.Close());
  }
}

}  // namespace
