// In-process tests of kit pieces a host cannot observe: parameter conversions, the tempo
// query, state restore order, preset bytes and the host-name list.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "IPlugVST.h"
#include "ParamsReady.h"

namespace {

TEST(KitParam, ConversionsAndDisplayTexts) {
  IParam freq;
  freq.InitInt("Freq", 20, 20, 20000, "Hz");
  // Shape 2 squares the normalized value: 0.5 gives 20 + 19980 * 0.25 = 5015. The inverse is the
  // square root checked further down.
  freq.SetShape(2.0);
  IParam mode;
  mode.InitEnum("Mode", 0, 3);
  mode.SetDisplayText(0, "Soft");
  mode.SetDisplayText(1, "");  // an empty row falls back to the number
  mode.SetDisplayText(2, "Fold");
  IParam depth;
  depth.InitDouble("Depth", 0.0, -10.0, 10.0, 0.1, "");
  depth.SetDisplayPrecision(1);
  // Negation works both ways: the value 2.5 is shown as "-2.5", and the typed text "2.5" maps back
  // to -2.5. Zero is shown as a plain "0", without a sign or decimals.
  depth.NegateDisplay();
  IParam offset;
  offset.InitInt("Offset", 0, -100, 100, "");
  offset.NegateDisplay();

  struct Case {
    const IParam* param;
    double value;
    bool normalized;
    const char* text;
  } cases[] = {
      {&freq, 0.5, true, "5015"},   {&freq, 1.0, true, "20000"}, {&freq, 0.0, true, "20"},
      {&mode, 0.4, true, "1"},      {&mode, 2.0, false, "Fold"}, {&mode, 0.0, false, "Soft"},
      {&depth, 2.5, false, "-2.5"}, {&depth, 0.0, false, "0"},   {&offset, -30.4, false, "30"},
      {&offset, 20.5, false, "-21"},
  };
  for (const Case& c : cases) {
    char text[64] = "";
    // The flag tells whether the value is normalized or plain. For Mode, normalized 0.4 is 0.4 * 2
    // = 0.8, which rounds to row 1, whose empty text gives "1". Offset rounds 20.5 to 21 and then
    // shows "-21".
    c.param->GetDisplayForHost(c.value, c.normalized, text);
    EXPECT_STREQ(c.text, text) << c.param->GetNameForHost() << " at " << c.value;
  }

  EXPECT_NEAR(sqrt(980.0 / 19980.0), freq.GetNormalized(1000.0), 1e-15);
  EXPECT_DOUBLE_EQ(1.0, freq.GetNormalized(50000.0));  // clamped first
  double v = 0.0;
  EXPECT_TRUE(depth.MapDisplayText("2.5", &v));
  EXPECT_DOUBLE_EQ(-2.5, v);
  EXPECT_TRUE(mode.MapDisplayText("Fold", &v));
  EXPECT_DOUBLE_EQ(2.0, v);
  // "1e999" contains only digits and an exponent but overflows to infinity when parsed, so it must
  // be refused like the words.
  for (const char* bad : {"nan", "inf", "-INF", "1e999"}) EXPECT_FALSE(freq.MapDisplayText(bad, &v)) << bad;

  freq.Set(1000.0);
  // Values that are not finite are dropped and leave 1000 in place, while a finite value out of
  // range, such as -5 below, is clamped to the nearest limit.
  freq.Set(NAN);
  freq.SetNormalized(INFINITY);
  EXPECT_DOUBLE_EQ(1000.0, freq.Value());
  freq.Set(-5.0);
  EXPECT_DOUBLE_EQ(20.0, freq.Value());
}

TEST(KitHosts, LookUpHostTable) {
  std::string longText(300, 'x');
  std::string lateReaper = longText + "reaper";  // past the 255 characters looked at
  struct Case {
    const char* product;
    int code;
  } cases[] = {
      {"REAPER", 1},         {"Cubase and Reaper", 3}, {"reaper cubase", 3}, {"", 0},
      {"Sonorel", 29},       {"Ardour", 27},           {"Ableton Live", 9},  {"Velk", 30},
      {"Audacity", 0},       {"Adobe Audition", 17},   {"Bitwig", 0},        {lateReaper.c_str(), 0},
  };
  // Names match in any letter case and anywhere in the text. Two known names in one text give 3 in
  // either order, so their position does not decide which one wins.
  for (const Case& c : cases) EXPECT_EQ(c.code, LookUpHost(c.product)) << c.product;
  EXPECT_EQ(0, LookUpHost(nullptr));
}

// A plug-in on the kit that records OnParamChange and answers the tempo query from a record.
VstTimeInfo* gTimeInfo = nullptr;

struct Report {
  VstInt32 opcode;
  VstInt32 index;
  float opt;
};
// The callback is a plain function without a user pointer, so its records are global. They outlast
// a test, and a test that reads them must clear them first.
std::vector<Report> gReports;

// Tempo queries are answered and not recorded; a null gTimeInfo stands for a host that gives no
// time information. Other requests are logged and answered with 0.
VstIntPtr TestHostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(gTimeInfo);
  gReports.push_back(Report{opcode, index, opt});
  return 0;
}

class RecordingPlug : public IPlugVST {
 public:
  // The plug-in has 3 parameters and 4 preset slots. The default preset takes slot 0, which leaves
  // slots 1 to 3 for the tests.
  RecordingPlug() : IPlugVST(IPlugInstanceInfo{TestHostCallback}, 3, "2-2", 4, "Rec", "", "Ordalin", 0x10000, 1, 2) {
    GetParam(0)->InitEnum("Type", 1, 3);
    GetParam(1)->InitInt("Freq", 20, 20, 20000, "Hz");
    GetParam(2)->InitDouble("Bandwidth", 20.0, 1.0, 100.0, 0.5, "%");
    MakeDefaultPreset("---- default ----", 1);
  }
  void OnParamChange(int paramIdx) override { changes.push_back(paramIdx); }
  void SetRate(double rate) { SetSampleRate(rate); }
  std::vector<int> changes;
};

TEST(KitState, RestoreOrderAndTruncatedState) {
  RecordingPlug source;
  source.GetParam(0)->Set(2);
  source.GetParam(1)->Set(1000);
  source.GetParam(2)->Set(50.0);
  ByteChunk state;
  ASSERT_TRUE(source.SerializeParams(&state));
  ASSERT_EQ(24, state.Size());

  RecordingPlug whole;
  // The answer is the position after the last byte read, here 3 * 8 = 24. This state has no
  // version in front, unlike the chunks a host gets.
  EXPECT_EQ(24, whole.UnserializeParams(&state, 0));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), whole.changes);
  EXPECT_DOUBLE_EQ(50.0, whole.GetParam(2)->Value());

  // Cut inside the third value: it takes 0.0 clamped to its minimum, the answer is -1.
  ByteChunk cut;
  cut.PutBytes(state.GetBytes(), 20);
  RecordingPlug truncated;
  EXPECT_EQ(-1, truncated.UnserializeParams(&cut, 0));
  EXPECT_DOUBLE_EQ(2.0, truncated.GetParam(0)->Value());
  EXPECT_DOUBLE_EQ(1000.0, truncated.GetParam(1)->Value());
  EXPECT_DOUBLE_EQ(1.0, truncated.GetParam(2)->Value());
}

TEST(KitState, PresetIntsAndDoublesGiveTheSameBytes) {
  RecordingPlug plug;
  plug.MakePreset("ints", 2, 2000, 12);
  plug.MakePreset("doubles", 2.0, 2000.0, 12.0);
  const IPreset* ints = plug.GetPreset(1);
  const IPreset* doubles = plug.GetPreset(2);
  ASSERT_EQ(24, ints->mChunk.Size());
  // An int and a double argument must both be stored as 8-byte doubles, so the two chunks match
  // byte for byte. Freq is then read back at offset 8.
  EXPECT_TRUE(ints->mChunk.IsEqual(doubles->mChunk));
  double freq = 0.0;
  ints->mChunk.Get(&freq, 8);
  EXPECT_DOUBLE_EQ(2000.0, freq);
  // The values stay in the slot until it is selected.
  EXPECT_DOUBLE_EQ(20.0, plug.GetParam(1)->Value());
  plug.MakePreset("last", 0, 20, 1.0);
  plug.MakePreset("no slot left", 0, 20, 1.0);  // every slot filled: nothing happens
  EXPECT_STREQ("last", plug.GetPresetName(3));
}

TEST(KitHostFacts, SamplesPerBeatAndSampleRate) {
  RecordingPlug plug;
  plug.SetRate(48000.0);
  VstTimeInfo info;
  memset(&info, 0, sizeof(info));
  struct Case {
    bool answered;
    VstInt32 flags;
    double tempo;
    double samplesPerBeat;
  } cases[] = {
      {true, kVstTempoValid, 120.0, 24000.0}, {true, kVstTempoValid, 90.0, 32000.0},
      {true, 0, 120.0, 0.0},                  {true, kVstTempoValid, 0.0, 0.0},
      {true, kVstTempoValid, -60.0, 0.0},     {true, kVstTempoValid, NAN, 0.0},
      {false, kVstTempoValid, 120.0, 0.0},
  };
  // One beat lasts 60 / tempo seconds, so 48000 * 60 / 90 = 32000 samples. A missing answer, a
  // cleared valid flag or an unusable tempo gives 0.
  for (const Case& c : cases) {
    info.flags = c.flags;
    info.tempo = c.tempo;
    gTimeInfo = c.answered ? &info : nullptr;
    EXPECT_DOUBLE_EQ(c.samplesPerBeat, plug.GetSamplesPerBeat()) << c.tempo;
  }
  info.flags = kVstTempoValid;
  info.tempo = 120.0;
  gTimeInfo = &info;
  for (double bad : {0.0, -44100.0, (double)NAN, (double)INFINITY}) {
    // A bad rate must leave 48000 in force, so the answer stays at 24000.
    plug.SetRate(bad);
    EXPECT_DOUBLE_EQ(24000.0, plug.GetSamplesPerBeat()) << bad;
  }
  // info is a local variable, so the global pointer must be reset before the test ends.
  gTimeInfo = nullptr;
}

// An edit pushed through an editor control, as a plug-in does from its own processing.
TEST(KitHostFacts, EditReportsToTheHost) {
  RecordingPlug plug;
  // Cleared after construction, so requests made while the plug-in was built cannot upset the
  // count of 3.
  gReports.clear();
  plug.BeginInformHostOfParamChange(1);
  plug.SetParameterFromGUI(1, 0.5);
  plug.SetParameterFromGUI(1, NAN);  // ignored: no report, no change
  plug.EndInformHostOfParamChange(1);
  ASSERT_EQ(3u, gReports.size());
  EXPECT_EQ(audioMasterBeginEdit, gReports[0].opcode);
  EXPECT_EQ(audioMasterAutomate, gReports[1].opcode);
  EXPECT_EQ(1, gReports[1].index);
  EXPECT_FLOAT_EQ(0.5f, gReports[1].opt);
  EXPECT_EQ(audioMasterEndEdit, gReports[2].opcode);
  EXPECT_EQ(1, gReports[2].index);
  EXPECT_EQ((std::vector<int>{1}), plug.changes);
  // Freq has no shape in this plug-in, so 0.5 maps linearly to 10010 and not to 5015.
  EXPECT_DOUBLE_EQ(20.0 + 19980.0 * 0.5, plug.GetParam(1)->Value());
}

}  // namespace
