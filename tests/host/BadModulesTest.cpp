// Module files that would end the program if the host trusted them: a file cut short, an entry
// point that throws, an instance that declares billions of parameters, a record of another kind.
// Each is refused with a warning that names the file, and leaves no slot or module behind.
#include <fstream>
#include <iterator>

#include "Helpers.h"
#include "HostFixture.h"

typedef HostTest BadModulesTest;

TEST_F(BadModulesTest, EachIsRefusedWithAWarningNamingTheFile) {
  // A real module's first 3000 bytes: headers whole, every loaded part past the end.
  const std::string cut = dir + "Tracks/FixtureCut_x64.so";
  {
    std::ifstream whole(std::string(HOST_FIXTURE_DIR) + "FixtureRecorder_x64.so", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 3000u);
    std::ofstream(cut, std::ios::binary).write(bytes.data(), 3000);
  }
  const std::string fixtures = HOST_FIXTURE_DIR;
  struct Case {
    std::string file;
    std::string reason;  // the warning's second line starts so
    std::string logged;  // what the error output or the trace names ("" when nothing)
  };
  const Case cases[] = {
      {cut, "The file is cut short: it holds 3000 bytes, but its contents run to byte ", ""},
      {fixtures + "FixtureThrowing_x64.so", "It failed while starting: no licence file",
       "the main entry threw: no licence file"},
      {fixtures + "FixtureManyParams_x64.so",
       "It declares 2000000000 parameters and 1 programs;\nat most 65536 of each are supported.",
       "the instance's numParams or numPrograms is out of range"},
      {fixtures + "FixtureBadMagic_x64.so", "It is not a VST 2 plug-in: its instance does not start with 'VstP'.",
       "the instance's magic is not VstP"},
  };
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddTrack(c.file, true), -1);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    const std::vector<std::string> warnings = WaitForWarnings(++count);
    ASSERT_EQ(warnings.size(), count);
    EXPECT_EQ(warnings.back().rfind("Cannot load plugin: " + c.file + "\n" + c.reason, 0), 0u) << warnings.back();
    EXPECT_EQ(App->SlotCount, 0);
    EXPECT_EQ(Loader->loading, nullptr);
    EXPECT_EQ(Loader->modules[0], nullptr);
  }
  // The program goes on: a sound module loads after them.
  EXPECT_EQ(AddByName("FixtureRecorder"), 0);
}

// A crash inside a module's code leaves the loading mark naming that module; a load that ends,
// refused modules and all, leaves none.
TEST_F(BadModulesTest, TheLoadingMarkNamesTheModuleUntilTheLoadEnds) {
  const std::string mark = dir + "x64/loading.mark";
  const std::string project = dir + "Piece.snrl";
  std::ofstream(project, std::ios::binary) << "snrl=1\r\nsrate=48000\r\ntrack_id=0\r\npos=0\r\neff=FixtureRecorder\r\n"
                                           << "track_id=1\r\npos=1\r\neff=" << HOST_FIXTURE_DIR
                                           << "FixtureThrowing_x64.so\r\n";
  ASSERT_TRUE(App->LoadProject(project.c_str(), false, true));
  EXPECT_TRUE(App->Slots[0].used);
  EXPECT_FALSE(App->Slots[1].used);
  EXPECT_FALSE(FileExists(mark));

  // A load that never ends, as when the module crashes.
  App->BeginModuleLoadMark();
  ASSERT_TRUE(Loader->LoadTrackModule((dir + "Tracks/FixtureGain").c_str(), false));
  FreeLibrary(Loader->loading);
  Loader->loading = nullptr;
  std::string module;
  ASSERT_TRUE(App->TakeModuleLoadMark(&module));
  EXPECT_EQ(module, dir + "Tracks/FixtureGain_x64.so");
  EXPECT_FALSE(FileExists(mark));
  EXPECT_FALSE(App->TakeModuleLoadMark(&module));  // only the next start opens nothing
  App->EndModuleLoadMark();
}
