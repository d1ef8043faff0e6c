// The kit's fixture plug-in driven through the in-process test host: the record, the
// parameters-ready gate, the vendor sub-requests, state chunks, programs and threads.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "TestHost.h"

namespace {

// Parameter indexes of the fixture. The same order fixes the layout of a state chunk: after a
// 4-byte version, the double for index i starts at byte 4 + 8 * i, so Freq sits at byte 12.
enum { kMode = 0, kFreq, kBypass, kGain };

std::string KitFixturePath() { return FixturePath("KitFixture"); }

// Each test gets a freshly loaded instance. SetUp does not send effOpen, so the gate starts
// closed, and a test that needs audio has to dispatch effOpen or report all four parameters
// itself.
class KitFixtureTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests can use fx() without a
  // check of their own.
  void SetUp() override { ASSERT_TRUE(host.Load(KitFixturePath())) << host.error(); }
  AEffect* fx() { return host.effect(); }
  std::string Display(int index) { return host.DispatchText(effGetParamDisplay, index); }
  // The sub-request number travels in the index argument, and the parameter index or text slot in
  // value.
  VstIntPtr Vendor(VstInt32 sub, VstIntPtr value, void* ptr, float opt = 0.0f) {
    return host.Dispatch(effVendorSpecific, sub, value, ptr, opt);
  }
  // The buffer holds the longest name ProgramModel expects, 255 characters plus the terminator.
  // The "?" stays if the request writes nothing, so an untouched buffer can be told from an empty
  // name.
  std::string ProgramName(int index) {
    char name[300] = "?";
    host.Dispatch(effGetProgramNameIndexed, index, 0, name);
    return name;
  }
  // Sets a parameter through the typed-text request, as a host's edit box does.
  void SetText(int index, const char* text) {
    // The request takes a writable pointer, hence the copy. A failed ASSERT here returns from
    // SetText only; the calling test goes on.
    std::string copy = text;
    ASSERT_EQ(1, host.Dispatch(effString2Parameter, index, 0, &copy[0]));
  }
  // Index 0 asks for the bank chunk and 1 for the program chunk. The request hands back a pointer
  // to bytes the caller did not allocate, so they are copied at once and a later request cannot
  // alter a result under comparison. No data gives an empty vector.
  std::vector<uint8_t> Chunk(int index) {
    void* data = nullptr;
    VstIntPtr size = host.Dispatch(effGetChunk, index, 0, &data);
    if (size <= 0 || !data) return {};
    return std::vector<uint8_t>((uint8_t*)data, (uint8_t*)data + size);
  }
  TestHost host;
};

// Runs one block through one of the three entries with outputs preset to `preset`;
// inputs are 1.0 and -1.0; answers the first output sample of each channel.
enum Entry { kDouble, kReplacing, kAccumulating };
// Buffers of both sample types are filled whichever entry runs, and the branches below use the
// matching set. frames must be at least 1, because sample 0 is read for the answer. Widening a
// float output to double is exact, so callers may compare for equality.
std::vector<double> RunEntry(AEffect* effect, Entry entry, double preset, int frames = 16) {
  std::vector<double> in_d[2], out_d[2];
  std::vector<float> in_f[2], out_f[2];
  double* in_dp[2];
  double* out_dp[2];
  float* in_fp[2];
  float* out_fp[2];
  for (int c = 0; c < 2; ++c) {
    double x = c == 0 ? 1.0 : -1.0;
    in_d[c].assign(frames, x);
    out_d[c].assign(frames, preset);
    in_f[c].assign(frames, (float)x);
    out_f[c].assign(frames, (float)preset);
    in_dp[c] = in_d[c].data();
    out_dp[c] = out_d[c].data();
    in_fp[c] = in_f[c].data();
    out_fp[c] = out_f[c].data();
  }
  if (entry == kDouble) effect->processDoubleReplacing(effect, in_dp, out_dp, frames);
  if (entry == kReplacing) effect->processReplacing(effect, in_fp, out_fp, frames);
  if (entry == kAccumulating) effect->process(effect, in_fp, out_fp, frames);
  std::vector<double> first;
  for (int c = 0; c < 2; ++c) {
    double v = entry == kDouble ? out_d[c][0] : out_f[c][0];
    // every frame of a block must agree with the first
    for (int i = 1; i < frames; ++i) EXPECT_EQ(v, entry == kDouble ? out_d[c][i] : (double)out_f[c][i]) << i;
    first.push_back(v);
  }
  return first;
}

// The host's instance is never opened in this test, so the record, the texts and the capability
// answers must be ready as soon as the library is loaded.
TEST_F(KitFixtureTest, RecordFieldsAndExports) {
  EXPECT_EQ(kEffectMagic, fx()->magic);
  EXPECT_EQ(4, fx()->numParams);
  EXPECT_EQ(6, fx()->numPrograms);
  EXPECT_EQ(2, fx()->numInputs);
  EXPECT_EQ(2, fx()->numOutputs);
  // The comparison is exact, so one extra flag fails it. The chunk flag is absent, yet
  // ChunkRoundTrip expects the chunk requests to be answered all the same.
  EXPECT_EQ(effFlagsCanReplacing | effFlagsCanDoubleReplacing, fx()->flags);  // no editor, no chunks
  EXPECT_EQ(0, fx()->initialDelay);
  EXPECT_EQ(1.0f, fx()->ioRatio);
  // The four characters are packed with the first in the highest byte, which gives 0x6B467831.
  EXPECT_EQ(('k' << 24) | ('F' << 16) | ('x' << 8) | '1', fx()->uniqueID);
  EXPECT_EQ(10203, fx()->version);
  EXPECT_EQ(10203, host.Dispatch(effGetVendorVersion));
  EXPECT_EQ(2400, host.Dispatch(effGetVstVersion));
  EXPECT_EQ(1, host.Dispatch(effGetPlugCategory));
  EXPECT_EQ(('N' << 24) | ('v' << 16) | ('E' << 8) | 'f', host.Dispatch(effIdentify));
  EXPECT_EQ("KitFixture", host.DispatchText(effGetEffectName));
  EXPECT_EQ("Ordalin", host.DispatchText(effGetVendorString));
  EXPECT_EQ("KitFixture Product", host.DispatchText(effGetProductString));
  // With no buffer to write to, the text request must answer 0 instead of storing through the null
  // pointer.
  EXPECT_EQ(0, host.Dispatch(effGetEffectName, 0, 0, nullptr));
  EXPECT_EQ(0, host.Dispatch(effEditGetRect, 0, 0, nullptr));

  struct {
    VstInt32 opcode;
    const char* text;
  } names[] = {{effGetParamName, "Mode"}, {effGetParamName, "Freq"}, {effGetParamLabel, ""}, {effGetParamLabel, "Hz"}};
  // i % 2 is the parameter index: rows 0 and 1 ask for the names of Mode and Freq, rows 2 and 3
  // for their labels. New rows must keep the two parameters alternating.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(names[i].text, host.DispatchText(names[i].opcode, i % 2));
  EXPECT_EQ("Hard", Display(kMode));
  EXPECT_EQ("20", Display(kFreq));
  EXPECT_EQ("Off", Display(kBypass));
  EXPECT_EQ("0", Display(kGain));

  VstPinProperties pin;
  memset(&pin, 0, sizeof(pin));
  EXPECT_EQ(1, host.Dispatch(effGetOutputProperties, 0, 0, &pin));
  EXPECT_STREQ("Output 1", pin.label);
  EXPECT_EQ(kVstPinIsActive | kVstPinIsStereo, pin.flags);
  // The pin still holds the stereo flag from the output query. Expecting the active flag alone
  // below therefore also checks that the plug-in overwrites the flags and does not add to them.
  // Indexes count from 0 and labels from 1, so index 2 is past the last input.
  EXPECT_EQ(1, host.Dispatch(effGetInputProperties, 1, 0, &pin));
  EXPECT_STREQ("Input 2", pin.label);
  EXPECT_EQ(kVstPinIsActive, pin.flags);
  EXPECT_EQ(0, host.Dispatch(effGetInputProperties, 2, 0, &pin));

  // The cast keeps this value positive where VstIntPtr has 64 bits. The same bits widened from a
  // signed 32-bit integer would be negative and would not match.
  EXPECT_EQ((VstIntPtr)0xBEEF0000, host.Dispatch(effCanDo, 0, 0, (void*)"hasCockosExtensions"));
  EXPECT_EQ(0, host.Dispatch(effCanDo, 0, 0, (void*)"hasCockosViewAsConfig"));
  EXPECT_EQ(1, host.Dispatch(effCanDo, 0, 0, (void*)"receiveVstTimeInfo"));
  EXPECT_EQ(0, host.Dispatch(effCanDo, 0, 0, (void*)"sendVstEvents"));
  EXPECT_EQ(0, host.Dispatch(effCanDo, 0, 0, nullptr));

  // Only the two entry points leave the library; "main" makes an instance of its own.
  void* library = dlopen(KitFixturePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library);
  EXPECT_NE(nullptr, dlsym(library, "VSTPluginMain"));
  EXPECT_EQ(nullptr, dlsym(library, "PluginMain"));
  // This is the mangled C++ name of LookUpHost(const char*), an internal function of the kit that
  // must stay hidden.
  EXPECT_EQ(nullptr, dlsym(library, "_Z10LookUpHostPKc"));
  auto legacy = reinterpret_cast<VstPluginMainProc>(dlsym(library, "main"));
  ASSERT_NE(nullptr, legacy);
  // A static can be used in the lambda without a capture, and only a lambda without captures
  // converts to the plain function pointer that the entry point takes.
  static int calls = 0;
  auto callback = [](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) -> VstIntPtr {
    ++calls;
    if (opcode == audioMasterGetProductString && ptr) strcpy((char*)ptr, "other host");
    return 0;
  };
  AEffect* other = legacy(callback);
  ASSERT_NE(nullptr, other);
  EXPECT_NE(fx(), other);
  EXPECT_EQ(4, other->numParams);
  // The second instance is opened and closed through its own dispatcher. effClose has to come
  // before dlclose, because the instance's code lives in the library, and the record is not
  // touched after it.
  other->dispatcher(other, effOpen, 0, 0, nullptr, 0.0f);
  EXPECT_GT(calls, 0);  // it talks to the callback it was given
  other->dispatcher(other, effClose, 0, 0, nullptr, 0.0f);
  dlclose(library);
}

TEST_F(KitFixtureTest, GateOnAllThreeEntries) {
  struct Case {
    Entry entry;
    double closedLeft;  // first sample of channel 0 with the gate closed, outputs preset to 7
    double openLeft;    // after effOpen
  } cases[] = {
      {kDouble, 7.0, 0.5},       // unwritten, then the plug-in's half
      {kReplacing, 0.0, 0.5},    // silence from the cleared internal buffers
      {kAccumulating, 7.0, 7.5}, // silence added
  };
  // The closed cases must all run before effOpen, since nothing in this test closes the gate
  // again.
  for (const Case& c : cases) EXPECT_EQ(c.closedLeft, RunEntry(fx(), c.entry, 7.0)[0]) << c.entry;
  host.Dispatch(effOpen);
  for (const Case& c : cases) {
    std::vector<double> out = RunEntry(fx(), c.entry, 7.0);
    EXPECT_EQ(c.openLeft, out[0]) << c.entry;
    // The plug-in halves its input, so the channels end up 1 apart: 0.5 and -0.5 when replacing,
    // 7.5 and 6.5 when added to the preset 7.
    EXPECT_EQ(c.openLeft - 1.0, out[1]) << c.entry;  // the right input is -1
  }
  // The plug-in asks the tempo each block with the tempo-valid filter.
  bool asked = false;
  for (const HostRequest& r : host.Requests()) asked |= r.opcode == audioMasterGetTime && r.value == kVstTempoValid;
  EXPECT_TRUE(asked);
}

// effOpen is not sent here, so setParameter alone has to open the gate. Mode, Freq and Gain make
// three different indexes by the fifth step, and Bypass as the fourth opens it.
TEST_F(KitFixtureTest, GateOpensAtTheLastUnseenIndex) {
  struct Step {
    int index;
    float value;
    bool openAfter;
  } steps[] = {
      {kMode, 0.0f, false},
      {kMode, 1.0f, false},   // same index again: counts once
      {kFreq, 1.0f, false},
      {kGain, 1.0f, false},
      {kGain, 1.0f, false},   // unchanged value: counts nothing
      {kBypass, 0.0f, true},  // last unseen index
  };
  for (const Step& s : steps) {
    fx()->setParameter(fx(), s.index, s.value);
    // The double entry gives the clearest probe: closed, it leaves the preset 7, and open, it
    // writes 0.5. The probe runs after each step, so it also shows that processing a block does
    // not open the gate by itself.
    bool open = RunEntry(fx(), kDouble, 7.0)[0] == 0.5;
    EXPECT_EQ(s.openAfter, open) << "after index " << s.index;
  }
}

TEST_F(KitFixtureTest, BadValuesAndSizesAreRefused) {
  host.Dispatch(effOpen);
  // The bad sizes and rates that follow must leave this 64 in force. The 200-frame block below
  // then takes slices of 64, 64, 64 and 8 frames.
  host.Dispatch(effSetBlockSize, 0, 64);
  for (VstIntPtr bad : {(VstIntPtr)0, (VstIntPtr)-1}) host.Dispatch(effSetBlockSize, 0, bad);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, NAN);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, -1.0f);
  // Larger than the announced block: processed in slices, every frame written.
  for (Entry entry : {kReplacing, kAccumulating}) {
    // RunEntry compares every frame with the first, so a slice that was skipped or added twice
    // would fail there, not only in this check of the first sample.
    EXPECT_EQ(entry == kReplacing ? 0.5 : 7.5, RunEntry(fx(), entry, 7.0, 200)[0]);
  }
  // No frames: nothing happens.
  for (int frames : {0, -5}) {
    float out[2][4] = {{7, 7, 7, 7}, {7, 7, 7, 7}};
    float in[2][4] = {};
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    // The entry is called directly because RunEntry needs at least one frame. The 7 must survive,
    // which shows that not even the clearing of the outputs takes place.
    fx()->processReplacing(fx(), ins, outs, frames);
    EXPECT_EQ(7.0f, out[0][0]);
  }

  fx()->setParameter(fx(), kFreq, 0.5f);
  for (float bad : {NAN, INFINITY, -INFINITY}) fx()->setParameter(fx(), kFreq, bad);
  EXPECT_EQ(0.5f, fx()->getParameter(fx(), kFreq));
  for (const char* bad : {"nan", "inf", "-inf"}) {
    std::string text = bad;
    EXPECT_EQ(0, host.Dispatch(effString2Parameter, kFreq, 0, &text[0])) << bad;
  }
  // The value is still the one set by 0.5 above. Freq follows a square curve from 20 to 20000: 20
  // + 19980 * 0.5 * 0.5 = 5015.
  EXPECT_EQ("5015", Display(kFreq));
  EXPECT_EQ(0, host.Dispatch(effString2Parameter, 9, 0, nullptr));
  // Without text the request only tells whether the index is a parameter: 1 for Freq, 0 for index
  // 9 above.
  EXPECT_EQ(1, host.Dispatch(effString2Parameter, kFreq, 0, nullptr));
  EXPECT_EQ(0.0f, fx()->getParameter(fx(), 9));
  // There is nothing to compare afterwards; the step passes if the call returns without a crash.
  fx()->setParameter(fx(), 9, 0.5f);  // outside the parameters: ignored
}

TEST_F(KitFixtureTest, SpeakerArrangementConnectsChannels) {
  host.Dispatch(effOpen);
  VstSpeakerArrangement in, out;
  memset(&in, 0, sizeof(in));
  memset(&out, 0, sizeof(out));
  in.numChannels = 2;
  out.numChannels = 1;  // the second output is left to the host
  // The input arrangement travels as an integer in the value argument and the output arrangement
  // in the pointer argument. With 2 in and 1 out, only outL may be written, and outR keeps its 7.
  EXPECT_EQ(1, host.Dispatch(effSetSpeakerArrangement, 0, (VstIntPtr)&in, &out));
  float inL[8], inR[8], outL[8], outR[8];
  for (int i = 0; i < 8; ++i) inL[i] = inR[i] = 1.0f, outL[i] = outR[i] = 7.0f;
  float* ins[2] = {inL, inR};
  float* outs[2] = {outL, outR};
  fx()->processReplacing(fx(), ins, outs, 8);
  EXPECT_EQ(0.5f, outL[7]);
  EXPECT_EQ(7.0f, outR[7]);

  VstSpeakerArrangement* gotIn = nullptr;
  VstSpeakerArrangement* gotOut = nullptr;
  // Here the two arguments are addresses of pointers. The plug-in stores pointers to arrangements
  // in them and does not fill in structures supplied by the caller.
  EXPECT_EQ(1, host.Dispatch(effGetSpeakerArrangement, 0, (VstIntPtr)&gotIn, &gotOut));
  ASSERT_NE(nullptr, gotIn);
  ASSERT_NE(nullptr, gotOut);
}

TEST_F(KitFixtureTest, VendorSubRequests) {
  const VstIntPtr kHandled = 0xBEEF;
  struct DisplayCase {
    int index;
    float normalized;
    VstIntPtr result;
    const char* text;  // "?" = left untouched
  } displays[] = {
      {kMode, 0.5f, kHandled, "Hard"},  {kMode, 1.0f, kHandled, "Fold"}, {kFreq, 0.5f, kHandled, "5015"},
      {kBypass, 1.0f, kHandled, "On"},  {kGain, 0.75f, kHandled, "12.00"}, {kGain, 0.5f, kHandled, "0"},
      {4, 0.5f, kHandled, "?"},         {-1, 0.5f, kHandled, "?"},
  };
  for (const DisplayCase& c : displays) {
    // The text is reset for each case, so "?" afterwards means nothing was written. Indexes 4 and
    // -1 are still reported as handled, unlike the step count below, which answers 0 for an index
    // out of range.
    char text[64] = "?";
    EXPECT_EQ(c.result, Vendor(kVendorParamDisplay, c.index, text, c.normalized)) << c.index;
    EXPECT_STREQ(c.text, text) << c.index;
  }
  EXPECT_EQ(0, Vendor(kVendorParamDisplay, kMode, nullptr, 0.5f));

  struct StepsCase {
    int index;
    VstIntPtr result;
    VstInt32 steps;  // -7 = left untouched
  } steps[] = {{kMode, kHandled, 3}, {kBypass, kHandled, 2}, {kFreq, 0, -7}, {kGain, 0, -7}, {4, 0, -7}};
  // Only parameters with a short list of choices have a step count. Freq holds whole numbers but
  // is still refused, and a refused request must leave n at -7.
  for (const StepsCase& c : steps) {
    VstInt32 n = -7;
    EXPECT_EQ(c.result, Vendor(kVendorParamSteps, c.index, &n)) << c.index;
    EXPECT_EQ(c.steps, n) << c.index;
  }
  // A null pointer still gets the handled answer here, while the display request above answers 0
  // for one.
  EXPECT_EQ(kHandled, Vendor(kVendorParamSteps, kMode, nullptr));

  char freqText[32];
  // This inverts the square curve: 1000 Hz lies (1000 - 20) / (20000 - 20) of the way up the
  // range, and its root is about 0.2215. The texts are compared character by character, so the 17
  // decimals must match.
  snprintf(freqText, sizeof(freqText), "%.17f", sqrt(980.0 / 19980.0));
  struct TextCase {
    int index;
    const char* in;
    VstIntPtr result;
    const char* out;
  } texts[] = {
      {kMode, "Fold", kHandled, "1.00000000000000000"},  {kMode, "Soft", kHandled, "0.00000000000000000"},
      {kFreq, "1000", kHandled, freqText},               {kGain, "12", kHandled, "0.75000000000000000"},
      {kGain, "99", kHandled, "1.00000000000000000"},    {kFreq, "", kHandled, ""},
      {kFreq, "nan", 0, "nan"},                          {4, "1000", 0, "1000"},
  };
  // The buffer is both input and output: the typed text is replaced by its normalized value. An
  // out-of-range "99" is clamped to 1, an empty text is handled but stays empty, and a refused
  // text is left as typed.
  for (const TextCase& c : texts) {
    char text[64];
    strcpy(text, c.in);
    EXPECT_EQ(c.result, Vendor(kVendorString2Param, c.index, text)) << c.in;
    EXPECT_STREQ(c.out, text) << c.in;
  }
  EXPECT_EQ(0, Vendor(kVendorString2Param, kFreq, nullptr));
  EXPECT_EQ("20", Display(kFreq));  // the typed text sets nothing by itself

  // Text states: set, get, cut to the entry's 15 characters, bad indexes.
  char set[64] = "hello";
  // One sub-request serves both directions. A buffer holding text stores it, and an empty buffer,
  // like get0 and get1 below, is filled with what was stored.
  EXPECT_EQ(kHandled, Vendor(kVendorParamString, 0, set));
  char longText[64] = "abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(kHandled, Vendor(kVendorParamString, 1, longText));
  char get0[64] = "", get1[64] = "";
  EXPECT_EQ(kHandled, Vendor(kVendorParamString, 0, get0));
  EXPECT_EQ(kHandled, Vendor(kVendorParamString, 1, get1));
  EXPECT_STREQ("hello", get0);
  EXPECT_STREQ("abcdefghijklmno", get1);
  for (VstIntPtr bad : {(VstIntPtr)2, (VstIntPtr)-1}) EXPECT_EQ(0, Vendor(kVendorParamString, bad, set)) << bad;
  EXPECT_EQ(0, Vendor(kVendorParamString, 0, nullptr));

  EXPECT_EQ(0, Vendor(kVendorStateVersion, 12000, nullptr));
  EXPECT_EQ(0, Vendor(99, 0, set));
  const VstInt32 kWheel = ('s' << 24) | ('t' << 16) | ('C' << 8) | 'A';
  EXPECT_EQ(0, Vendor(kWheel, ('W' << 24) | ('h' << 16) | ('e' << 8) | 'e', nullptr, 1.0f));  // no editor
}

TEST_F(KitFixtureTest, HostIsAskedOnceAtTheFirstOpen) {
  // These are set after SetUp has loaded the plug-in and before effOpen, so they are in place for
  // the first open. The second effOpen must not ask again.
  host.product = "REAPER";
  host.vendor_version = 61234;
  host.Dispatch(effOpen);
  host.Dispatch(effOpen);
  EXPECT_EQ(1, host.CountRequests(audioMasterGetProductString));
  EXPECT_EQ(1, host.CountRequests(audioMasterGetVendorVersion));
}

TEST_F(KitFixtureTest, ChunkRoundTrip) {
  host.Dispatch(effOpen);
  SetText(kMode, "Fold");
  SetText(kFreq, "1000");
  SetText(kBypass, "On");
  SetText(kGain, "-3.25");
  char state[16] = "saved";
  Vendor(kVendorParamString, 1, state);

  for (int index : {0, 1}) {  // bank chunk, program chunk
    std::vector<uint8_t> bytes = Chunk(index);
    // Each text is a 4-byte length followed by its characters without a terminator. The total is 4
    // + 32 + 5 + 9 = 50 bytes, the same for bank and program.
    ASSERT_EQ(4u + 4 * 8 + (4 + 1) + (4 + 5), bytes.size());  // empty state 0 is kept as "0"
    int32_t version;
    memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(10203, version);
    double freq;
    // The chunk holds the plain value, 1000, and not the normalized one. memcpy is used because
    // byte 12 of the buffer need not be aligned for a double.
    memcpy(&freq, bytes.data() + 4 + 8, 8);
    EXPECT_EQ(1000.0, freq);

    TestHost other;
    ASSERT_TRUE(other.Load(KitFixturePath()));
    other.Dispatch(effOpen);
    EXPECT_EQ(1, other.Dispatch(effSetChunk, index, (VstIntPtr)bytes.size(), bytes.data()));
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Display(p), other.DispatchText(effGetParamDisplay, p)) << p;
    char get[64] = "";
    other.Dispatch(effVendorSpecific, kVendorParamString, 1, get);
    EXPECT_STREQ("saved", get);
    void* data = nullptr;
    VstIntPtr size = other.Dispatch(effGetChunk, index, 0, &data);
    ASSERT_EQ((VstIntPtr)bytes.size(), size);
    // Saving again must give identical bytes, so a restore loses nothing, not even digits the
    // displays round away.
    EXPECT_EQ(0, memcmp(bytes.data(), data, size));
  }
}

TEST_F(KitFixtureTest, TruncatedAndDamagedChunks) {
  host.Dispatch(effOpen);
  SetText(kMode, "Fold");
  SetText(kFreq, "1000");
  std::vector<uint8_t> bytes = Chunk(1);
  ASSERT_GE(bytes.size(), 4u + 32);

  TestHost other;
  ASSERT_TRUE(other.Load(KitFixturePath()));
  other.Dispatch(effOpen);
  // The helper works on the second instance, since the fixture's SetText goes to host. It takes a
  // string by pointer because the request needs a writable buffer.
  auto set = [&](std::string* t, int p) { other.Dispatch(effString2Parameter, p, 0, &(*t)[0]); };
  std::string on = "On", gain = "6";
  set(&on, kBypass);
  set(&gain, kGain);

  // Version and two values: the third is cut off and takes its minimum; the fourth stays.
  EXPECT_EQ(0, other.Dispatch(effSetChunk, 1, 4 + 20, bytes.data()));
  // The 24 bytes hold the version, two whole doubles and 4 of the third's 8 bytes. The answer is
  // 0, yet Mode and Freq are already applied: a failed restore is not rolled back.
  EXPECT_EQ("Fold", other.DispatchText(effGetParamDisplay, kMode));
  EXPECT_EQ("1000", other.DispatchText(effGetParamDisplay, kFreq));
  EXPECT_EQ("Off", other.DispatchText(effGetParamDisplay, kBypass));
  EXPECT_EQ("6.00", other.DispatchText(effGetParamDisplay, kGain));

  // Too short for a version, or a negative size: refused, nothing changes.
  set(&on, kBypass);
  EXPECT_EQ(0, other.Dispatch(effSetChunk, 1, 3, bytes.data()));
  EXPECT_EQ(0, other.Dispatch(effSetChunk, 1, -8, bytes.data()));
  EXPECT_EQ(0, other.Dispatch(effSetChunk, 1, 8, nullptr));
  EXPECT_EQ("On", other.DispatchText(effGetParamDisplay, kBypass));

  // A stored NaN is not applied; the rest of the state is.
  std::vector<uint8_t> damaged = bytes;
  double nan = NAN;
  memcpy(damaged.data() + 4 + 8, &nan, 8);
  // 300 differs from the 1000 first saved, so the check below shows that the damaged value was
  // skipped and the current one kept. The answer is still 1.
  std::string f = "300";
  set(&f, kFreq);
  EXPECT_EQ(1, other.Dispatch(effSetChunk, 1, (VstIntPtr)damaged.size(), damaged.data()));
  EXPECT_EQ("300", other.DispatchText(effGetParamDisplay, kFreq));
  EXPECT_EQ("Off", other.DispatchText(effGetParamDisplay, kBypass));
}

TEST_F(KitFixtureTest, ProgramModel) {
  host.Dispatch(effOpen);
  struct {
    int index;
    const char* name;
  } names[] = {{0, "---- default ----"}, {1, "Hard 1000"}, {2, "Fold 500"}, {3, "- 4 -"}, {5, "- 6 -"}, {6, ""}};
  // Unfilled slots are numbered from 1, so index 3 reads "- 4 -". Index 6 is past the last program
  // and must overwrite the "?" with an empty text.
  for (const auto& n : names) EXPECT_EQ(n.name, ProgramName(n.index)) << n.index;
  EXPECT_EQ(0, host.Dispatch(effGetProgramNameIndexed, 6, 0, nullptr));
  EXPECT_EQ(0, host.Dispatch(effGetProgramNameIndexed, 0, 0, nullptr));
  EXPECT_EQ(1, host.Dispatch(effGetProgramNameIndexed, 0, 0, (void*)std::string(300, ' ').data()));

  // This edit belongs to program 0. Selecting program 1 stores the current state in the slot being
  // left, which is why 777 comes back at the end.
  SetText(kFreq, "777");
  host.Dispatch(effSetProgram, 0, 1);
  EXPECT_EQ(1, host.Dispatch(effGetProgram));
  EXPECT_EQ("Hard", Display(kMode));
  EXPECT_EQ("1000", Display(kFreq));
  EXPECT_EQ("6.00", Display(kGain));
  host.Dispatch(effSetProgram, 0, 2);
  EXPECT_EQ("Fold", Display(kMode));
  EXPECT_EQ("-12.00", Display(kGain));  // given as an int

  // An unfilled slot is named on first selection and changes no parameter.
  host.Dispatch(effSetProgram, 0, 3);
  // User presets are counted by first selection, not by slot, so index 3 becomes number 1. Freq
  // still shows the 500 of program 2.
  EXPECT_EQ("user preset 1", ProgramName(3));
  EXPECT_EQ("500", Display(kFreq));
  SetText(kFreq, "4321");
  host.Dispatch(effSetProgram, 0, 4);
  EXPECT_EQ("user preset 2", ProgramName(4));
  host.Dispatch(effSetProgram, 0, 3);  // what was current when it was left
  EXPECT_EQ("4321", Display(kFreq));
  host.Dispatch(effSetProgram, 0, 0);  // the default slot got the state current when first left
  EXPECT_EQ("777", Display(kFreq));
  host.Dispatch(effSetProgram, 0, 99);  // outside: the current program stays
  EXPECT_EQ(0, host.Dispatch(effGetProgram));

  std::string longName(300, 'n');
  host.Dispatch(effSetProgramName, 0, 0, &longName[0]);
  EXPECT_EQ(std::string(255, 'n'), ProgramName(0));
  EXPECT_EQ(0, host.Dispatch(effSetProgramName, 0, 0, nullptr));
}

// Two instances of one library created and opened on two threads at once, many times.
TEST(KitFixtureThreads, ConcurrentCreateAndOpen) {
  const int kRounds = 40;
  // Keeps the library mapped, so every round shares one library-wide counter.
  void* keep = dlopen(KitFixturePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, keep);
  int released[2] = {0, 0};
  // The thread returns on a failed load and asserts nothing; the shortfall shows in the counters.
  // Each thread adds only to its own element of released, so no lock is needed.
  auto worker = [&](int slot) {
    for (int round = 0; round < kRounds; ++round) {
      TestHost host;
      if (!host.Load(KitFixturePath())) return;
      host.Dispatch(effOpen);
      host.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
      host.Dispatch(effSetBlockSize, 0, 256);
      std::vector<std::vector<double>> in(2, std::vector<double>(64, 1.0));
      std::vector<std::vector<double>> out = host.ProcessDouble(in, 64);
      // The last of the 64 frames must be half the input, which takes an open gate and a fully
      // processed block.
      if (out.size() == 2 && out[0][63] == 0.5) ++released[slot];
      host.Unload();
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  // Both joins must precede the checks, because the threads write to released through a reference.
  // The library is released last, once no thread can be running its code.
  a.join();
  b.join();
  EXPECT_EQ(kRounds, released[0]);
  EXPECT_EQ(kRounds, released[1]);
  dlclose(keep);
}

}  // namespace
