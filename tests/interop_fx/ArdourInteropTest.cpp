// Our three effects in another Linux VST 2 host: Ardour's headless Lua session tool loads
// each one on a track fed by a 1 kHz sine, exports the session with the effect off and on,
// and the test compares the two files with the gain the effect must have at 1 kHz.
//
// The session tool (Ardour 7.3) corrupts its own heap now and then, with or without a plug-in
// loaded; two of its faults were measured, and the test steps around both (the renders are the
// same either way):
// - its AVX-512 mixing routines write a few floats past their buffers for some alignments, so
//   ARDOUR_FPU_FLAGS=127 masks AVX-512 and it takes its AVX routines;
// - session teardown frees the export objects while the Lua side still holds them, so each
//   process makes one export and leaves with os.exit(0) once the file is written.
// Even so its exit handlers crash now and then while its threads still run (seen under load),
// after the export is done: a run counts when it exited with 0 or printed the finished export;
// the file itself is read and measured either way.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kRate = 48000, kSine = 1000;  // the session rate and the generator's default

bool Exists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct ArdourTools {
  std::string lua, scanner, libs;
};

// The Lua session tool and the VST 2 scanner of whichever Ardour is installed.
bool FindArdour(ArdourTools* tools) {
  for (int version = 7; version <= 9; ++version) {
    std::string lua = "/usr/bin/ardour" + std::to_string(version) + "-lua";
    std::string libs = "/usr/lib/ardour" + std::to_string(version);
    if (Exists(lua) && Exists(libs + "/ardour-vst-scanner")) {
      *tools = {lua, libs + "/ardour-vst-scanner", libs};
      return true;
    }
  }
  return false;
}

// 16-bit or 32-bit float PCM WAV, interleaved into per-channel vectors.
bool ReadWav(const std::string& path, std::vector<std::vector<double>>* channels) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE")
    return false;
  int format = 0, count = 0, bits = 0;
  auto u16 = [&](size_t at) { return (int)(unsigned char)bytes[at] | ((int)(unsigned char)bytes[at + 1] << 8); };
  auto u32 = [&](size_t at) { return (uint32_t)u16(at) | ((uint32_t)u16(at + 2) << 16); };
  for (size_t at = 12; at + 8 <= bytes.size();) {
    std::string id(bytes.data() + at, 4);
    size_t size = u32(at + 4), body = at + 8;
    if (body + size > bytes.size()) size = bytes.size() - body;
    if (id == "fmt ") {
      format = u16(body);
      count = u16(body + 2);
      bits = u16(body + 14);
      if (format == 0xFFFE && size >= 26) format = u16(body + 24);  // extensible: the sub-format
    } else if (id == "data" && count > 0) {
      int width = bits / 8;
      size_t frames = size / (width * count);
      channels->assign(count, std::vector<double>(frames));
      for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < count; ++c) {
          size_t p = body + (f * count + c) * width;
          double v;
          if (format == 1 && bits == 16) {
            v = (int16_t)u16(p) / 32768.0;
          } else if (format == 3 && bits == 32) {
            uint32_t raw = u32(p);
            float x;
            std::memcpy(&x, &raw, 4);
            v = x;
          } else {
            return false;
          }
          (*channels)[c][f] = v;
        }
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

double Rms(const std::vector<double>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < x.size(); ++i) sum += x[i] * x[i];
  return std::sqrt(sum / (double)(to - from));
}

// Gain of each effect setting at 1 kHz, as the test works it out.
double WendrelLowpassGain() {  // low pass 2000 Hz, bandwidth 20 %: 1 / (s^2 + ks + 1), bilinear map
  double k = (double)(0.2f * 12.0f);
  double omega = std::tan(kPi * kSine / kRate) / std::tan(kPi * 2000 / kRate);
  std::complex<double> s(0, omega);
  return std::abs(1.0 / (s * s + k * s + 1.0));
}

double CaskoroTripletGain() {  // width 0, dry and wet 100 %: x + (x delayed d + x delayed 4d/3) / 2
  const double d = 0.25 * 4 * 60 / 120 * kRate;  // "1/4" of a bar at the session's 120 beats per minute
  const double w = 2 * kPi * kSine / kRate;
  std::complex<double> j(0, 1);
  return std::abs(1.0 + 0.5 * std::exp(-j * w * d) + 0.5 * std::exp(-j * w * std::round(d * 4 / 3)));
}

struct InteropRow {
  const char* effect;
  std::vector<std::pair<int, double>> params;  // index, normalized value
  double left_gain, right_gain;
};

TEST(ArdourInterop, EachEffectProcessesAudioInArdour) {
  ArdourTools ardour;
  if (!FindArdour(&ardour)) GTEST_SKIP() << "Ardour's Lua session tool is not installed";

  char folder_template[] = "/tmp/sonorel-fx-ardour-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder_template));
  const std::string root = folder_template;
  // Ardour keeps its settings and plug-in cache under these; keep them out of the user's.
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  const std::string tracks = SONOREL_TRACKS_DIR;
  for (const char* dir : {"/config", "/cache"}) mkdir((root + dir).c_str(), 0700);
  for (const char* version : {"ardour7", "ardour8", "ardour9"}) {
    std::string dir = root + "/config/" + version;
    mkdir(dir.c_str(), 0700);
    std::ofstream config(dir + "/config");
    config << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
           << "    <Option name=\"plugin-path-lxvst\" value=\"" << tracks << "\"/>\n"
           << "  </Config>\n</Ardour>\n";
  }
  // Index our modules the way Ardour does before it lists them.
  for (const char* effect : {"Wendrel", "Caskoro", "Lumetto"}) {
    std::string scan = "LD_LIBRARY_PATH=" + ardour.libs + " " + ardour.scanner + " -q -f '" + tracks + effect +
                       "_x64.so' > '" + root + "/scan.log' 2>&1";
    ASSERT_EQ(0, std::system(scan.c_str())) << "Ardour's scanner refused " << effect;
  }

  const InteropRow rows[] = {
      {"Wendrel", {{0, 0.0}, {1, std::sqrt(1980.0 / 19980.0)}, {2, 19.0 / 99.0}, {3, 1.0}},
       WendrelLowpassGain(), WendrelLowpassGain()},
      {"Caskoro", {{1, 0.0}, {2, 0.5}, {3, 0.0}, {4, 1.0}, {5, 1.0}}, CaskoroTripletGain(), CaskoroTripletGain()},
      // Width 0 at offset 100: the pan rests at the right, where the side gain adds 6 dB.
      {"Lumetto", {{3, 0.0}, {4, 1.0}, {5, 6.0 / 22.0}}, 0.0, 2 * std::pow(10.0, 6.0 / 20)},
  };
  for (const InteropRow& row : rows) {
    SCOPED_TRACE(row.effect);
    const std::string out = root + "/" + row.effect;
    mkdir(out.c_str(), 0700);
    std::string params;
    for (const auto& p : row.params) {
      char pair[64];
      std::snprintf(pair, sizeof(pair), " %d %.9f", p.first, p.second);
      params += pair;
    }
    for (const char* mode : {"dry", "wet"}) {
      const std::string log = out + "/ardour-" + mode + ".log";
      const std::string command = "ARDOUR_FPU_FLAGS=127 " + ardour.lua + " '" + SONOREL_INTEROP_FX_DIR +
                                  "ardour_export.lua' " + row.effect + " '" + out + "' " + mode + params + " > '" +
                                  log + "' 2>&1";
      const int status = std::system(command.c_str());
      const std::string finished = std::string("exported ") + row.effect + " " + mode + "\n";
      ASSERT_TRUE(status == 0 || ReadText(log).find(finished) != std::string::npos)
          << "exit status " << status << ", see " << log;
    }

    std::vector<std::vector<double>> dry, wet;
    ASSERT_TRUE(ReadWav(out + "/dry.wav", &dry)) << out;
    ASSERT_TRUE(ReadWav(out + "/wet.wav", &wet)) << out;
    ASSERT_EQ(2u, dry.size());
    ASSERT_EQ(2u, wet.size());
    // The last second: the generator and every delay have long settled.
    const size_t from = (size_t)(2 * kRate), to = (size_t)(3 * kRate);
    const double gains[2] = {row.left_gain, row.right_gain};
    for (int c = 0; c < 2; ++c) {
      double in = Rms(dry[c], from, to), got = Rms(wet[c], from, to);
      ASSERT_GT(in, 0.05) << "the generator is silent on channel " << c;
      EXPECT_NEAR(gains[c], got / in, 0.01 + 0.01 * gains[c]) << "channel " << c;
    }
  }
  if (!HasFailure()) std::system(("rm -rf '" + root + "'").c_str());  // kept for a look when it failed
}

}  // namespace
