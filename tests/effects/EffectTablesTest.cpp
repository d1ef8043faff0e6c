// What the three effects declare to a host: identity, parameters with their display
// texts and steps, and the factory programs, each checked against one table.
#include <gtest/gtest.h>

#include <cstring>

#include "EffectHost.h"

namespace {

// Each test walks a constant table and loads a new TestHost for every row, so nothing set on one
// instance can colour the next row. The module name in a row picks the plug-in to load through
// EffectPath, and the answers to the host's opcodes are then compared with the rest of the row.
// kParams serves two tests: the parameter test compares it directly, while the program test uses
// it through ShownValue to turn display texts back into the plain numbers listed in kPrograms. A
// new or reordered parameter therefore has to be changed in both tables.
struct IdentityRow {
  const char* module;
  int params, programs;
  const char* unique_id;
  int version;
};

const IdentityRow kIdentities[] = {
    {"Wendrel", 9, 15, "b1gQ", 13000},
    {"Caskoro", 6, 25, "ug2b", 11000},
    {"Lumetto", 7, 10, "pmev", 12000},
};

// Packs the first character into the highest byte, so "b1gQ" gives 0x62316751. The text must have
// at least four characters, and the ones after the fourth are ignored.
VstInt32 FourCC(const char* s) { return (s[0] << 24) | (s[1] << 16) | (s[2] << 8) | s[3]; }

TEST(EffectTables, IdentityAsAHostSeesIt) {
  for (const IdentityRow& row : kIdentities) {
    SCOPED_TRACE(row.module);
    TestHost host;
    // ASSERT leaves the whole test, so after a module that fails to load the later rows are not
    // checked; the EXPECT lines below let the loop go on.
    ASSERT_TRUE(host.Load(EffectPath(row.module))) << host.error();
    AEffect* e = host.effect();
    EXPECT_EQ(row.params, e->numParams);
    EXPECT_EQ(row.programs, e->numPrograms);
    EXPECT_EQ(2, e->numInputs);
    EXPECT_EQ(2, e->numOutputs);
    EXPECT_EQ(FourCC(row.unique_id), e->uniqueID);
    EXPECT_EQ(row.version, e->version);
    EXPECT_EQ(0, e->initialDelay);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & effFlagsCanDoubleReplacing);
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    EXPECT_FALSE(e->flags & effFlagsProgramChunks);
    EXPECT_FALSE(e->flags & effFlagsIsSynth);
    // The module name does double duty: it locates the plug-in and must also be the effect name it
    // reports.
    EXPECT_EQ(row.module, host.DispatchText(effGetEffectName));
    EXPECT_EQ("Ordalin", host.DispatchText(effGetVendorString));
    EXPECT_EQ("", host.DispatchText(effGetProductString));
    // The version is declared twice, in the AEffect structure and as the answer to this opcode,
    // and both have to agree with the one table value.
    EXPECT_EQ(row.version, host.Dispatch(effGetVendorVersion));
  }
}

// One parameter: its texts at every value for a list, or its range for a number.
struct ParamRow {
  const char* module;
  int index;
  const char* name;
  const char* label;
  const char* default_text;
  std::vector<const char*> texts;  // list parameters: one per value
  int lo, hi;                      // number parameters: the plain range
  // Exponent from the normalized value x to the plain one: lo + (hi - lo) * x^shape. With 1 the
  // range is linear; with 2 the lower part of the range gets more of the travel. List rows do not
  // use it.
  double shape;
};

// The position in a rate list is the parameter's plain value, and each effect has its own list:
// "1/4" is 6 here, 12 for Caskoro and 9 for Lumetto. The three lists must stay above kParams,
// which copies them during static initialization, in order of definition.
const std::vector<const char*> kWendrelRates = {
    "1/16", "1/8T", "1/16D", "1/8",  "1/4T", "1/8D",  "1/4",  "1/2T",  "1/4D",  "1/2",
    "1/1T", "1/2D", "1/1",   "2/1T", "1/1D", "2/1",   "4/1T", "2/1D",  "4/1",   "8/1T",
    "4/1D", "8/1",  "16/1T", "8/1D", "16/1", "32/1T", "16/1D", "32/1"};
const std::vector<const char*> kCaskoroRates = {
    "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8", "1/4T", "1/8D", "1/4",
    "1/2T", "1/4D",  "1/2",   "1/1T", "1/2D",  "1/1",   "2/1T", "1/1D", "2/1",   "4/1T", "2/1D", "4/1"};
const std::vector<const char*> kLumettoRates = {
    "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8",  "1/4T",  "1/8D", "1/4",   "1/2T",
    "1/4D", "1/2",   "1/1T",  "1/2D", "1/1",  "2/1T",  "1/1D", "2/1",   "4/1T", "2/1D",  "4/1",
    "8/1T", "4/1D",  "8/1",   "16/1T", "8/1D", "16/1", "32/1T", "16/1D", "32/1"};

// An empty text list marks a number parameter and selects the other branch of the test below; list
// rows leave lo and hi at 0. The index column must match the effect's own parameter numbers,
// because it is sent to the host and also picks the entry in a program's values.
const ParamRow kParams[] = {
    {"Wendrel", 0, "Filter Type", "", "Highpass", {"Lowpass", "Highpass", "Bandpass"}, 0, 0, 1},
    {"Wendrel", 1, "Filter Freq", "Hz", "20", {}, 20, 20000, 2},
    {"Wendrel", 2, "Filter Bandwidth", "%", "20", {}, 1, 100, 1},
    {"Wendrel", 3, "Filter Mix", "%", "100", {}, 0, 100, 1},
    {"Wendrel", 4, "LFO Target", "", "No Assign", {"No Assign", "Filter Freq", "Filter Bandwidth", "Filter Mix"}, 0, 0, 1},
    {"Wendrel", 5, "LFO Wave", "", "Sine", {"Sine", "Triangle", "Saw", "Saw Rev", "Sine Half", "Sine Half 2"}, 0, 0, 1},
    {"Wendrel", 6, "LFO Rate", "", "2/1", kWendrelRates, 0, 0, 1},
    {"Wendrel", 7, "LFO Depth", "%", "90", {}, 0, 100, 1},
    {"Wendrel", 8, "LFO Reset", "", "No", {"No", "Yes"}, 0, 0, 1},
    {"Caskoro", 0, "Delay Rate", "", "1/4", kCaskoroRates, 0, 0, 1},
    {"Caskoro", 1, "Ping Pong", "", "Normal", {"Triplet", "Dotted", "Normal", "Triplet 2", "Dotted 2"}, 0, 0, 1},
    {"Caskoro", 2, "Pan Width", "%", "90", {}, -100, 100, 1},
    {"Caskoro", 3, "Feedback", "%", "60", {}, 0, 99, 1},
    {"Caskoro", 4, "Dry Mix", "%", "100", {}, 0, 100, 1},
    {"Caskoro", 5, "Wet Mix", "%", "50", {}, 0, 100, 1},
    {"Lumetto", 0, "OSC Rate", "", "1/1", kLumettoRates, 0, 0, 1},
    {"Lumetto", 1, "OSC Wave", "", "Sine", {"Sine", "Triangle", "Saw", "Saw Rev", "Square", "Sine Half", "Sine Half 2"}, 0, 0, 1},
    {"Lumetto", 2, "Start Position", "%", "25", {}, 0, 100, 1},
    {"Lumetto", 3, "Pan Width", "%", "70", {}, 0, 100, 1},
    {"Lumetto", 4, "Pan Offset", "", "0", {}, -100, 100, 1},
    {"Lumetto", 5, "Sides Vol Amplify", "dB", "3", {}, 0, 22, 1},
    {"Lumetto", 6, "OSC Rate(ms)", "ms", "2000", {}, 31, 64000, 1},
};

TEST(EffectTables, ParametersNamesTextsAndSteps) {
  for (const ParamRow& row : kParams) {
    SCOPED_TRACE(std::string(row.module) + " " + row.name);
    TestHost host;
    ASSERT_TRUE(host.Load(EffectPath(row.module))) << host.error();
    EXPECT_EQ(row.name, host.DispatchText(effGetParamName, row.index));
    EXPECT_EQ(row.label, host.DispatchText(effGetParamLabel, row.index));
    EXPECT_EQ(row.default_text, ParamDisplay(host, row.index));
    EXPECT_EQ(1, host.Dispatch(effCanBeAutomated, row.index));

    // Starts at a value no step count can have, so that the number branch can tell that the effect
    // left it unwritten.
    VstInt32 steps = -1;
    VstIntPtr answer = host.Dispatch(effVendorSpecific, kVendorParamSteps, row.index, &steps);
    if (!row.texts.empty()) {
      EXPECT_EQ(kVendorHandled, answer);
      // The count is of values, not of the intervals between them: 3 for the filter type.
      EXPECT_EQ((int)row.texts.size(), steps);
      // Values are spread evenly from 0 to 1 over the intervals, so "Highpass", value 1 of 0 to 2,
      // sits at 0.5. A list needs at least two texts, or the divisions by last have a zero
      // divisor.
      const int last = (int)row.texts.size() - 1;
      for (int v = 0; v <= last; ++v) {
        EXPECT_EQ(row.texts[v], DisplayAt(host, row.index, (float)v / (float)last)) << "value " << v;
        // Typed text back to the same normalized value.
        char typed[64];
        // The buffer carries the text in and the answer out, so it is filled again for each value.
        std::snprintf(typed, sizeof(typed), "%s", row.texts[v]);
        EXPECT_EQ(kVendorHandled, host.Dispatch(effVendorSpecific, kVendorString2Param, row.index, typed));
        // The answer comes back as decimal text, "Highpass" becoming 0.5. The tolerance is far
        // below float precision, so a value such as 1/27 has to be written with about twelve
        // decimals.
        EXPECT_NEAR((double)v / last, std::atof(typed), 1e-12) << row.texts[v];
      }
    } else {
      EXPECT_EQ(0, answer);
      EXPECT_EQ(-1, steps);
      // At both ends the shape has no effect, since 0 and 1 stay themselves under a positive
      // exponent; these two lines check the range alone.
      EXPECT_EQ(std::to_string(row.lo), DisplayAt(host, row.index, 0.0f));
      EXPECT_EQ(std::to_string(row.hi), DisplayAt(host, row.index, 1.0f));
      // The middle of the normalized range through the parameter's shape.
      double mid = row.lo + (row.hi - row.lo) * std::pow(0.5, row.shape);
      // Halves round up: the filter bandwidth has its middle at 50.5 and shows 51. For the filter
      // frequency, 20 + 19980 * 0.25 gives 5015, where a linear range would show 10010.
      EXPECT_EQ(std::to_string((int)std::floor(mid + 0.5)), DisplayAt(host, row.index, 0.5f));
    }
  }
}

// Program names by index, and the values each factory program sets, in parameter order.
struct ProgramRow {
  const char* module;
  int program;
  const char* name;
  std::vector<int> values;  // empty: a slot without factory values
};

// Values are plain ones: a position for a list, the shown number otherwise. "Classic Delay" starts
// with 9 and 2, which are "1/8" and "Normal" in Caskoro's lists. Rows are found by their program
// number, so a slot may be left out. Names of empty slots count from one, program 13 being "- 14
// -".
const ProgramRow kPrograms[] = {
    {"Wendrel", 0, "---- default ----", {}},
    {"Wendrel", 1, "1 oct bandwidth", {2, 2000, 12, 100, 0, 0, 15, 90, 0}},
    {"Wendrel", 2, "1x2 oct bandwidth", {2, 2000, 25, 100, 0, 0, 15, 90, 0}},
    {"Wendrel", 3, "2x2 oct bandwidth", {2, 2000, 50, 100, 0, 0, 15, 90, 0}},
    {"Wendrel", 4, "3x2 oct bandwidth", {2, 2000, 100, 100, 0, 0, 15, 90, 0}},
    {"Wendrel", 5, "High Frequencies", {1, 8000, 40, 100, 0, 0, 15, 90, 0}},
    {"Wendrel", 6, "High Phaser", {2, 8000, 20, 100, 1, 0, 3, 40, 0}},
    {"Wendrel", 7, "Low Frequencies", {0, 3000, 40, 100, 0, 0, 15, 90, 0}},
    {"Wendrel", 8, "Middle Frequencies", {2, 2000, 30, 100, 0, 0, 15, 90, 0}},
    {"Wendrel", 9, "Oscillating Filter", {2, 3000, 5, 100, 3, 1, 9, 100, 0}},
    {"Wendrel", 10, "Oscillating Freq", {1, 8000, 50, 100, 1, 1, 12, 60, 0}},
    {"Wendrel", 11, "Phaser", {2, 6000, 20, 80, 1, 0, 3, 50, 0}},
    {"Wendrel", 12, "Vibrato", {2, 6000, 20, 80, 3, 0, 0, 60, 0}},
    {"Wendrel", 13, "- 14 -", {}},
    {"Wendrel", 14, "- 15 -", {}},
    {"Caskoro", 0, "---- default ----", {}},
    {"Caskoro", 1, "Classic Delay", {9, 2, 90, 60, 70, 60}},
    {"Caskoro", 2, "Classic Delay Triplet", {9, 0, 90, 60, 70, 60}},
    {"Caskoro", 3, "Bright Room", {0, 2, 100, 60, 100, 70}},
    {"Caskoro", 4, "Dark Room", {1, 2, 90, 50, 60, 60}},
    {"Caskoro", 5, "Etheric Room", {1, 2, 100, 90, 90, 50}},
    {"Caskoro", 6, "Resonant Room", {0, 2, 100, 80, 100, 60}},
    {"Caskoro", 7, "Distant Echoes", {21, 2, 100, 60, 60, 50}},
    {"Caskoro", 8, "Distant Echoes 2", {20, 2, 100, 70, 60, 40}},
    {"Caskoro", 9, "Harp", {3, 2, 90, 80, 70, 50}},
    {"Caskoro", 10, "Long Delay", {9, 2, 90, 80, 80, 70}},
    {"Caskoro", 11, "Very Long Delay", {9, 2, 90, 90, 70, 50}},
    {"Caskoro", 12, "Don't Stop", {9, 2, 90, 96, 70, 50}},
    {"Caskoro", 13, "Light Drops", {2, 2, 90, 80, 70, 50}},
    {"Caskoro", 14, "Only Delay", {12, 2, 90, 60, 0, 90}},
    {"Caskoro", 15, "Quiet Delay", {6, 2, 90, 80, 50, 30}},
    {"Caskoro", 16, "Quiet Delay Dotted", {6, 1, 90, 80, 50, 30}},
    {"Caskoro", 17, "Relaxation", {6, 2, 90, 80, 60, 40}},
    {"Caskoro", 18, "Relaxation Dotted", {6, 4, 90, 80, 60, 40}},
    {"Caskoro", 19, "Stereo Enhanced", {9, 2, 100, 70, 100, 70}},
    {"Caskoro", 20, "Stereo Enhanced 2", {9, 0, 100, 70, 100, 70}},
    {"Caskoro", 21, "- 22 -", {}},
    {"Caskoro", 24, "- 25 -", {}},
    {"Lumetto", 0, "---- default ----", {}},
    {"Lumetto", 1, "Chill pan", {21, 0, 25, 80, 0, 6, 8000}},
    {"Lumetto", 2, "Increase Volume on Sides", {15, 0, 25, 90, 0, 12, 2000}},
    {"Lumetto", 3, "Play on the Right", {15, 5, 25, 70, 30, 6, 2000}},
    {"Lumetto", 4, "Play on the Left", {15, 6, 25, 70, -30, 6, 2000}},
    {"Lumetto", 5, "Stereo Drum", {9, 4, 25, 70, 0, 6, 500}},
    {"Lumetto", 6, "Stereo Pluck", {15, 0, 0, 100, 0, 6, 2000}},
    {"Lumetto", 7, "Flip Stereo Pluck ", {15, 0, 50, 100, 0, 6, 2000}},
    {"Lumetto", 8, "- 9 -", {}},
    {"Lumetto", 9, "- 10 -", {}},
};

// Plain value of a parameter read back through its display at the current value.
int ShownValue(TestHost& host, const ParamRow& row) {
  std::string shown = ParamDisplay(host, row.index);
  // List texts have to be tried first, because many begin with digits: Caskoro's "1/8" must give
  // 9, while atoi would stop at the slash and give 1. For number parameters the list is empty and
  // the loop does nothing.
  for (size_t v = 0; v < row.texts.size(); ++v)
    if (shown == row.texts[v]) return (int)v;
  return std::atoi(shown.c_str());
}

TEST(EffectTables, FactoryProgramsNamesAndValues) {
  for (const ProgramRow& row : kPrograms) {
    SCOPED_TRACE(std::string(row.module) + " program " + std::to_string(row.program));
    TestHost host;
    ASSERT_TRUE(host.Load(EffectPath(row.module))) << host.error();
    host.Start(44100.0, 1024);
    char name[512] = {0};
    host.Dispatch(effGetProgramNameIndexed, row.program, 0, name);
    // The comparison is exact, including the trailing space in one of Lumetto's names.
    EXPECT_STREQ(row.name, name);
    if (row.values.empty()) continue;
    // The program number travels as the value here, but as the index in the name request above,
    // which works without selecting the program.
    host.Dispatch(effSetProgram, 0, row.program);
    EXPECT_EQ(row.program, host.Dispatch(effGetProgram));
    for (const ParamRow& param : kParams) {
      // kParams has a row for each parameter of each module, so this filter leaves exactly the
      // values of the program to compare. A values list shorter than the module's parameter count
      // would be read past its end.
      if (std::strcmp(param.module, row.module) != 0) continue;
      EXPECT_EQ(row.values[param.index], ShownValue(host, param)) << param.name;
    }
  }
}

}  // namespace
