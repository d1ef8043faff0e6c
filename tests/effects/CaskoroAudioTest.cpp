// Caskoro's echoes measured at 120 beats per minute and 44100 Hz against a delay-line
// model the test runs itself: positions, levels, sides, the crossfade after a rate change,
// and silence of the wet path while the host reports no tempo; and the memory its line holds
// after a slow tempo once the host switches it off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "EffectHost.h"
#include "CaskoroDsp.h"

namespace {

const double kRate = 44100;

void Configure(TestHost& host, const char* rate_text, const char* mode, int width, int feedback, int dry, int wet) {
  ASSERT_TRUE(SetParamText(host, kCaskoroDelayRate, rate_text));
  ASSERT_TRUE(SetParamText(host, kCaskoroPingPong, mode));
  ASSERT_TRUE(SetParamText(host, kCaskoroPanWidth, std::to_string(width).c_str()));
  ASSERT_TRUE(SetParamText(host, kCaskoroFeedback, std::to_string(feedback).c_str()));
  ASSERT_TRUE(SetParamText(host, kCaskoroDryMix, std::to_string(dry).c_str()));
  ASSERT_TRUE(SetParamText(host, kCaskoroWetMix, std::to_string(wet).c_str()));
}

// The model: the line holds the mono input plus the feedback tap at twice the main delay;
// the main tap goes mostly to the side `pan` points away from, the second tap to the other.
Stereo Model(const Stereo& in, int d, int d2, int width, int feedback, int dry, int wet) {
  const int n = (int)in[0].size();
  const double pan = (width / 100.0 + 1) / 2, fb = feedback / 100.0, w = wet / 100.0, dr = dry / 100.0;
  std::vector<double> line(n, 0.0);
  Stereo out(2, std::vector<double>(n));
  for (int i = 0; i < n; ++i) {
    line[i] = 0.5 * (in[0][i] + in[1][i]) + (i >= 2 * d ? fb * line[i - 2 * d] : 0.0);
    double main = i >= d ? line[i - d] : 0.0, second = i >= d2 ? line[i - d2] : 0.0;
    out[0][i] = pan * second * w + dr * in[0][i] + (1 - pan) * main * w;
    out[1][i] = (1 - pan) * second * w + dr * in[1][i] + pan * main * w;
  }
  return out;
}

struct EchoRow {
  const char* rate_text;
  int d;  // samples at 120 beats per minute, 44100 Hz
  const char* mode;
  int d2;
  int width, feedback, dry, wet;
};

const EchoRow kEchoes[] = {
    {"1/4", 22050, "Normal", 44100, 90, 60, 100, 50},  // the defaults
    {"1/4", 22050, "Triplet", 29400, 100, 50, 0, 100},
    {"1/4", 22050, "Dotted", 33075, -100, 40, 70, 60},
    {"1/4", 22050, "Triplet 2", 51450, 0, 30, 100, 80},
    {"1/4", 22050, "Dotted 2", 55125, 50, 70, 50, 50},
    {"1/8", 11025, "Normal", 22050, 100, 90, 0, 100},
    {"1/16T", 3675, "Normal", 7350, 100, 80, 100, 70},
    {"1/8D", 16538, "Dotted", 24807, 90, 60, 70, 60},
    {"1/64", 1378, "Normal", 2756, 100, 99, 100, 60},
};

TEST(CaskoroAudio, EchoesMatchTheDelayModel) {
  for (const EchoRow& row : kEchoes) {
    SCOPED_TRACE(std::string(row.rate_text) + " " + row.mode);
    TestHost host;
    ASSERT_TRUE(host.Load(EffectPath("Caskoro"))) << host.error();
    SetTempo(host, 120);
    host.Start(kRate, 1024);
    Configure(host, row.rate_text, row.mode, row.width, row.feedback, row.dry, row.wet);
    const int frames = 5 * 44100;
    // An impulse, then a burst of noise, so positions and levels both show.
    Stereo in = Silence(frames);
    in[0][0] = 1.0;
    unsigned seed = 7;
    for (int i = 30000; i < 30400; ++i) {
      seed = seed * 1664525u + 1013904223u;
      in[1][i] = (double)(seed >> 8) / (1u << 24) - 0.5;
    }
    Stereo out = RunBlocks(host, in, 1024);
    Stereo want = Model(in, row.d, row.d2, row.width, row.feedback, row.dry, row.wet);
    auto keep = KeepOnFailure(std::string(row.rate_text) + "-" + row.mode, out, &want);
    double worst = 0;
    int worst_at = -1;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i)
        if (std::fabs(out[c][i] - want[c][i]) > worst) {
          worst = std::fabs(out[c][i] - want[c][i]);
          worst_at = i;
        }
    EXPECT_LT(worst, 1e-6) << "at sample " << worst_at;
  }
}

// "Normal" at full width: the right side hears the main tap at d, 3d, 5d, the left the
// second tap at 2d, 4d, each round trip scaled by the feedback.
TEST(CaskoroAudio, NormalPingPongAlternatesSides) {
  TestHost host;
  ASSERT_TRUE(host.Load(EffectPath("Caskoro"))) << host.error();
  SetTempo(host, 120);
  host.Start(kRate, 1024);
  Configure(host, "1/4", "Normal", 100, 60, 0, 100);
  const int d = 22050, frames = 6 * d + 10;
  Stereo in = Silence(frames);
  in[0][0] = in[1][0] = 1.0;
  Stereo out = RunBlocks(host, in, 1024);
  auto keep = KeepOnFailure("ping-pong", out);
  struct Echo {
    int at, side;
    double level;
  } echoes[] = {{d, 1, 1.0}, {2 * d, 0, 1.0}, {3 * d, 1, 0.6}, {4 * d, 0, 0.6}, {5 * d, 1, 0.36}, {6 * d, 0, 0.36}};
  double heard = 0;
  for (const Echo& e : echoes) {
    EXPECT_NEAR(e.level, out[e.side][e.at], 1e-6) << "echo at " << e.at;
    EXPECT_NEAR(0.0, out[1 - e.side][e.at], 1e-9) << "other side at " << e.at;
    heard += e.level * e.level;
  }
  double total = 0;
  for (int c = 0; c < 2; ++c)
    for (double v : out[c]) total += v * v;
  EXPECT_NEAR(heard, total, 1e-6);  // nothing anywhere else (levels are single precision)
}

// A new "Delay Rate": for 0.1 s (4410 samples) every tap blends linearly from the old
// distance's sample to the new one's; then only the new distance sounds.
TEST(CaskoroAudio, RateChangeCrossfadesOverATenthOfASecond) {
  TestHost host;
  ASSERT_TRUE(host.Load(EffectPath("Caskoro"))) << host.error();
  SetTempo(host, 120);
  host.Start(kRate, 1024);
  Configure(host, "1/4", "Normal", 100, 0, 0, 100);
  const int frames = 44100 * 2, change = 40 * 1024;
  Stereo in(2, std::vector<double>(frames));
  for (int i = 0; i < frames; ++i) in[0][i] = in[1][i] = std::sin(i * 0.0013) + 0.5 * std::sin(i * 0.0171);
  Stereo first(2), second(2);
  for (int c = 0; c < 2; ++c) {
    first[c].assign(in[c].begin(), in[c].begin() + change);
    second[c].assign(in[c].begin() + change, in[c].end());
  }
  Stereo a = RunBlocks(host, first, 1024);
  ASSERT_TRUE(SetParamText(host, kCaskoroDelayRate, "1/8"));
  Stereo b = RunBlocks(host, second, 1024);
  auto keep = KeepOnFailure("after-rate-change", b);
  const int old_d = 22050, new_d = 11025, fade = 4410;
  double worst = 0;
  for (int k = 0; k < (int)b[1].size(); ++k) {
    int i = change + k;
    double t = k < fade ? (float)(k + 1) / (float)fade : 1.0;
    double want = (in[0][i - new_d] - in[0][i - old_d]) * t + in[0][i - old_d];
    worst = std::max(worst, std::fabs(b[1][k] - want));  // right: main tap only at full width
  }
  EXPECT_LT(worst, 1e-9);
  for (int i = old_d; i < change; ++i) ASSERT_NEAR(in[0][i - old_d], a[1][i], 1e-9);
}

// Without a tempo the line has no length: only the dry path sounds, with no low boost,
// also when the tempo goes away after echoes were playing.
TEST(CaskoroAudio, NoTempoSilencesTheWetPath) {
  for (bool tempo_first : {false, true}) {
    SCOPED_TRACE(tempo_first ? "after a tempo" : "never a tempo");
    TestHost host;
    ASSERT_TRUE(host.Load(EffectPath("Caskoro"))) << host.error();
    SetTempo(host, tempo_first ? 120 : 0);
    host.Start(kRate, 1024);
    Configure(host, "1/4", "Normal", 90, 99, 70, 100);
    const int frames = 44100;
    Stereo in(2, std::vector<double>(frames));
    for (int i = 0; i < frames; ++i) {
      in[0][i] = std::sin(2 * 3.14159265358979 * 40 * i / kRate);
      in[1][i] = 0.5 * in[0][i];
    }
    if (tempo_first) {
      RunBlocks(host, in, 1024);
      SetTempo(host, 0);
    }
    Stereo out = RunBlocks(host, in, 1024);
    auto keep = KeepOnFailure(tempo_first ? "after-tempo" : "never-tempo", out);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i) ASSERT_NEAR(0.7 * in[c][i], out[c][i], 1e-7) << "channel " << c << " at " << i;
  }
}

// Resident memory of the whole process, in MB.
double ResidentMegabytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(f);
  return (double)resident * (double)sysconf(_SC_PAGESIZE) / (1 << 20);
}

// Played at 20 beats per minute (a line of 20 bars: 80.7 MB at 44100 Hz), then at 120 (13.5 MB)
// and switched off, as the host does at Stop: what lay beyond the line in use goes back.
TEST(CaskoroAudio, SwitchOffGivesBackTheMemoryASlowTempoTook) {
  const double line_at_120 = 20 * 2 * kRate * sizeof(double) / (1 << 20), line_at_20 = 6 * line_at_120;
  TestHost host;
  ASSERT_TRUE(host.Load(EffectPath("Caskoro"))) << host.error();
  const Stereo noise = Silence(4096);
  SetTempo(host, 0);  // no tempo, no line: what the module and the instance take alone
  host.Start(kRate, 1024);
  RunBlocks(host, noise, 1024);
  host.Stop();
  const double before = ResidentMegabytes();
  SetTempo(host, 20);
  host.Start(kRate, 1024);
  RunBlocks(host, noise, 1024);
  const double slow = ResidentMegabytes() - before;
  SetTempo(host, 120);
  RunBlocks(host, noise, 1024);
  host.Stop();
  const double stopped = ResidentMegabytes() - before;
  std::printf("resident: %.1f MB at 20 BPM, %.1f MB switched off after 120 BPM (line %.1f MB)\n", slow, stopped,
              line_at_120);
  EXPECT_GT(slow, line_at_20 - 1.0) << "the slow tempo's whole line is backed once switched on";
  // A little more may stay resident beside the line (a sanitizer's own allocations, say); the
  // slow tempo's 80 MB must not.
  EXPECT_LT(stopped, line_at_120 + 4.0);
}

}  // namespace
