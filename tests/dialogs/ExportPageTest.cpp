// The Export page driven as the user drives it: lists, typed folder and name, file and folder
// choosers, the overwrite question, and an export started, refused to close and stopped.
#include <math.h>
#include <sys/stat.h>

#include "DialogsFixture.h"
#include "Helpers.h"

namespace {

// Opens the Export page through its menu command and works its controls inside the modal loop,
// then checks the App fields, the status bar text, the history count and the message boxes. Steps
// passed to RunPage see the open page; checks after RunPage see what closing it left behind. The
// ExportPage tests cover layout, the first target, lists, typing and choosers without rendering.
// ExportRun adds a generator track and a project length, so that Save File really writes a file
// from the render thread.
bool SameControl(const ControlView& a, const ControlView& b) {
  return a.kind == b.kind && a.id == b.id && a.text == b.text && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height && a.visible == b.visible && a.enabled == b.enabled;
}

// Names only the unusual states, so a visible and enabled control prints neither word, as in
// "static 6 '' 14,280 372x17". A longer line is cut to the buffer by snprintf.
std::string Describe(const ControlView& c) {
  char line[400];
  snprintf(line, sizeof(line), "%s %d '%s' %d,%d %dx%d%s%s", c.kind.c_str(), c.id, c.text.c_str(), c.x, c.y, c.width,
           c.height, c.visible ? "" : " hidden", c.enabled ? "" : " disabled");
  return line;
}

}  // namespace

class ExportPage : public DialogsTest {
 public:
  // The base SetUp has to run first, since App and dir are used right after it. The three rates
  // are rows of their lists, so each list opens with a selection, and the empty paths let each
  // test choose where the first target comes from.
  void SetUp() override {
    DialogsTest::SetUp();
    App->ExportFormat = kExportWav;
    App->WavBits = 32;
    App->OggKbps = 256;
    App->Mp3Kbps = 320;
    App->ExportPath[0] = 0;
    App->ExportDir[0] = 0;
    out = dir + "out/";
    mkdir(out.c_str(), 0755);
  }
  // Folder for the targets inside the test's own directory; it ends in a slash, so file names are
  // appended directly.
  std::string out;
};

TEST_F(ExportPage, OpensBesideThePointerWithTheControlsOfItsTable) {
  // Near the screen's corner the page would hang off it: it is moved inside the work area
  // (1920 x 1040 of the headless desktop).
  WinGuiTestSetCursor(1900, 1060);
  RunPage(kPageExport, [&](HWND dialog) {
    RECT frame, client;
    GetWindowRect(dialog, &frame);
    GetClientRect(dialog, &client);
    // A page of 400 x 300 at 1520, 740 ends exactly at the work area's corner 1920, 1040.
    EXPECT_EQ(frame.left, 1920 - 400);
    EXPECT_EQ(frame.top, 1040 - 300);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    char title[32];
    GetWindowTextA(dialog, title, sizeof(title));
    EXPECT_STREQ(title, "Export");
    EXPECT_STREQ(ChildDialogTitle, "") << "the dialog took its title";
    const std::string target = dir + "untitled.wav";
    // Listed in creation order, which is how Controls walks the dialog. The combo boxes 1, 2 and 3
    // share one place at 207, 64, and only the one of the current format is visible. Labels and
    // group frames have id -1. Stop Export starts disabled because nothing is running.
    const std::vector<ControlView> expected = {
        {"button", -1, "Audio Format", 5, 5, 390, 98, true, true},
        {"static", -1, "Choose Audio Format:", 14, 39, 177, 15, true, true},
        {"combobox", 0, "", 207, 33, 177, 92, true, true},
        {"combobox", 1, "", 207, 64, 78, 92, true, true},
        {"combobox", 2, "", 207, 64, 78, 115, false, true},
        {"combobox", 3, "", 207, 64, 78, 115, false, true},
        {"static", 4, "Bit depth:", 14, 70, 177, 15, true, true},
        {"static", 5, "bits", 290, 70, 80, 15, true, true},
        {"button", -1, "Output", 5, 110, 390, 123, true, true},
        {"static", -1, "Directory:", 14, 145, 60, 15, true, true},
        {"edit", 7, dir, 76, 141, 232, 23, true, true},
        {"button", 11, "Dir...", 312, 141, 75, 23, true, true},
        {"static", -1, "File name:", 14, 172, 60, 15, true, true},
        {"edit", 8, "untitled", 76, 168, 232, 23, true, true},
        {"button", 10, "File...", 312, 168, 75, 23, true, true},
        {"static", -1, "Export to:", 14, 199, 60, 15, true, true},
        {"edit", 9, target, 76, 195, 310, 23, true, true},
        {"button", 12, "Save File", 17, 245, 168, 23, true, true},
        {"button", 13, "Stop Export", 210, 245, 168, 23, true, false},
        {"static", 6, "", 14, 280, 372, 17, true, true},
    };
    const std::vector<ControlView> shown = Controls(dialog);
    // Fatal, because the loop below indexes shown by the length of expected.
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(SameControl(shown[i], expected[i])) << "shown " << Describe(shown[i]) << "\nwanted "
                                                      << Describe(expected[i]);
    }
    EXPECT_EQ(Selection(dialog, 0), 0);
    EXPECT_EQ(Selection(dialog, 1), 1) << "32 bits";
    EXPECT_EQ(Selection(dialog, 2), 3) << "256 kbps";
    EXPECT_EQ(Selection(dialog, 3), 3) << "320 kbps";
    // The full target is put together from the folder and name boxes, so box 9 only displays it.
    EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(dialog, 9), GWL_STYLE) & ES_READONLY, ES_READONLY);
  });
  EXPECT_EQ(ChildDialogPage, 5);
  // Opening and closing alone stores the default target, although the path was empty before.
  EXPECT_EQ(App->ExportPath, dir + "untitled.wav");
  EXPECT_STREQ(bar->text, "standby") << "building the page posts nothing";
}

TEST_F(ExportPage, FirstTargetComesFromTheLastTargetTheProjectOrTheProgramFolder) {
  struct Case {
    const char* exportPath;
    const char* projectPath;
    const char* projectName;
    const char* exportDir;
    int format;
    const char* dirShown;
    const char* nameShown;
    const char* targetAfter;
  };
  const std::string program = dir;
  // The sources are tried in this order: the last export path, the project's path, the last export
  // folder, the program's folder. The third case has both a project and /music/, and the project's
  // folder wins; in the fourth an export path beats both. The extension of a new target follows
  // the format.
  const Case cases[] = {
      {"", "", "", "", kExportWav, "<program>", "untitled", "<program>untitled.wav"},
      {"", "", "", "/music/", kExportMp3, "/music/", "untitled", "/music/untitled.mp3"},
      {"", "/home/user/songs/calm.snrl", "calm", "/music/", kExportOgg, "/home/user/songs/", "calm",
       "/home/user/songs/calm.ogg"},
      {"/a/b/take.ogg", "/home/user/songs/calm.snrl", "calm", "/music/", kExportOgg, "/a/b/", "take", "/a/b/take.ogg"},
      // A folder with a dot and a file without an extension: split at the folder's dot.
      {"/a/v1.2/take", "", "", "", kExportWav, "/a/", "v1", "/a/v1.2/take"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exportPath[0] ? c.exportPath : c.projectPath[0] ? c.projectPath : c.exportDir);
    snprintf(App->ExportPath, kPathSize, "%s", c.exportPath);
    snprintf(App->ProjectPath, kPathSize, "%s", c.projectPath);
    snprintf(App->ProjectName, kPathSize, "%s", c.projectName);
    snprintf(App->ExportDir, kPathSize, "%s", c.exportDir);
    App->ExportFormat = c.format;
    // The program's folder is only known at run time, so the table writes the 9 characters
    // "<program>" in its place: "<program>untitled.wav" becomes dir followed by "untitled.wav".
    auto expand = [&](const char* text) {
      std::string s = text;
      if (s.compare(0, 9, "<program>") == 0) s = program + s.substr(9);
      return s;
    };
    RunPage(kPageExport, [&](HWND dialog) {
      EXPECT_EQ(Text(dialog, 7), expand(c.dirShown));
      EXPECT_EQ(Text(dialog, 8), c.nameShown);
      EXPECT_EQ(Text(dialog, 9), expand(c.targetAfter));
      EXPECT_EQ(Selection(dialog, 0), c.format);
      // Formats 0, 1 and 2 are WAV, OGG and MP3, and their lists have ids 1, 2 and 3, so exactly
      // the list numbered format + 1 may be visible.
      for (int list = 1; list <= 3; ++list) EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, list)) != 0, list == c.format + 1);
    });
    EXPECT_EQ(App->ExportPath, expand(c.targetAfter));
    // The shown folder is remembered as the export folder even when it came from the project or
    // from the last target.
    EXPECT_EQ(App->ExportDir, expand(c.dirShown));
  }
  App->ProjectPath[0] = App->ProjectName[0] = 0;
}

TEST_F(ExportPage, ListsApplyTheirChoiceWhenTheyClose) {
  snprintf(App->ExportPath, kPathSize, "%ssong.wav", out.c_str());
  App->WavBits = 20;  // not a row: the list shows none
  struct Step {
    int list;
    int row;
    const char* status;  // null: nothing posted
    int format, wavBits, oggKbps, mp3Kbps;
    const char* extension;
    const char* depthLabel;
    const char* unitLabel;
  };
  // The steps build on each other. The first closes the bit list without a selected row, which
  // turns 20 into -1 and counts as a change; choosing row 0 twice posts only the first time.
  // Switching the format leaves the other formats' rates alone: MP3 stays at 192 after its step
  // while OGG is set to 96.
  const Step steps[] = {
      {1, -1, "wav audio export bits has changed", kExportWav, -1, 256, 320, ".wav", "Bit depth:", "bits"},
      {1, 0, "wav audio export bits has changed", kExportWav, 24, 256, 320, ".wav", "Bit depth:", "bits"},
      {1, 0, nullptr, kExportWav, 24, 256, 320, ".wav", "Bit depth:", "bits"},
      {0, 0, nullptr, kExportWav, 24, 256, 320, ".wav", "Bit depth:", "bits"},
      {0, 2, "audio export format has changed", kExportMp3, 24, 256, 320, ".mp3", "Bitrate (ABR):", "kbps"},
      {3, 1, "mp3 audio export kbps has changed", kExportMp3, 24, 256, 192, ".mp3", "Bitrate (ABR):", "kbps"},
      {0, 1, "audio export format has changed", kExportOgg, 24, 256, 192, ".ogg", "Bitrate (ABR):", "kbps"},
      {2, 0, "ogg audio export kbps has changed", kExportOgg, 24, 96, 192, ".ogg", "Bitrate (ABR):", "kbps"},
      {0, 0, "audio export format has changed", kExportWav, 24, 96, 192, ".wav", "Bit depth:", "bits"},
  };
  RunPage(kPageExport, [&](HWND dialog) {
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "list " << s.list << " row " << s.row);
      // Status, modified flag and history count are brought to a known state before each step, so
      // that a step which should post nothing can be told from one that repeats the previous
      // message.
      Post("standby");
      App->Modified = false;
      const int states = App->HistoryCount;
      if (s.row < 0) {
        // Opened and closed again without a choice.
        WinGuiTestChooseItem(GetDlgItem(dialog, s.list), -1);
      } else {
        WinGuiTestChooseItem(GetDlgItem(dialog, s.list), s.row);
      }
      EXPECT_STREQ(bar->text, s.status ? s.status : "standby");
      EXPECT_EQ(App->Modified, s.status != nullptr);
      EXPECT_EQ(App->HistoryCount, states + (s.status ? 1 : 0));
      EXPECT_EQ(App->ExportFormat, s.format);
      EXPECT_EQ(App->WavBits, s.wavBits);
      EXPECT_EQ(App->OggKbps, s.oggKbps);
      EXPECT_EQ(App->Mp3Kbps, s.mp3Kbps);
      // Only the extension follows the format; folder and name stay, so song.wav becomes song.mp3
      // and then song.ogg.
      EXPECT_EQ(App->ExportPath, out + "song" + s.extension);
      EXPECT_EQ(Text(dialog, 9), App->ExportPath);
      EXPECT_EQ(Text(dialog, 4), s.depthLabel);
      EXPECT_EQ(Text(dialog, 5), s.unitLabel);
      for (int list = 1; list <= 3; ++list) EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, list)) != 0, list == s.format + 1);
    }
    // A row picked with the keys while the list is closed is applied only when a list closes.
    HWND depth = GetDlgItem(dialog, 1);
    // CB_SETCURSEL sends no notification to the parent, so the selection change is sent by hand.
    // It must leave the 24 bits of the steps above; the close-up message then applies row 2, which
    // is 64.
    SendMessageA(depth, CB_SETCURSEL, 2, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1, CBN_SELCHANGE), (LPARAM)depth);
    EXPECT_EQ(App->WavBits, 24);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1, CBN_CLOSEUP), (LPARAM)depth);
    EXPECT_EQ(App->WavBits, 64);
  });
}

TEST_F(ExportPage, FormatListWithoutSelectionFallsToMp3) {
  snprintf(App->ExportPath, kPathSize, "%stake.wav", out.c_str());
  App->ExportFormat = 7;  // from a project file: no row
  RunPage(kPageExport, [&](HWND dialog) {
    EXPECT_EQ(Selection(dialog, 0), -1);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 3))) << "any other format shows the MP3 list";
    // Closing without a choice stores -1, the value a combo box reports for no selection. That
    // differs from 7, so it is posted as a change, and as neither WAV nor OGG it takes the .mp3
    // extension.
    WinGuiTestChooseItem(GetDlgItem(dialog, 0), -1);
    EXPECT_EQ(App->ExportFormat, -1);
    EXPECT_STREQ(bar->text, "audio export format has changed");
    EXPECT_EQ(App->ExportPath, out + "take.mp3");
  });
}

TEST_F(ExportPage, TypedFolderAndNameChangeTheTargetAtEachLetter) {
  snprintf(App->ExportPath, kPathSize, "%ssong.wav", out.c_str());
  RunPage(kPageExport, [&](HWND dialog) {
    HWND folder = GetDlgItem(dialog, 7);
    HWND name = GetDlgItem(dialog, 8);
    struct Step {
      HWND box;
      const char* typed;
      const char* target;  // relative to nothing: whole path
      bool posts;
    };
    const std::string a = out + "a";
    // Order matters here as well: the fourth step moves the target to the root and the fifth
    // brings it back to out, where the name steps work. A change is posted when the resulting
    // target differs, not when the text does, so "/tmp/xy" followed by "/tmp/xy/" posts once.
    const Step steps[] = {
        {folder, "/tmp/x", "/tmp/x/song.wav", true},
        {folder, "/tmp/xy", "/tmp/xy/song.wav", true},
        {folder, "/tmp/xy/", "/tmp/xy/song.wav", false},  // same target: nothing posted
        {folder, "", "/song.wav", true},                   // an empty folder is the root
        {folder, out.c_str(), nullptr, true},
        {name, "tune", nullptr, true},
        {name, "tu/ne", nullptr, false},  // a slash is ignored until it is gone
        {name, "", nullptr, true},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.typed);
      Post("standby");
      const int states = App->HistoryCount;
      WinGuiTestTypeText(s.box, s.typed);
      // Works out the expected path where the table has none. A folder step ends at song.wav in
      // out; a name step adds .wav to the typed name, except that "tu/ne" keeps the tune.wav of
      // the step before. An empty name leaves just ".wav".
      std::string target;
      if (s.target) target = s.target;
      else if (s.box == folder) target = out + "song.wav";
      else target = out + (std::string(s.typed) == "tu/ne" ? "tune" : s.typed) + ".wav";
      EXPECT_EQ(App->ExportPath, target);
      EXPECT_EQ(Text(dialog, 9), target);
      EXPECT_STREQ(bar->text, s.posts ? "output path has changed" : "standby");
      EXPECT_EQ(App->HistoryCount, states + (s.posts ? 1 : 0));
    }
    EXPECT_EQ(App->ExportDir, out);
    // Focus changes reach the boxes too and change nothing.
    Post("standby");
    // Notifications of an edit box arrive under the same message and control id, so the
    // notification code has to be told apart from a text change.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(7, EN_KILLFOCUS), (LPARAM)folder);
    EXPECT_STREQ(bar->text, "standby");
  });
}

TEST_F(ExportPage, OverlongTypedTargetIsRefusedNotCut) {
  snprintf(App->ExportPath, kPathSize, "%ssong.wav", out.c_str());
  RunPage(kPageExport, [&](HWND dialog) {
    // The folder has 257 characters, and "/song.wav" brings the path to 266. A refused target must
    // leave both the stored path and the stored folder as they were.
    const std::string folder = "/" + std::string(256, 'f');
    WinGuiTestTypeText(GetDlgItem(dialog, 7), folder.c_str());
    EXPECT_STREQ(bar->text, "output path is too long");
    EXPECT_EQ(App->ExportPath, out + "song.wav");
    EXPECT_EQ(App->ExportDir, out);
  });
}

TEST_F(ExportPage, FileAndFolderChoosersSetTheTarget) {
  snprintf(App->ExportPath, kPathSize, "%ssong.wav", out.c_str());
  struct Case {
    int button;
    const char* answer;  // null: cancelled
    const char* target;  // null: unchanged
    const char* folder;
    const char* name;
  };
  // Each case starts from the result of the one before. The extension is compared without regard
  // to case, so TAKE.WAV gets no second one, while .mp3 is not the WAV extension and take.mp3
  // becomes take.mp3.wav. The folder case keeps that name and adds the missing slash: /tmp/q gives
  // /tmp/q/take.mp3.wav.
  const Case cases[] = {
      {10, "/tmp/k/take", "/tmp/k/take.wav", "/tmp/k/", "take"},
      {10, "/tmp/k/TAKE.WAV", "/tmp/k/TAKE.WAV", "/tmp/k/", "TAKE"},  // no second extension
      {10, "/tmp/k/take.mp3", "/tmp/k/take.mp3.wav", "/tmp/k/", "take.mp3"},
      {10, nullptr, nullptr, nullptr, nullptr},
      {11, "/tmp/q", "/tmp/q/take.mp3.wav", "/tmp/q/", "take.mp3"},
      {11, nullptr, nullptr, nullptr, nullptr},
  };
  RunPage(kPageExport, [&](HWND dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.button << " " << (c.answer ? c.answer : "cancel"));
      const std::string before = App->ExportPath;
      const std::string dirBefore = Text(dialog, 7);
      const std::string nameBefore = Text(dialog, 8);
      Post("standby");
      const int states = App->HistoryCount;
      // Queued before the click, because the chooser opens and takes its answer while the click is
      // handled.
      WinGuiTestQueueFileAnswer(c.answer);
      WinGuiTestClickButton(GetDlgItem(dialog, c.button));
      if (!c.target) {
        EXPECT_EQ(App->ExportPath, before);
        EXPECT_STREQ(bar->text, "standby");
        continue;
      }
      EXPECT_EQ(App->ExportPath, std::string(c.target));
      EXPECT_EQ(Text(dialog, 9), c.target);
      EXPECT_EQ(Text(dialog, 7), c.folder);
      EXPECT_EQ(App->ExportDir, std::string(c.folder));
      EXPECT_EQ(Text(dialog, 8), c.name);
      EXPECT_STREQ(bar->text, "output path has changed");
      EXPECT_EQ(App->HistoryCount, states + 1) << "one change, one history state";
    }
    // "Dir..." with an empty name box: only the extension in the chosen folder.
    WinGuiTestTypeText(GetDlgItem(dialog, 8), "");
    WinGuiTestQueueFileAnswer("/tmp/r/");
    WinGuiTestClickButton(GetDlgItem(dialog, 11));
    // The chosen folder already ends in a slash and gets no second one.
    EXPECT_EQ(App->ExportPath, std::string("/tmp/r/.wav"));
  });
  // The first record belongs to the first File... click and the last to the final Dir... click.
  // The filter names only WAV because that is the current format.
  const std::vector<WinGuiFileDialogRecord> shown = WinGuiTestFileDialogs();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind, 1);
  EXPECT_EQ(shown[0].title, "Choose an Audio Export File!");
  EXPECT_EQ(shown[0].filters, "Audio File (.wav)|*.wav");
  EXPECT_EQ(shown[0].flags, (DWORD)OFN_EXPLORER);
  EXPECT_EQ(shown.back().kind, 2);
  EXPECT_EQ(shown.back().title, "Browse for Directory");
  EXPECT_EQ(shown.back().flags, (DWORD)(BIF_NEWDIALOGSTYLE | BIF_EDITBOX));
}

// An export of a short generator project through the page's buttons.
class ExportRun : public ExportPage {
 public:
  // A failed assertion here keeps the test body from running, so no render starts without its
  // track.
  void SetUp() override {
    ExportPage::SetUp();
    ASSERT_GE(AddTrack("FixtureGen"), 0);
    SetProjectSeconds(0.5);
  }
  // Keeps the two lengths in step: Duration is in whole seconds, rounded up, and ProjectLength in
  // samples. Half a second gives a Duration of 1 and, at 48000 Hz, a length of 24000.
  static void SetProjectSeconds(double seconds) {
    Duration = (int32_t)ceil(seconds);
    App->ProjectLength = seconds * SampleRate;
  }
  // Waits, inside the dialog's loop, until the render has put the page back.
  static bool WaitForPageIdle(HWND dialog, int timeout_ms = 20000) {
    return WinGuiTestPumpUntil(
        [dialog] {
          // The flag alone is not enough: just after the click the render may not have set it yet.
          // The enabled Save File button and a status text show that the page was put back too.
          // The flag is written from the render thread, hence the atomic read.
          return !__atomic_load_n(&App->Exporting, __ATOMIC_ACQUIRE) && IsWindowEnabled(GetDlgItem(dialog, 12)) && !Text(dialog, 6).empty();
        },
        timeout_ms);
  }
};

TEST_F(ExportRun, SaveFileRendersAndClosingReopensTheStreamAtZero) {
  const std::string target = out + "gen.wav";
  snprintf(App->ExportPath, kPathSize, "%s", target.c_str());
  RunPage(kPageExport, [&](HWND dialog) {
    WinGuiTestClickButton(GetDlgItem(dialog, 12));
    ASSERT_TRUE(WaitForPageIdle(dialog));
    EXPECT_EQ(Text(dialog, 6), "Audio export completed");
    EXPECT_EQ(Text(dialog, 12), "Save File");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 13)));
    // Boxes raised so far are dropped, so the check after the close sees only what the close
    // itself brings up.
    WinGuiTestClearBoxes();
  });
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  // That is 58 header bytes plus 24000 frames of 2 channels at 4 bytes, 192058 in total.
  EXPECT_EQ(info.st_size, 58 + 24000 * 2 * 4) << "32-bit float stereo, half a second (float header with fact chunk)";
  EXPECT_EQ(App->PlayPosition, 0.0);
  // The export closed the stream; the close box opened it again (here onto a device that fails).
  EXPECT_EQ(Boxes(), std::vector<std::string>{kOpenFailure});
}

TEST_F(ExportRun, OverwriteQuestionAnswers) {
  char self[kPathSize];
  // The test's own executable serves as the busy target. readlink writes no terminating zero, so
  // one byte is kept free and the zero is set by hand.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  self[length] = 0;
  struct Case {
    const char* label;
    std::string target;
    int answer;
    const char* status;
    std::vector<std::string> warnings;  // worker boxes after the question
    bool exported;
  };
  const std::string existing = out + "old.wav";
  const Case cases[] = {
      {"no", existing, IDNO, "overwrite export abort", {}, false},
      {"yes", existing, IDYES, nullptr, {}, true},  // the render posts from its thread
      // A running program cannot be written: the target is kept and nothing is rendered.
      {"busy", self, IDYES, "standby",
       {"Unable to delete the export file!\nChoose another location for export."}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Written anew for each case that uses it, so the question has a file to ask about and the
    // content is known.
    if (c.target == existing) WriteBytes(existing, "old take");
    struct stat before;
    ASSERT_EQ(stat(c.target.c_str(), &before), 0);
    snprintf(App->ExportPath, kPathSize, "%s", c.target.c_str());
    Post("standby");
    App->Modified = false;
    RunPage(kPageExport, [&](HWND dialog) {
      WinGuiTestClearBoxes();
      WinGuiTestQueueBoxAnswer(c.answer);
      WinGuiTestClickButton(GetDlgItem(dialog, 12));
      // Only an accepted overwrite starts a render; the other two cases would never get a status
      // text to wait for.
      if (c.exported) {
        ASSERT_TRUE(WaitForPageIdle(dialog));
      }
      const std::vector<WinGuiBoxRecord> boxes = WinGuiTestBoxes();
      ASSERT_GE(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, TextAfter(c.target, "/") + " already exists. Do you want to overwrite?");
      EXPECT_EQ(boxes[0].caption, "Warning");
      EXPECT_EQ(boxes[0].type, (UINT)MB_YESNO);
      EXPECT_EQ(boxes[0].owner, MainWindowHandle);
      // Boxes waits until the warnings raised by worker threads have appeared. The question is the
      // first entry and is removed, which leaves the warnings alone for the comparison.
      std::vector<std::string> later = Boxes();
      later.erase(later.begin());
      EXPECT_EQ(later, c.warnings);
      if (c.status) {
        EXPECT_STREQ(bar->text, c.status);
      }
      EXPECT_EQ(Text(dialog, 6), c.exported ? "Audio export completed" : "");
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 12)));
      WinGuiTestClearBoxes();
    });
    struct stat after;
    ASSERT_EQ(stat(c.target.c_str(), &after), 0);
    if (c.exported) {
      // The old text is gone and the file begins with a WAV header.
      EXPECT_EQ(ReadBytes(c.target).compare(0, 4, "RIFF"), 0);
    } else {
      // Size and modification time show that a refused or failed export left the file alone.
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_mtime, before.st_mtime);
    }
    if (std::string(c.label) == "no") {
      EXPECT_TRUE(App->Modified) << "the abort is a change";
    }
  }
}

TEST_F(ExportRun, CloseIsRefusedWhileExportingAndStopEndsTheRender) {
  // Ten minutes of MP3 give the steps below time to find the render still running.
  SetProjectSeconds(600);
  App->ExportFormat = kExportMp3;  // slow enough to be caught running
  snprintf(App->ExportPath, kPathSize, "%slong.mp3", out.c_str());
  // The two steps run on separate timer ticks. Had the page closed despite the refusal, the second
  // step would not run and RunPage would report the missing step.
  RunPage(kPageExport, std::vector<std::function<void(HWND)>>{
                 [&](HWND dialog) {
                   WinGuiTestClickButton(GetDlgItem(dialog, 12));
                   // Pressed before the render has even marked itself: refused all the same.
                   WinGuiTestClose(dialog);
                   EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot close window during export!"});
                   WinGuiTestClearBoxes();
                   // The button texts and the enabled Stop Export are checked only once the render
                   // is known to be running, since it starts on its own thread.
                   ASSERT_TRUE(WinGuiTestPumpUntil([] { return App->ExportRunning(); }, 10000));
                   EXPECT_EQ(Text(dialog, 12), "Exporting...");
                   EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 13)));
                   WinGuiTestClose(dialog);
                   EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot close window during export!"});
                   WinGuiTestClearBoxes();
                 },
                 [&](HWND dialog) {
                   Post("standby");
                   WinGuiTestClickButton(GetDlgItem(dialog, 13));
                   // The status bar changes within the click, while the page's own text follows
                   // only when the render thread has ended, hence the wait in between.
                   EXPECT_STREQ(bar->text, "audio export has been stopped");
                   ASSERT_TRUE(WaitForPageIdle(dialog));
                   EXPECT_EQ(Text(dialog, 6), "Audio export has been stopped");
                   // A position short of the project's end shows that the render was cut off and
                   // did not simply finish.
                   EXPECT_LT(App->PlayPosition, App->ProjectLength);
                   // Stop with no export running posts nothing.
                   Post("standby");
                   WinGuiTestClickButton(GetDlgItem(dialog, 13));
                   EXPECT_STREQ(bar->text, "standby");
                   WinGuiTestClearBoxes();
                 },
             });
  // Closing sends the position back to 0 after a stopped export just as after a completed one.
  EXPECT_EQ(App->PlayPosition, 0.0);
  EXPECT_FALSE(App->Exporting);
}
