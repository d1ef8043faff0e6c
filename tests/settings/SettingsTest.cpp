// Reads and writes x64/settings.ini through the application object.
#include <sys/stat.h>

#include <limits.h>

#include "SettingsTestSupport.h"

namespace {

// Drives App->ReadSettings and App->WriteSettings against a real x64/settings.ini in a scratch
// folder and checks the values that land in App's fields and in globals such as DefaultVolume and
// WindowW. Those homes are shared by the whole process, so the table and round-trip tests put them
// back with ResetToBuiltInDefaults before a read; otherwise a value left by an earlier step could
// pass for a parsed one. File contents are compared through ReadBytes, which waits for queued
// writes before it opens the file.
class Settings : public ScratchAppTest {
 protected:
  // The mkdir result is ignored because the table test calls this once per row and the folder
  // exists from the second row on. WriteBytes truncates, so nothing of the previous row's file
  // remains.
  void WriteSettingsFile(const std::string& bytes) {
    mkdir(Path("x64").c_str(), 0755);
    WriteBytes(Path("x64/settings.ini"), bytes);
  }
};

TEST_F(Settings, FirstRunCopiesTheShippedDefaultsByteForByte) {
  std::string defaults = ReadBytes(SONOREL_DEFAULT_SETTINGS);
  // ReadBytes answers "<missing>" for a file it cannot open; without this stop that marker would
  // be copied about as if it were the defaults.
  ASSERT_NE(defaults, "<missing>");
  // A changed copy proves the values come from the file, not from the built-in defaults.
  std::string shipped = defaults + "def_volume=500\r\nmenuh=70\r\n";
  WriteBytes(Path("settings-default.ini"), shipped);

  // The test makes no x64 folder itself, so the read has to create it for the copy to appear.
  App->ReadSettings();
  EXPECT_EQ(ReadBytes(Path("x64/settings.ini")), shipped);
  EXPECT_EQ(DefaultVolume, 500);
  // The volume is kept in thousandths: 500 becomes a gain of 0.5.
  EXPECT_FLOAT_EQ(MasterVolume, 0.5f);
  EXPECT_EQ(MenuHeight, 70);
  EXPECT_EQ(WindowW, 0);

  // The shipped file itself holds exactly the built-in defaults.
  ResetToBuiltInDefaults();
  // settings-default.ini still holds 500 and 70 here, so seeing 777 and 66 below also shows that
  // an existing settings.ini is read and not copied over again.
  WriteBytes(Path("x64/settings.ini"), defaults);
  App->ReadSettings();
  EXPECT_EQ(App->OutputDevice, -1);
  EXPECT_EQ(DefaultDuration, 600);
  EXPECT_EQ(DefaultVolume, 777);
  EXPECT_EQ(HistoryHold, 1024);
  EXPECT_EQ(MenuHeight, 66);
  EXPECT_TRUE(App->Associate);
  EXPECT_FALSE(App->AllowSend);
}

// The scratch folder holds neither settings file. The 777 and 1024 checked here are what SetUp
// stored, so a read that finds nothing must leave the homes alone.
TEST_F(Settings, MissingDefaultsKeepBuiltInValuesAndLeaveNoEmptyFile) {
  App->ReadSettings();
  EXPECT_EQ(ReadBytes(Path("x64/settings.ini")), "<missing>");
  EXPECT_EQ(DefaultVolume, 777);
  EXPECT_EQ(HistoryHold, 1024);
}

// One row of the table: the whole content of settings.ini, the home to look at by a name Observe
// knows, and the value expected there.
struct ReadCase {
  const char* file;
  const char* what;
  int32_t expected;
};

// Flags come back as 0 or 1. An unknown name fails the test as well as returning 0, so a misspelt
// row that expects 0 cannot pass unnoticed.
int32_t Observe(const char* what) {
  std::string w = what;
  if (w == "device") return App->OutputDevice;
  if (w == "def_duration") return DefaultDuration;
  if (w == "Duration") return Duration;
  if (w == "def_volume") return DefaultVolume;
  // Adding one half rounds to the nearest whole number, since the cast cuts off the fraction: a
  // product of 499.99997 would otherwise give 499 instead of 500.
  if (w == "MasterVolume*1000") return static_cast<int32_t>(MasterVolume * 1000.0f + 0.5f);
  if (w == "more") return App->More;
  if (w == "start") return App->StartOption;
  if (w == "associate") return App->Associate;
  if (w == "allow_send") return App->AllowSend;
  if (w == "history") return App->HistoryPosition;
  if (w == "history_all") return App->HistoryCount;
  if (w == "history_hold") return HistoryHold;
  if (w == "menuh") return MenuHeight;
  if (w == "winstate") return WindowState;
  if (w == "winx") return WindowX;
  if (w == "winy") return WindowY;
  if (w == "winw") return WindowW;
  if (w == "winh") return WindowH;
  ADD_FAILURE() << "unknown home " << what;
  return 0;
}

// Each row is a complete file read from fresh defaults. In "history_hold=12=3" the key ends at the
// first "=", the value is "12=3", and the number stops at the second "=", giving 12.
// "associate=true" gives 0 although the default is true, so text that is no number counts as 0 and
// not as a missing line.
TEST_F(Settings, ReadingParsesEachLineAsDocumented) {
  const ReadCase cases[] = {
      {"", "winw", 0},
      {"device=3   ", "device", 3},
      {"device =3", "device", -1},  // a blank before "=" makes the key unknown
      {"Device=3", "device", -1},   // keys are case-sensitive
      {"device", "device", -1},     // no "="
      {"device=-1\r\ndevice=4\r\n", "device", 4},
      {"start=0\nstart=1", "start", 1},  // the last line wins; no final line end needed
      {"associate=true", "associate", 0},
      {"associate=10", "associate", 1},
      {"allow_send=1", "allow_send", 1},
      {"more= 1", "more", 0},
      {"history_all=20\nhistory=12abc", "history", 12},
      {"history_all=20\nhistory=", "history", 0},
      {"winw=abc", "winw", 0},
      {"winw=  -+5", "winw", 0},
      {"winw=812\r\nwinh=400\r\nwinx=-20\r\nwiny=15\r\nwinstate=3\r\n", "winw", 812},
      {"winw=812\r\nwinh=400\r\nwinx=-20\r\nwiny=15\r\nwinstate=3\r\n", "winx", -20},
      {"winw=812\r\nwinh=400\r\nwinx=-20\r\nwiny=15\r\nwinstate=3\r\n", "winstate", 3},
      {"def_duration=1800", "Duration", 1800},
      {"def_volume=500", "MasterVolume*1000", 500},
      {"\n\n   \nmenuh=80\n=5\n", "menuh", 80},
      {"history_hold=12=3", "history_hold", 12},  // the first "=" splits
      // A volume above the Settings page's 100 % is the user's own: taken unchanged.
      {"def_volume=2000", "def_volume", 2000},
      {"def_volume=2000", "MasterVolume*1000", 2000},
      // Damaged values are clamped to what the program can work with.
      {"def_volume=-5", "def_volume", 0},
      {"def_duration=0", "def_duration", 1},
      {"def_duration=-600", "Duration", 1},
      {"history_hold=-3", "history_hold", 0},
      {"history_all=99999999999999", "history_all", INT32_MAX},
      {"history_all=5\nhistory=9", "history", 5},  // never past the last state
      {"device=-7", "device", -1},
      {"start=4", "start", 1},
      {"winx=-99999", "winx", -32768},
      {"winw=-10", "winw", 0},
      {"winstate=7", "winstate", 3},
      {"menuh=-1", "menuh", 0},
  };
  for (const ReadCase& c : cases) {
    // Without this reset the row "device =3", which expects -1, would still see the 3 stored by
    // the row before it.
    ResetToBuiltInDefaults();
    WriteSettingsFile(c.file);
    App->ReadSettings();
    EXPECT_EQ(Observe(c.what), c.expected) << "file: \"" << c.file << "\" home: " << c.what;
  }
}

TEST_F(Settings, FolderTextsKeepLeadingBlanksAndRefuseOverlongValues) {
  WriteSettingsFile("opened_dir=  /home/u/My Pieces/  \r\nexport_dir=/out/\r\n");
  App->ReadSettings();
  EXPECT_STREQ(App->OpenedDir, "  /home/u/My Pieces/");
  EXPECT_STREQ(App->ExportDir, "/out/");

  // kPathSize counts the terminating zero, so kPathSize - 1 characters is the longest text that
  // fits and kPathSize is one too many.
  std::string longest(kPathSize - 1, 'a');
  std::string too_long(kPathSize, 'b');
  WriteSettingsFile("opened_dir=" + longest + "\nexport_dir=" + too_long + "\n");
  // No reset comes before this second read: the "/out/" of the first one must still be there to
  // show that the refused value changed nothing.
  App->ReadSettings();
  EXPECT_EQ(std::string(App->OpenedDir), longest);
  EXPECT_STREQ(App->ExportDir, "/out/");  // kept, never cut to a different folder
}

// Apart from the empty export folder, the values set here differ from the built-in defaults, so
// the checks after the reset can only pass if the file carried them.
TEST_F(Settings, WriteGivesEighteenLinesAndReadsBack) {
  App->OutputDevice = 2;
  DefaultDuration = 3600;
  DefaultVolume = 650;
  App->More = true;
  App->StartOption = 1;
  App->Associate = false;
  App->AllowSend = true;
  // The position stays below the count because reading limits it to the count. The file names
  // history before history_all, so the limit has to wait until both are read: applied at once, 41
  // would be cut to the reset count of 0.
  App->HistoryPosition = 41;
  App->HistoryCount = 42;
  HistoryHold = 200;
  MenuHeight = 58;
  WindowState = 1;
  WindowX = -8;
  WindowY = 30;
  WindowW = 900;
  WindowH = 500;
  snprintf(App->OpenedDir, kPathSize, "%s", "/home/u/pieces/");
  App->ExportDir[0] = 0;
  App->WriteSettings();

  // The lines are joined by CR LF with none after the last, so an empty export folder leaves the
  // file ending in "export_dir=".
  const char* expected =
      "device=2\r\ndef_duration=3600\r\ndef_volume=650\r\nmore=1\r\nstart=1\r\nassociate=0\r\nallow_send=1\r\n"
      "history=41\r\nhistory_all=42\r\nhistory_hold=200\r\nmenuh=58\r\nwinstate=1\r\nwinx=-8\r\nwiny=30\r\n"
      "winw=900\r\nwinh=500\r\nopened_dir=/home/u/pieces/\r\nexport_dir=";
  EXPECT_EQ(ReadBytes(Path("x64/settings.ini")), expected);
  // The temporary file is gone once it has been renamed to settings.ini.
  EXPECT_EQ(ReadBytes(Path("x64/settings.ini.part")), "<missing>");

  ResetToBuiltInDefaults();
  App->ReadSettings();
  EXPECT_EQ(App->OutputDevice, 2);
  EXPECT_EQ(DefaultDuration, 3600);
  // This test never sets Duration; the 3600 comes from def_duration, which fills both homes on
  // reading.
  EXPECT_EQ(Duration, 3600);
  EXPECT_EQ(DefaultVolume, 650);
  EXPECT_TRUE(App->More);
  EXPECT_EQ(App->StartOption, 1);
  EXPECT_FALSE(App->Associate);
  EXPECT_TRUE(App->AllowSend);
  EXPECT_EQ(App->HistoryPosition, 41);
  EXPECT_EQ(App->HistoryCount, 42);
  EXPECT_EQ(HistoryHold, 200);
  EXPECT_EQ(MenuHeight, 58);
  EXPECT_EQ(WindowState, 1);
  EXPECT_EQ(WindowX, -8);
  EXPECT_EQ(WindowY, 30);
  EXPECT_EQ(WindowW, 900);
  EXPECT_EQ(WindowH, 500);
  EXPECT_STREQ(App->OpenedDir, "/home/u/pieces/");
  EXPECT_STREQ(App->ExportDir, "");
}

TEST_F(Settings, FailedWriteKeepsTheOldFileWhole) {
  WriteSettingsFile("def_volume=123\r\n");
  // A folder where the temporary file would go makes the write fail.
  ASSERT_EQ(mkdir(Path("x64/settings.ini.part").c_str(), 0755), 0);
  // A write that got through would replace the 123 in the file with this value.
  DefaultVolume = 999;
  App->WriteSettings();
  EXPECT_EQ(ReadBytes(Path("x64/settings.ini")), "def_volume=123\r\n");
}

}  // namespace
