// Opens every fixture module through the test host and measures what each one plays.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "TestHost.h"

namespace {

// Loads each fixture module into a TestHost, drives it with known blocks of sound and compares
// what comes out with a formula. A table row gives the entry point, channel counts, precision
// support and transfer function of one fixture, and the first test runs every row through the same
// steps. Inputs are made in double precision at an absolute frame position, so the sine and the
// expected output stay in phase from block to block; the single precision pass narrows them first.
// The other tests cover modules that fail to load, the requests a module makes of its host, and
// the generator's level and restart.
const int kBlock = 512;
const double kRate = 48000.0;

std::vector<std::vector<double>> SineInputs(int channels, int frames, int offset) {
  std::vector<std::vector<double>> inputs(channels, std::vector<double>(frames));
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < frames; ++i) inputs[c][i] = 0.25 * (c + 1) * sin(2.0 * M_PI * 1000.0 * (offset + i) / kRate);
  }
  return inputs;
}

// Narrows a copy for the module; the expected values are still computed from the doubles, and the
// rounding this adds is far below the 1e-6 tolerance.
std::vector<std::vector<float>> ToFloat(const std::vector<std::vector<double>>& in) {
  std::vector<std::vector<float>> out;
  for (const auto& channel : in) out.emplace_back(channel.begin(), channel.end());
  return out;
}

// Expected output sample of each fixture for output channel `c` at absolute frame `n`.
typedef double (*Transfer)(const std::vector<std::vector<double>>& in, int c, int i, long long n);

// Ignores the inputs and depends on the absolute frame alone. The amplitude 0.5 holds while
// parameter 0 is left as loaded; the second channel is the first one inverted.
double GenTransfer(const std::vector<std::vector<double>>&, int c, int, long long n) {
  double value = 0.5 * sin(2.0 * M_PI * 440.0 * static_cast<double>(n) / kRate);
  return c == 0 ? value : -value;
}
double GainTransfer(const std::vector<std::vector<double>>& in, int c, int i, long long) { return 2.0 * in[c][i]; }
// Six outputs come from two inputs: output 5 is input 1 times 6, so it peaks at 0.5 * 6 = 3.0 and
// the comparison also fails if anything clips at 1.0.
double WideTransfer(const std::vector<std::vector<double>>& in, int c, int i, long long) { return in[c % 2][i] * (c + 1); }
double PassTransfer(const std::vector<std::vector<double>>& in, int c, int i, long long) { return in[c][i]; }

struct FixtureCase {
  const char* name;
  const char* entry;
  int inputs;
  int outputs;
  bool double_precision;
  Transfer transfer;
};

const FixtureCase kFixtures[] = {
    {"FixtureGen", "VSTPluginMain", 0, 2, true, GenTransfer},
    {"FixtureGain", "VSTPluginMain", 2, 2, true, GainTransfer},
    {"FixtureWide", "VSTPluginMain", 2, 6, false, WideTransfer},
    {"FixtureMainOnly", "main", 2, 2, false, PassTransfer},
};

// A fresh host serves each row. An ASSERT that fails ends the whole test, so the rows after it do
// not run, while a failed EXPECT lets the row go on.
TEST(FixtureInterop, EveryFixtureLoadsRunsAndPlaysItsTransfer) {
  for (const FixtureCase& f : kFixtures) {
    SCOPED_TRACE(f.name);
    TestHost host;
    ASSERT_TRUE(host.Load(FixturePath(f.name))) << host.error();
    EXPECT_STREQ(host.entry_name(), f.entry);
    AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numInputs, f.inputs);
    EXPECT_EQ(e->numOutputs, f.outputs);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_EQ(host.CanProcessDouble(), f.double_precision);
    EXPECT_EQ(host.DispatchText(effGetEffectName), f.name);
    EXPECT_EQ(host.Dispatch(effGetVstVersion), 2400);
    // The module asked for the product string during open, and was answered.
    host.Start(kRate, kBlock);
    bool asked_product = false;
    for (const HostRequest& r : host.Requests()) asked_product |= r.opcode == audioMasterGetProductString && r.text == "Sonorel";
    EXPECT_TRUE(asked_product);

    // Three blocks in single precision, then (after a restart) three in double.
    long long frame = 0;
    for (int block = 0; block < 3; ++block, frame += kBlock) {
      auto inputs = SineInputs(f.inputs, kBlock, static_cast<int>(frame));
      auto outputs = host.ProcessFloat(ToFloat(inputs), kBlock);
      // Must stop here on a mismatch, because the loops below index `outputs` by the table's
      // channel count.
      ASSERT_EQ(static_cast<int>(outputs.size()), f.outputs);
      for (int c = 0; c < f.outputs; ++c) {
        for (int i = 0; i < kBlock; ++i) {
          ASSERT_NEAR(outputs[c][i], f.transfer(inputs, c, i, frame + i), 1e-6) << "float ch " << c << " frame " << frame + i;
        }
      }
    }
    if (f.double_precision) {
      host.Stop();
      // The precision is switched only between Stop and Start. The value 1 asks for double
      // precision, and the module answers 1 to accept.
      EXPECT_EQ(host.Dispatch(effSetProcessPrecision, 0, 1), 1);
      host.Start(kRate, kBlock);
      // The frame count begins at 0 again because the restart also resets the generator's phase.
      for (frame = 0; frame < 3 * kBlock; frame += kBlock) {
        auto inputs = SineInputs(f.inputs, kBlock, static_cast<int>(frame));
        auto outputs = host.ProcessDouble(inputs, kBlock);
        ASSERT_EQ(static_cast<int>(outputs.size()), f.outputs);
        for (int c = 0; c < f.outputs; ++c) {
          for (int i = 0; i < kBlock; ++i) {
            // The tolerance is too tight for single precision: a module that rounded to float on
            // the way would be off by about 1e-8 and fail.
            ASSERT_NEAR(outputs[c][i], f.transfer(inputs, c, i, frame + i), 1e-12) << "double ch " << c << " frame " << frame + i;
          }
        }
      }
    } else {
      // A module without double support must refuse the switch with 0, and the host then returns
      // no channels at all.
      EXPECT_EQ(host.Dispatch(effSetProcessPrecision, 0, 1), 0);
      EXPECT_TRUE(host.ProcessDouble({}, kBlock).empty());
    }
    host.Unload();
    EXPECT_EQ(host.effect(), nullptr);
  }
}

TEST(FixtureInterop, LoadFailuresAreReportedNotFatal) {
  struct Case {
    std::string path;
    const char* error_part;
  };
  // The first module loads as a library and fails at the entry point lookup; the other two fail at
  // loading itself.
  const Case cases[] = {
      {FixturePath("FixtureNoEntry"), "no entry point"},
      {FixturePath("NoSuchFixture"), "cannot load"},
      {std::string(SONOREL_FIXTURE_DIR), "cannot load"},  // a folder
  };
  for (const Case& c : cases) {
    TestHost host;
    EXPECT_FALSE(host.Load(c.path)) << c.path;
    EXPECT_NE(host.error().find(c.error_part), std::string::npos) << host.error();
    EXPECT_EQ(host.effect(), nullptr);
  }
}

TEST(FixtureInterop, HostCallbackRequestsAreRecordedWithTheirArguments) {
  TestHost host;
  // Set before Load, since the module already asks for the product string while it is being
  // opened.
  host.product = "Custom Product";
  host.time_info.tempo = 90.0;
  host.time_info.flags = kVstTempoValid;
  ASSERT_TRUE(host.Load(FixturePath("FixtureGen"))) << host.error();
  host.Start(44100.0, 256);
  host.ProcessFloat({}, 256);
  host.ProcessFloat({}, 256);

  std::vector<HostRequest> requests = host.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].opcode, audioMasterVersion);  // asked during creation, before the AEffect exists
  int time_requests = 0;
  bool can_do_seen = false, product_seen = false;
  for (const HostRequest& r : requests) {
    if (r.opcode == audioMasterGetTime) {
      ++time_requests;
      // The value of a time request is the mask of fields the module wants, not what the host has
      // configured.
      EXPECT_EQ(r.value, kVstTransportPlaying | kVstTempoValid);
    }
    // Plain assignment, so with several requests of one kind the last one decides the result.
    if (r.opcode == audioMasterCanDo) can_do_seen = r.text == "startStopProcess";
    if (r.opcode == audioMasterGetProductString) product_seen = r.text == "Custom Product";
  }
  // One time request for each of the two blocks processed above.
  EXPECT_EQ(time_requests, 2);
  EXPECT_TRUE(can_do_seen);
  EXPECT_TRUE(product_seen);
  EXPECT_EQ(host.CountRequests(audioMasterGetTime), 2);

  // The answers the module receives: a pointer to the configured time information and the canDo table.
  VstTimeInfo* time = reinterpret_cast<VstTimeInfo*>(host.Answer(host.effect(), audioMasterGetTime, 0, 0, nullptr, 0.0f));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->tempo, 90.0);
  EXPECT_EQ(host.Answer(host.effect(), audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0.0f), 1);
  EXPECT_EQ(host.Answer(host.effect(), audioMasterCanDo, 0, 0, const_cast<char*>("offline"), 0.0f), 0);
  host.ClearRequests();
  EXPECT_TRUE(host.Requests().empty());
}

TEST(FixtureInterop, GeneratorLevelParameterAndRestartPhase) {
  TestHost host;
  ASSERT_TRUE(host.Load(FixturePath("FixtureGen"))) << host.error();
  host.Start(kRate, kBlock);
  host.effect()->setParameter(host.effect(), 0, 1.0f);
  EXPECT_EQ(host.effect()->getParameter(host.effect(), 0), 1.0f);
  auto first = host.ProcessFloat({}, kBlock);
  // Frame 12 at full level is sin(2 * pi * 0.11), about 0.637; at the level used by the transfer
  // table it would be about 0.319, so this proves the parameter took effect.
  EXPECT_NEAR(first[0][12], sin(2.0 * M_PI * 440.0 * 12 / kRate), 1e-6);
  // Switching off and on again starts the sine from phase 0.
  host.Stop();
  host.Start(kRate, kBlock);
  auto again = host.ProcessFloat({}, kBlock);
  // Exact equality is intended: the same phase and level must repeat the same floats, so the level
  // has to survive the restart too.
  EXPECT_EQ(first[0], again[0]);
}

}  // namespace
