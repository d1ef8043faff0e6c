// Project files: the golden file written byte for byte, the round trip, and what the reader makes of bad input.
#include <math.h>

#include <functional>
#include <ostream>

#include "ProjectFixture.h"

namespace {

// Holds copies instead of pointers into App, so a snapshot can still be compared after a load has
// replaced the project it was taken from.
struct TrackValues {
  std::string name;
  int chainPos;
  bool muted, solo;
  int program;
  std::vector<float> params;
};
// `points` keeps unused entries too, so its indices match the control's point slots; `order` holds
// those indices up to the first negative one.
struct LaneValues {
  int track, param;
  bool snap;
  int pointCount;
  std::vector<EnvelopePoint> points;
  std::vector<int> order;
};
struct ProjectValues {
  int rate, tempo, duration;
  float volume;
  double position;
  bool looping;
  int exportFormat, oggKbps;
  std::string exportPath;
  std::vector<TrackValues> tracks;
  std::vector<LaneValues> lanes;
};

// Reads the open project from the globals and App into plain values. It changes nothing, so a test
// can call it before and after a load and hand both results to ExpectSameProject.
ProjectValues Snapshot() {
  ProjectValues v;
  v.rate = SampleRate;
  v.tempo = Tempo;
  v.duration = Duration;
  v.volume = MasterVolume;
  v.position = App->PlayPosition;
  v.looping = App->Looping;
  v.exportFormat = App->ExportFormat;
  v.oggKbps = App->OggKbps;
  v.exportPath = App->ExportPath;
  for (int s = 0; s < App->SlotCount; ++s) {
    const TrackSlot& slot = App->Slots[s];
    TrackValues t{slot.name, slot.chainPos, slot.muted, slot.solo, slot.program, {}};
    // A free slot gets a fixed marker, so a name left over from a removed track cannot make two
    // snapshots differ. The slot's other fields are still copied and compared.
    if (!slot.used) t.name = "(free)";
    if (slot.effect) {
      for (int l = 0; l < slot.effect->numParams; ++l) t.params.push_back(slot.effect->getParameter(slot.effect, l));
    }
    v.tracks.push_back(t);
  }
  // Starts at lane 2, the volume envelope. Lane 0's control is used as a BaseCtl in this fixture,
  // so the cast to EnvCtl below must not reach it.
  for (int k = 2; k < App->LaneCount; ++k) {
    const Lane& lane = App->Lanes[k];
    // Skipped lanes leave no gap in the list and the lane's index is not recorded, so lanes are
    // compared by their sequence, track and parameter.
    if (!lane.used) continue;
    const EnvCtl* e = static_cast<const EnvCtl*>(lane.control);
    LaneValues l{lane.track, lane.param, e->snapOn, e->pointCount, {}, {}};
    for (int i = 0; i < e->pointCount; ++i) l.points.push_back(e->points[i]);
    // The order list ends at its first negative entry. The maxPoints test comes first because a
    // full list has no such entry, and the read would then run past the array.
    for (int i = 0; i < EnvCtl::maxPoints && e->order[i] >= 0; ++i) l.order.push_back(e->order[i]);
    v.lanes.push_back(l);
  }
  return v;
}

// Floats are compared for exact equality on purpose: the text in the file must give back the same
// bits. A failed ASSERT leaves this function alone; the calling test goes on.
void ExpectSameProject(const ProjectValues& a, const ProjectValues& b) {
  EXPECT_EQ(a.rate, b.rate);
  EXPECT_EQ(a.tempo, b.tempo);
  EXPECT_EQ(a.duration, b.duration);
  EXPECT_EQ(a.volume, b.volume);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.looping, b.looping);
  EXPECT_EQ(a.exportFormat, b.exportFormat);
  EXPECT_EQ(a.oggKbps, b.oggKbps);
  EXPECT_EQ(a.exportPath, b.exportPath);
  // The loop below indexes b with a's size, so a difference in size has to end the comparison
  // here.
  ASSERT_EQ(a.tracks.size(), b.tracks.size());
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i));
    EXPECT_EQ(a.tracks[i].name, b.tracks[i].name);
    EXPECT_EQ(a.tracks[i].chainPos, b.tracks[i].chainPos);
    EXPECT_EQ(a.tracks[i].muted, b.tracks[i].muted);
    EXPECT_EQ(a.tracks[i].solo, b.tracks[i].solo);
    EXPECT_EQ(a.tracks[i].program, b.tracks[i].program);
    EXPECT_EQ(a.tracks[i].params, b.tracks[i].params);
  }
  ASSERT_EQ(a.lanes.size(), b.lanes.size());
  for (size_t i = 0; i < a.lanes.size(); ++i) {
    SCOPED_TRACE("lane " + std::to_string(i));
    EXPECT_EQ(a.lanes[i].track, b.lanes[i].track);
    EXPECT_EQ(a.lanes[i].param, b.lanes[i].param);
    EXPECT_EQ(a.lanes[i].snap, b.lanes[i].snap);
    ASSERT_EQ(a.lanes[i].pointCount, b.lanes[i].pointCount);
    for (int p = 0; p < a.lanes[i].pointCount; ++p) {
      EXPECT_EQ(a.lanes[i].points[p].used, b.lanes[i].points[p].used) << p;
      // For a hole it is enough that both sides have it unused; its leftover time and value are
      // not compared.
      if (!a.lanes[i].points[p].used) continue;
      EXPECT_EQ(a.lanes[i].points[p].time, b.lanes[i].points[p].time) << p;
      EXPECT_EQ(a.lanes[i].points[p].value, b.lanes[i].points[p].value) << p;
    }
    EXPECT_EQ(a.lanes[i].order, b.lanes[i].order);
  }
}

}  // namespace

// BuildProject fills the open project with known content and Save writes it to the test's own
// folder. Tests that need other content set App and the globals themselves.
class ProjectFileTest : public ProjectTest {
 protected:
  // A project of fixture modules and the three effects, with parameters, flags and envelopes.
  void BuildProject() {
    // These values differ from what an empty project is written with (tempo 120, duration 600,
    // volume 777, no loop), so a key that the reader or writer loses shows up as a default.
    Tempo = 90;
    Duration = 300;
    // ProjectLength and PlayPosition count samples, not seconds: at 48000 the length is 14400000
    // and the position below, 12 seconds in, is 576000.
    App->ProjectLength = 300.0 * SampleRate;
    MasterVolume = 0.5f;
    App->PlayPosition = 12.0 * SampleRate;
    App->Looping = true;
    App->ExportFormat = kExportOgg;
    App->OggKbps = 192;
    snprintf(App->ExportPath, kPathSize, "%s", "/music/piece.ogg");
    static_cast<BaseCtl*>(App->Lanes[0].control)->envTool = kEnvToolSnap;

    // The calls rely on tracks taking slots in the order they are added: FixtureGen 0,
    // FixtureStates 1, Wendrel 2, Caskoro 3, Lumetto 4, FixtureGain 5. Later code uses slots 1 and
    // 2 by number, so a new track belongs at the end.
    const int gen = AddTrack("FixtureGen");
    const int states = AddTrack("FixtureStates");
    ASSERT_GE(gen, 0);
    ASSERT_GE(states, 0);
    for (const char* effect : {"Wendrel", "Caskoro", "Lumetto"}) ASSERT_GE(AddTrack(effect), 0) << effect;
    const int gain = AddTrack("FixtureGain");
    ASSERT_GE(gain, 0);

    AEffect* gen_effect = App->Slots[gen].effect;
    // A value with no short decimal form. Nine significant digits are enough to restore any float
    // exactly, which the comparison after the load depends on.
    gen_effect->setParameter(gen_effect, 0, 0.123456789f);
    AEffect* states_effect = App->Slots[states].effect;
    const float values[] = {0.3f, 0.5f, 1.0f, 0.0f};
    for (int l = 0; l < 4; ++l) states_effect->setParameter(states_effect, l, values[l]);
    App->Slots[states].program = 2;
    // Mute and solo sit on different tracks, so a reader that mixed up the two flags or their
    // slots would be noticed. The solo is also what makes AnySolo true after the load.
    App->Slots[gain].muted = true;
    App->Slots[gen].solo = true;

    // The volume lane exists in every project, so it needs no AddEnvelopeLane; the point is added
    // to the ones it starts with.
    EnvCtl* volume = Envelope(2);
    volume->AddPoint(0.5f, 0.25f);

    App->AddEnvelopeLane(states, 1);
    EnvCtl* stepped = Envelope(LaneOf(states, 1));
    ASSERT_EQ(stepped->steps, 3);
    stepped->AddPoint(0.5f, stepped->Quantize(0.7f));
    // An empty project's volume lane is written with snap=1, so this lane covers the other value
    // of the flag.
    stepped->snapOn = false;

    App->AddEnvelopeLane(2, 0);  // Wendrel's first parameter
    EnvCtl* wendrel = Envelope(LaneOf(2, 0));
    wendrel->AddPoint(0.25f, 0.8f);
    wendrel->AddPoint(0.3f, 0.1f);
    wendrel->AddPoint(0.75f, 0.6f);
    wendrel->RemovePoint(3);  // a hole below the highest slot is written as "on=0"
    // The envelopes have set their parameters at the play position, as after any timer tick.
    App->PositionSeconds = 12.0f;
    // Loading applies the envelopes at the play position as well. Without this call the parameters
    // in the snapshot would still be the ones set by hand above, and would differ from those after
    // the load.
    App->ApplyAutomation(false);
  }

  // Points ProjectPath at the file and saves without a dialog. The path is returned whether or not
  // the write succeeded, so callers have to look at the bytes on disk.
  std::string Save(const std::string& name) {
    const std::string path = dir + name;
    snprintf(App->ProjectPath, kPathSize, "%s", path.c_str());
    App->SaveProject(false, false);
    return path;
  }
};

// Goes through the whole cycle: save, compare with the golden file, take a snapshot, spoil one
// value, load, compare the snapshots, then save again. The last step shows that the load lost
// nothing the writer uses.
TEST_F(ProjectFileTest, SavedProjectMatchesGoldenAndReopensWithEveryValue) {
  if (!effects_present) GTEST_SKIP() << "the three effects are not built";
  BuildProject();
  // Set so that the save has something to clear; otherwise the check on Modified below would prove
  // nothing.
  App->Modified = true;
  const std::string path = Save("Piece.snrl");
  EXPECT_STREQ(bar->text, "project saved");
  EXPECT_FALSE(App->Modified);
  EXPECT_STREQ(App->ProjectName, "Piece");

  const std::string bytes = ReadBytes(path);
  const std::string golden_path = std::string(PROJECT_GOLDEN_DIR) + "Piece.snrl";
  // With the variable set, the golden file is replaced before it is read, so the comparison on the
  // next line then passes by itself. Compare the new golden file with the old one by hand after
  // such a run.
  if (getenv("SONOREL_UPDATE_GOLDEN")) WriteBytes(golden_path, bytes);
  EXPECT_EQ(bytes, ReadBytes(golden_path)) << "saved project differs from " << golden_path;
  // CR LF between lines, none after the last, and never a bare line feed or a text state with one.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  EXPECT_NE(bytes.back(), '\n');
  EXPECT_EQ(bytes.find("broken"), std::string::npos);
  // The state itself contains an equals sign, so a line has to be split at its first one: key
  // "pms1", value "key=value inside". The check on states[1] after the load confirms the reader
  // does so.
  EXPECT_NE(bytes.find("pms1=key=value inside\r\n"), std::string::npos);
  // An empty state still gets its line in the file, but the reader does not pass it on, which is
  // why setCount is 2 below.
  EXPECT_NE(bytes.find("\r\npms2=\r\n"), std::string::npos);

  const ProjectValues before = Snapshot();
  Tempo = 120;  // changed after the save: the load must bring the saved values back
  ASSERT_TRUE(App->LoadProject(path.c_str(), false, true));
  ExpectSameProject(before, Snapshot());
  EXPECT_STREQ(App->ProjectPath, path.c_str());
  EXPECT_EQ(static_cast<BaseCtl*>(App->Lanes[0].control)->envTool, kEnvToolSnap);
  EXPECT_TRUE(App->AnySolo);

  // The text states and the version reached the new instance.
  AEffect* states = App->Slots[1].effect;
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(LogOf(states)->versionSet, 7);
  EXPECT_EQ(LogOf(states)->setCount, 2);  // the empty state is not sent
  EXPECT_STREQ(LogOf(states)->states[1], "key=value inside");

  // The second file has another name and must still be identical, so nothing taken from the path
  // may enter the project text.
  const std::string again = Save("Again.snrl");
  EXPECT_EQ(ReadBytes(again), bytes);
}

// Fixes the exact text of the defaults, so a change to a default, a key or the order of keys fails
// here. Volume is stored in thousandths. The four lane points are written by slot, while in time
// they run 0, 2, 3, 1: up from 0 to 1 by x=0.05, level until 0.95, then down to 0.
TEST_F(ProjectFileTest, EmptyProjectWritesHeaderAndVolumeLaneOnly) {
  const std::string path = Save("Empty.snrl");
  const std::string expected =
      "snrl=1\r\nsrate=48000\r\ntempo=120\r\nduration=600\r\nvolume=777\r\nsamplepos=0\r\nloop=0\r\n"
      "export_format=0\r\nexport_path=\r\nexport_wav_bits=32\r\nenv_tool=0\r\nenv_id=2\r\non=1\r\nsnap=1\r\n"
      "point_id=0\r\non=1\r\nx=0\r\ny=0\r\npoint_id=1\r\non=1\r\nx=1\r\ny=0\r\npoint_id=2\r\non=1\r\nx=0.0500000007\r\n"
      "y=1\r\npoint_id=3\r\non=1\r\nx=0.949999988\r\ny=1\r\norderpts=1";
  EXPECT_EQ(ReadBytes(path), expected);
}

// Saving goes through a ".part" file beside the target, so blocking that name makes the write fail
// before the old project is touched.
TEST_F(ProjectFileTest, FailedWriteKeepsTheOldFileAndSaysSo) {
  const std::string path = dir + "Kept.snrl";
  WriteBytes(path, "snrl=1\r\ntempo=77");
  // The temporary file cannot be made: a folder stands in its place.
  ASSERT_EQ(mkdir((path + ".part").c_str(), 0755), 0);
  snprintf(App->ProjectPath, kPathSize, "%s", path.c_str());
  App->SaveProject(false, false);
  EXPECT_EQ(ReadBytes(path), "snrl=1\r\ntempo=77");
  EXPECT_STREQ(bar->text, "cannot save the project");
  // The change is still not on disk, so the project has to stay marked as modified after a failed
  // save.
  EXPECT_TRUE(App->Modified);
  // Told in the warning box the other file failures use, naming the file.
  ASSERT_TRUE(WinGuiTestPumpUntil([] { return !WinGuiTestBoxes().empty(); }, 20000));
  EXPECT_NE(WinGuiTestBoxes()[0].text.find("Cannot save the project file:\n" + path), std::string::npos)
      << WinGuiTestBoxes()[0].text;
}

// A file that cannot be opened must be noticed before the current project is closed. Loading must
// be false again as well, since the status bar ignores posts while it is set.
TEST_F(ProjectFileTest, OpenThatFailsKeepsTheCurrentProject) {
  ASSERT_GE(AddTrack("FixtureGain"), 0);
  Tempo = 133;
  EXPECT_FALSE(App->LoadProject((dir + "missing.snrl").c_str(), false, true));
  EXPECT_TRUE(App->Slots[0].used);
  EXPECT_NE(App->Slots[0].effect, nullptr);
  EXPECT_EQ(Tempo, 133);
  EXPECT_FALSE(App->Loading);
}

TEST_F(ProjectFileTest, VolumeAboveTheSliderIsKeptByTheDefaultsTheReaderAndTheWriter) {
  // A default volume of 2000 from the settings file: every new project starts at 2.0.
  DefaultVolume = 2000;
  App->Modified = false;
  ASSERT_TRUE(App->CloseProject(true, false));
  EXPECT_EQ(MasterVolume, 2.0f);
  // The composed text has bare line feeds; the CR LF pairs seen in saved files are added on the
  // way to the disk. A search for "\r\n" would find nothing here.
  EXPECT_NE(App->ComposeProject(0).find("\nvolume=2000\n"), std::string::npos);
  const std::string path = dir + "Loud.snrl";
  WriteBytes(path, "snrl=1\nvolume=1500");
  ASSERT_TRUE(App->LoadProject(path.c_str(), false, true));
  EXPECT_EQ(MasterVolume, 1.5f);
  EXPECT_NE(App->ComposeProject(0).find("\nvolume=1500\n"), std::string::npos);
  // Puts back the 777 that the expected text of an empty project relies on.
  DefaultVolume = 777;
}

// What the reader does with files written by hand or damaged: one case per row.
struct ReaderCase {
  const char* name;
  const char* body;  // appended to a header line; "\n" line ends
  // Runs after the load. It gets the fixture by reference because a lambda in a static table has
  // no `this`, and needs it for Envelope and LaneOf.
  std::function<void(ProjectTest&, const std::vector<std::string>& warnings)> check;
};

// ctest names each case after its printed parameter: the name, not bytes that change every run.
void PrintTo(const ReaderCase& row, std::ostream* out) { *out << row.name; }

class ProjectReaderTest : public ProjectTest, public ::testing::WithParamInterface<ReaderCase> {};

// The load has to return true for every row: bad content costs the affected value, track or lane,
// not the whole project.
TEST_P(ProjectReaderTest, ReadsWhatIsValidAndDropsWhatIsNot) {
  const ReaderCase& c = GetParam();
  const std::string path = dir + "case.snrl";
  WriteBytes(path, std::string("snrl=1\n") + c.body);
  ASSERT_TRUE(App->LoadProject(path.c_str(), false, true));
  EXPECT_FALSE(App->Loading);
  c.check(*this, WarningsNow());
}

static bool Has(const std::vector<std::string>& warnings, const std::string& text) {
  for (const std::string& w : warnings) {
    if (w.find(text) != std::string::npos) return true;
  }
  return false;
}

// To add a case, add a row: the body follows a "snrl=1" line and the check sees the project as
// loaded plus the warnings shown. Names must be unique and made of letters, digits and
// underscores, since they become test names.
static const ReaderCase kReaderCases[] = {
    {"NumbersOutOfRange",
     "srate=-5\ntempo=0\nduration=-30\nvolume=5000\nsamplepos=1e300\nexport_format=7\nexport_wav_bits=13\n",
     [](ProjectTest&, const std::vector<std::string>&) {
       // Numbers that make no sense fall back to the default and not to the nearest valid value: a
       // rate of -5 gives 48000, a tempo of 0 gives 120.
       EXPECT_EQ(SampleRate, 48000);
       EXPECT_EQ(Tempo, 120);
       EXPECT_EQ(Duration, 600);
       EXPECT_EQ(MasterVolume, 5.0f);  // a volume above 1000 is taken as written
       // The position is limited instead of reset: 1e300 ends up at the end of the project.
       EXPECT_EQ(App->PlayPosition, App->ProjectLength);
       EXPECT_EQ(App->ExportFormat, kExportWav);
       EXPECT_EQ(App->WavBits, 32);
     }},
    {"NonFiniteNumbersRefused",
     "samplepos=nan\nvolume=-3\ntrack_id=0\neff=FixtureStates\npmf0=inf\npmf1=nan\npmf2=7\npmf3=-1\n"
     "env_id=2\non=1\npoint_id=0\non=1\nx=nan\ny=inf\npoint_id=1\non=1\nx=2\ny=-4\norderpts=1\n",
     [](ProjectTest& t, const std::vector<std::string>&) {
       EXPECT_EQ(App->PlayPosition, 0.0);
       // A finite negative volume is clamped to 0, not replaced by the default of 0.777.
       EXPECT_EQ(MasterVolume, 0.0f);
       AEffect* e = App->Slots[0].effect;
       ASSERT_NE(e, nullptr);
       EXPECT_EQ(e->getParameter(e, 0), 0.25f);  // refused: the default stays
       EXPECT_EQ(e->getParameter(e, 1), 0.25f);
       // Finite values are clamped to 0..1, so 7 becomes 1 and -1 becomes 0, whereas inf and nan
       // above are refused.
       EXPECT_EQ(e->getParameter(e, 2), 1.0f);  // clamped
       EXPECT_EQ(e->getParameter(e, 3), 0.0f);
       EnvCtl* volume = t.Envelope(2);
       EXPECT_EQ(volume->points[0].time, 0.0f);
       // Points follow the same rule: x=2 is clamped to 1 and y=-4 to 0, while x=nan leaves the
       // time of point 0 at 0.
       EXPECT_EQ(volume->points[1].time, 1.0f);
       EXPECT_EQ(volume->points[1].value, 0.0f);
     }},
    {"ModuleNamesAreOneFileNameComponent",
     "track_id=0\neff=../Tracks/FixtureGain\ntrack_id=1\neff=FixtureGain\ntrack_id=2\neff=sub/FixtureGain\n"
     "track_id=3\neff=..\n",
     [](ProjectTest&, const std::vector<std::string>& warnings) {
       EXPECT_FALSE(App->Slots[0].used);
       // The plain name between the refused ones still loads, so a bad name costs no more than its
       // own track.
       EXPECT_TRUE(App->Slots[1].used);
       EXPECT_FALSE(App->Slots[2].used);
       EXPECT_FALSE(App->Slots[3].used);
       EXPECT_TRUE(Has(warnings, "Failed to load plugin: ../Tracks/FixtureGain"));
       EXPECT_TRUE(Has(warnings, "Failed to load plugin: sub/FixtureGain"));
       EXPECT_STREQ(App->ProjectPath, "");  // incomplete: Save asks for a file
     }},
    {"MissingModuleDropsOnlyItsTrackAndEnvelopes",
     "track_id=0\npos=0\neff=FixtureGain\ntrack_id=1\npos=1\neff=NoSuchModule\npmf0=0.5\ntrack_id=2\npos=2\n"
     "eff=FixtureStates\npmf1=0.75\nenv_id=3\nparam=0\ntrack=1\non=1\npoint_id=0\non=1\nx=0\ny=1\n"
     "env_id=4\nparam=0\ntrack=2\non=1\nsnap=0\npoint_id=0\non=1\nx=0\ny=0.5\npoint_id=1\non=1\nx=1\ny=0.5\norderpts=1\n",
     [](ProjectTest& t, const std::vector<std::string>& warnings) {
       EXPECT_TRUE(App->Slots[0].used);
       EXPECT_FALSE(App->Slots[1].used);
       ASSERT_TRUE(App->Slots[2].used);
       AEffect* e = App->Slots[2].effect;
       // This parameter has no envelope, so the value from the file stays. Parameter 0 has a flat
       // envelope at 0.5, which the load applies.
       EXPECT_EQ(e->getParameter(e, 1), 0.75f);
       EXPECT_EQ(e->getParameter(e, 0), 0.5f);  // its envelope at the play position
       // Lane 3 refers to track 1, whose module is missing, so the lane is dropped with the track.
       EXPECT_EQ(t.LaneOf(1, 0), -1);
       const int lane = t.LaneOf(2, 0);
       ASSERT_GT(lane, 2);
       EXPECT_FALSE(t.Envelope(lane)->snapOn);
       // The gap left by track 1 is closed: slots 0 and 2 become chain positions 0 and 1, and -1
       // ends the list.
       EXPECT_EQ(App->ChainOrder[0], 0);
       EXPECT_EQ(App->ChainOrder[1], 2);
       EXPECT_EQ(App->ChainOrder[2], -1);
       int incomplete = 0;
       for (const std::string& w : warnings) incomplete += w.find("incomplete") != std::string::npos;
       // The warning about an incomplete project comes once per load.
       EXPECT_EQ(incomplete, 1);
       // The path is emptied but the name is kept, so a plain save cannot overwrite the fuller
       // file with this reduced project.
       EXPECT_STREQ(App->ProjectPath, "");
       EXPECT_STREQ(App->ProjectName, "case");
     }},
    {"ChainOrderRebuiltFromDuplicateAndOutOfRangePositions",
     "track_id=0\npos=5\neff=FixtureGain\ntrack_id=1\npos=5\neff=FixtureGen\ntrack_id=2\npos=500\neff=FixtureStates\n"
     "track_id=3\npos=1\neff=FixtureGain\n",
     [](ProjectTest&, const std::vector<std::string>&) {
       // Tracks are ordered by the position in the file, and equal positions keep slot order:
       // track 3 (1), tracks 0 and 1 (both 5), track 2 (500). The results are then numbered 0 to 3
       // without gaps.
       const int expected[] = {3, 0, 1, 2};
       for (int p = 0; p < 4; ++p) {
         EXPECT_EQ(App->ChainOrder[p], expected[p]) << p;
         // chainPos is the inverse of ChainOrder; the two must be changed together.
         EXPECT_EQ(App->Slots[expected[p]].chainPos, p);
       }
       EXPECT_EQ(App->ChainOrder[4], -1);
     }},
    {"VolumeEnvelopeWithoutTracks",
     "tempo=97\nenv_id=2\non=1\nsnap=0\npoint_id=0\non=1\nx=0\ny=0.5\npoint_id=1\non=1\nx=1\ny=0.25\norderpts=1\n",
     [](ProjectTest& t, const std::vector<std::string>&) {
       EXPECT_EQ(Tempo, 97);
       EnvCtl* volume = t.Envelope(2);
       EXPECT_FALSE(volume->snapOn);
       // The two points in the file replace the four a new volume lane starts with; they are not
       // added to them.
       ASSERT_EQ(volume->pointCount, 2);
       EXPECT_EQ(volume->points[0].value, 0.5f);
       EXPECT_EQ(volume->points[1].value, 0.25f);
       EXPECT_EQ(volume->order[2], -1);
     }},
    {"ProjectKeysAfterATrackAreNotApplied",
     "track_id=0\neff=FixtureGain\ntempo=99\n",
     [](ProjectTest&, const std::vector<std::string>&) { EXPECT_EQ(Tempo, 120); }},
    {"RepeatedBlocksDoNotReplaceWhatIsOpen",
     "track_id=0\neff=FixtureStates\ntrack_id=0\neff=FixtureGain\nenv_id=3\nparam=1\ntrack=0\non=1\n"
     "env_id=3\nparam=2\ntrack=0\non=1\nenv_id=4\nparam=1\ntrack=0\non=1\nenv_id=5\nparam=9\ntrack=0\non=1\n",
     [](ProjectTest& t, const std::vector<std::string>&) {
       ASSERT_NE(App->Slots[0].effect, nullptr);
       EXPECT_EQ(App->Slots[0].effect->numParams, 4);  // still FixtureStates
       // The first block for lane 3 wins, so it stays on parameter 1 and the repeat naming
       // parameter 2 has no effect.
       EXPECT_EQ(t.LaneOf(0, 1), 3);
       EXPECT_EQ(t.LaneOf(0, 2), -1);
       EXPECT_FALSE(App->Lanes[4].used);  // second lane of the same parameter
       EXPECT_FALSE(App->Lanes[5].used);  // parameter beyond the module's count
     }},
    {"PointLimitStopsReadingAndKeepsWhatWasRead",
     "track_id=0\neff=FixtureGain\nenv_id=2\non=1\npoint_id=0\non=1\nx=0\ny=0.5\npoint_id=33\non=1\nx=0.5\ny=1\n"
     "env_id=3\nparam=0\ntrack=0\non=1\n",
     [](ProjectTest& t, const std::vector<std::string>& warnings) {
       EXPECT_TRUE(Has(warnings, "Cannot add all points!\nRich maximum numbers."));
       EXPECT_TRUE(App->Slots[0].used);
       EXPECT_EQ(t.Envelope(2)->pointCount, 1);
       // Lane 3 is valid but comes after the refused point, so it is never read; the track and the
       // point before it are kept.
       EXPECT_EQ(t.LaneOf(0, 0), -1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProjectReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& caseInfo) { return caseInfo.param.name; });

// Each row queues the answers for the dialogs, saves with the dialog on, and checks the file,
// name, status and boxes. "Plain" gets the extension added. "Caps.SNRL" already counts as having
// it, so none is added, but the name keeps it.
TEST_F(ProjectFileTest, SaveAsDialogChoices) {
  WriteBytes(dir + "Exists.snrl", "snrl=1");
  struct Case {
    const char* chosen;  // relative to dir
    int overwriteAnswer; // 0: no question expected
    const char* written; // relative to dir; "" nothing written
    const char* name;    // ProjectName afterwards ("" unchanged)
    const char* status;  // "" none
    const char* warning; // "" none
  };
  const Case cases[] = {
      {"Plain", 0, "Plain.snrl", "Plain", "project saved", ""},
      {"Caps.SNRL", 0, "Caps.SNRL", "Caps.SNRL", "project saved", ""},
      {"Exists.snrl", IDNO, "", "", "overwrite project abort", ""},
      {"Exists.snrl", IDYES, "Exists.snrl", "Exists", "project saved", ""},
      {"Templates/Mine.snrl", 0, "", "", "", "Cannot save on Templates or History folders"},
      {"x64/History/5.snrl", 0, "", "", "", "Cannot save on Templates or History folders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    WinGuiTestClearBoxes();
    // Sets a known status text, so a row that expects no post can check that it is still there.
    bar->PostAction("standby", false);
    App->ProjectName[0] = 0;
    const std::string chosen = dir + c.chosen;
    WinGuiTestQueueFileAnswer(chosen.c_str());
    // Queued only when the question is expected, so that no unused answer is left for a box in a
    // later row.
    if (c.overwriteAnswer) WinGuiTestQueueBoxAnswer(c.overwriteAnswer);
    App->SaveProject(true, false);
    if (c.written[0]) {
      // Looks for the rate because Exists.snrl already holds "snrl=1" before the save; that header
      // would not prove a new write.
      EXPECT_NE(ReadBytes(dir + c.written).find("srate=48000"), std::string::npos);
      EXPECT_STREQ(App->ProjectPath, (dir + c.written).c_str());
    }
    EXPECT_STREQ(App->ProjectName, c.name);
    EXPECT_STREQ(bar->text, c.status[0] ? c.status : "standby");
    const std::vector<std::string> boxes = WarningsNow();
    if (c.overwriteAnswer) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0], "Exists.snrl already exists. Do you want to overwrite?");
    }
    if (c.warning[0]) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], c.warning);
    }
  }
  EXPECT_EQ(access((dir + "Templates/Mine.snrl").c_str(), F_OK), -1);
  // A cancelled dialog does nothing.
  bar->PostAction("standby", false);
  // No file answer is queued this time, which stands for a cancelled dialog.
  App->SaveProject(true, false);
  EXPECT_STREQ(bar->text, "standby");
}
