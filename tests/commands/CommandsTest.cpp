// Each command's effect through APP::ClickMenu on a headless main window.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include "CommandsFixture.h"
#include "ErrorLog.h"
#include "Export.h"
#include "FixtureModule.h"
#include "Helpers.h"
#include "LocalHttpServer.h"
#include "MarkProbe.h"
#include "WinShell.h"

// Clicks menu commands on a headless main window and checks what each leaves behind: transport
// flags, status bar text, track slots, history states, files on disk and the dialogs and message
// boxes recorded by the test helpers. The tests share the program's globals (App, MainWnd, Tempo,
// MaxTracks), so a loop over cases puts the state it depends on back before each click. Answers to
// boxes and file dialogs have to be queued before the click, because the command consumes them
// while it runs. Many cases first post "standby", so an unchanged bar proves that the command
// posted nothing.
class CommandsRun : public CommandsTest {
 public:
  // The base SetUp has to come first, because this one uses its folder and its main window. The
  // shipped templates are linked into the test's own Templates folder rather than copied, so the
  // tests read the real files.
  void SetUp() override {
    CommandsTest::SetUp();
    mkdir((dir + "Templates").c_str(), 0755);
    DIR* folder = opendir(SHIPPED_TEMPLATES_DIR);
    ASSERT_NE(folder, nullptr);
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      // The length test keeps name.size() - 5 from wrapping round for short entries such as "."
      // and "..". For "Default.snrl", 12 characters long, the comparison starts at position 7 and
      // matches ".snrl".
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".snrl") != 0) continue;
      shipped.push_back(name);
      symlink((std::string(SHIPPED_TEMPLATES_DIR) + name).c_str(), (dir + "Templates/" + name).c_str());
    }
    closedir(folder);
    App->BuildMainMenu();
    WinGuiTestClearBoxes();
  }
  void TearDown() override {
    // Only when a test changed it: the stream may still run and read it.
    if (MaxTracks != kMaxTracks) MaxTracks = kMaxTracks;
    // PauseAndStopStartOneJobEach sets this from a string and a server that are both local to its
    // body, so the setting must not outlast that test.
    ErrorLogUploadHost = kMakerWebSite;
    WinShellSetExecuteHook(nullptr);
    CommandsTest::TearDown();
  }

  // A main window again after Quit destroyed it, with a new menu bar.
  void RecreateMainWindow() {
    // The menu bar went away with the destroyed window. The built flag is therefore cleared before
    // BuildMainMenu, in the same order as in the first set-up.
    CreatePlainMainWindow();
    MainWnd.built = false;
    App->BuildMainMenu();
  }

  // Runs a command that may open a modal child dialog, closing the dialog from its loop.
  static void ClickClosingDialog(int command) {
    // ClickMenu does not return while a modal dialog is open, so the dialog has to be closed by a
    // message that its own loop dispatches. The timer ticks until ChildDialogWindow is a window,
    // then stops itself before closing it, so that a further tick cannot close it twice. The
    // callback has to be a plain function, hence no captures and the use of the global handle.
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
      if (IsWindow(ChildDialogWindow)) {
        KillTimer(nullptr, id);
        WinGuiTestClose(ChildDialogWindow);
      }
    });
    App->ClickMenu(command);
    // Needed for commands that open no dialog: their timer would go on ticking and close the
    // dialog of some later test. After a dialog the timer is already gone and this call finds
    // nothing to stop.
    KillTimer(nullptr, timer);
  }

  // Bare file names with their extension, in the order the folder gave them; whoever compares them
  // with another list has to sort a copy first.
  std::vector<std::string> shipped;
};

// Each case starts from values that the command could not produce itself, so both "changed" and
// "left alone" can be seen. Play from rest, for example, must take the fade counter from 777 to 0
// and the instance's sample rate from 1.0 to 48000, while Pause must leave 777 and 1.0 as they
// are.
TEST_F(CommandsRun, TransportCommandsSetPlayStateAndPost) {
  ASSERT_GE(AddTrack("FixtureGain"), 0);
  FixtureInstance* track = FixtureOf(App->Slots[0].effect);
  BaseCtl* timeline = static_cast<BaseCtl*>(App->Lanes[0].control);
  struct Case {
    int command;
    bool playing, watch;
    bool playingAfter;
    const char* status;  // null: nothing posted
    bool rewinds;
    int restartsFade;  // -1: not this command's business (closing the Export dialog reopens the stream)
    bool tracksRestarted;  // false: the command sends the instances nothing (they stay as they were)
  };
  const Case cases[] = {
      {kCommandPlay, false, false, true, "audio play", false, true, true},
      {kCommandPlay, false, true, true, "audio play", false, true, true},  // after its fade-out, a watched trigger or not
      {kCommandPlay, true, false, false, "audio pause", false, false, false},  // Play while playing pauses
      {kCommandPause, true, false, false, "audio pause", false, false, false},
      {kCommandStop, true, false, false, "audio stop", true, false, false},
      {kCommandStop, false, false, false, "audio stop", true, false, false},
      // Export stops the transport and posts nothing; closing its page opens the stream again,
      // which starts every instance afresh.
      {kCommandExport, true, false, false, nullptr, true, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.command << " playing " << c.playing << " watch " << c.watch);
    // The flag and the timeline's lit Play button are set together, because the checks below
    // expect the command to keep the two equal.
    App->Playing = c.playing;
    timeline->playLit = c.playing;
    App->WatchTriggered = c.watch;
    App->FadeInCounter = 777;
    App->PlayPosition = 4800.0;
    track->running = false;
    track->sample_rate = 1.0;
    App->Modified = false;
    Post("standby");
    ClickClosingDialog(c.command);
    EXPECT_EQ(App->Playing, c.playingAfter);
    EXPECT_EQ(timeline->playLit, c.playingAfter);
    EXPECT_STREQ(bar->text, c.status ? c.status : "standby");
    EXPECT_EQ(App->PlayPosition, c.rewinds ? 0.0 : 4800.0);
    // The field holds three values: true (1) expects the counter at 0, false (0) expects the 777
    // set above, and -1 skips the check.
    if (c.restartsFade >= 0) {
      EXPECT_EQ(App->FadeInCounter, c.restartsFade ? 0 : 777);
    }
    EXPECT_FALSE(App->FadeOutHeld);
    EXPECT_EQ(track->running, c.tracksRestarted);
    EXPECT_EQ(track->sample_rate, c.tracksRestarted ? 48000.0 : 1.0);
    EXPECT_FALSE(App->Modified);
  }
  App->WatchTriggered = false;
  App->Playing = false;
  // Each Pause and Stop started a history trimming job; they finish before the folder goes.
  WaitForAppJobs();
}

// Two clicks go through both directions: round 1 turns looping on, round 2 turns it off again.
// Each click must add exactly one history state, so the round number is also the expected count
// and the number of the state file that holds the new loop value.
TEST_F(CommandsRun, LoopTogglesAsAChange) {
  BaseCtl* timeline = static_cast<BaseCtl*>(App->Lanes[0].control);
  for (int round = 1; round <= 2; ++round) {
    App->ClickMenu(kCommandLoop);
    const bool on = round == 1;
    EXPECT_EQ(App->Looping, on);
    EXPECT_EQ(timeline->loopOn, on);
    EXPECT_STREQ(bar->text, on ? "audio loop enable" : "audio loop disable");
    EXPECT_TRUE(App->Modified);
    EXPECT_EQ(App->HistoryCount, round);
    EXPECT_NE(ReadBytes(App->HistoryStatePath(round)).find(on ? "loop=1" : "loop=0"), std::string::npos);
  }
  EXPECT_EQ(WindowTitle, std::string("Sonorel x64: [unsaved project]"));
}

TEST_F(CommandsRun, PauseAndStopStartOneJobEach) {
  LocalHttpServer server(200);
  const std::string host = server.host();
  ErrorLogUploadHost = host.c_str();
  // With one state held and five on disk, position 5 is on screen and 4 is the held one, so
  // trimming must remove 1, 2 and 3. The checks on states 1, 3 and 4 below follow from this.
  HistoryHold = 1;
  // Recreates states 1 to count with the newest on screen, and resets the trimming mark to 0 so
  // that the next job has to consider the low numbers again.
  auto make_states = [&](int count) {
    for (int n = 1; n <= count; ++n) WriteBytes(App->HistoryStatePath(n), "snrl=1\r\n");
    App->HistoryPosition = App->HistoryCount = count;
    App->LastTrimmedState = 0;
  };
  auto state_exists = [&](int n) { return access(App->HistoryStatePath(n).c_str(), F_OK) == 0; };

  // Allowed to send: the first Pause uploads and trims nothing; later ones trim, never upload again.
  App->AllowSend = true;
  // Clearing UploadDone makes the next Pause the first one that may upload. The flag must be set
  // by the time ClickMenu returns, though the request itself arrives later and has to be waited
  // for.
  App->UploadDone = false;
  make_states(5);
  App->ClickMenu(kCommandPause);
  EXPECT_TRUE(App->UploadDone);
  EXPECT_TRUE(WinGuiTestPumpUntil([&] { return server.Requests().size() == 1; }, 5000));
  // The condition is never true, so this simply pumps messages for 200 ms. It gives an unwanted
  // trimming job time to show itself before state 1 is checked for still being there.
  WinGuiTestPumpUntil([] { return false; }, 200);
  EXPECT_TRUE(state_exists(1));
  App->ClickMenu(kCommandStop);
  // The wait is for state 3, the highest number that has to go. State 1 is checked straight
  // afterwards without a wait of its own, which relies on the lower numbers having been removed by
  // then.
  EXPECT_TRUE(WinGuiTestPumpUntil([&] { return !state_exists(3); }, 5000));
  EXPECT_FALSE(state_exists(1));
  EXPECT_TRUE(state_exists(4));  // the newest below the one on screen is held
  // UploadDone is still true from the first Pause, so the request count must stay at 1 although
  // sending is allowed.
  App->ClickMenu(kCommandPause);
  WinGuiTestPumpUntil([] { return false; }, 200);
  EXPECT_EQ(server.Requests().size(), 1u);

  // Not allowed: every Pause or Stop trims, nothing is sent.
  App->AllowSend = false;
  // With UploadDone cleared again, only AllowSend stands in the way of a second upload. The flag
  // has to stay false and the server's count has to stay at the 1 request from before.
  App->UploadDone = false;
  make_states(5);
  App->ClickMenu(kCommandStop);
  EXPECT_TRUE(WinGuiTestPumpUntil([&] { return !state_exists(3); }, 5000));
  EXPECT_FALSE(App->UploadDone);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CommandsRun, SavePromptAnswersBeforeClosingCommands) {
  const std::string other = dir + "Other.snrl";
  WriteBytes(other, "snrl=1\r\ntrack_id=0\r\neff=FixtureGen\r\n");
  const int chill = IdOf("Chill Pan");
  // IdOf gives -1 for a missing item, so this also stops the test before it clicks an id that does
  // not exist.
  ASSERT_GE(chill, 68);
  struct Case {
    int command;
    int answer;
    bool hasFile;   // the project has its own file (Yes saves without a dialog)
    bool proceeds;  // the command went on after the prompt
    bool saved;
  };
  std::vector<Case> cases;
  const int commands[] = {kCommandNewProject, kCommandOpenProject, chill, kCommandQuit};
  for (int command : commands) {
    cases.push_back({command, IDYES, true, true, true});
    cases.push_back({command, IDNO, true, true, false});
    cases.push_back({command, IDCANCEL, true, false, false});
    cases.push_back({command, IDYES, false, false, false});  // Yes, then the save dialog is cancelled
  }
  const std::map<int, std::string> status = {
      {kCommandNewProject, "new project loaded"},
      {kCommandOpenProject, "project opened"},
      {chill, "template opened"},
      {kCommandQuit, "standby"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.command << " answer " << c.answer << " file " << c.hasFile);
    if (!IsWindow(MainWindowHandle)) RecreateMainWindow();
    App->Modified = false;
    // Modified is cleared first so that closing the previous case's project has no unsaved work to
    // ask about; the prompt under test must come from the command alone.
    ASSERT_TRUE(App->CloseProject(true, false));
    ASSERT_GE(AddTrack("FixtureGain"), 0);
    const std::string mine = dir + "Mine.snrl";
    // Without Mine.snrl left over from the case before, its existence after the click proves that
    // this case saved it.
    unlink(mine.c_str());
    snprintf(App->ProjectPath, kPathSize, "%s", c.hasFile ? mine.c_str() : "");
    App->Modified = true;
    Post("standby");
    // Clearing comes after the preparation and before the answer is queued, so boxes[0] below is
    // the first box the command itself raises.
    WinGuiTestClearBoxes();
    WinGuiTestQueueBoxAnswer(c.answer);
    if (c.command == kCommandOpenProject) WinGuiTestQueueFileAnswer(other.c_str());
    App->ClickMenu(c.command);

    const std::vector<WinGuiBoxRecord> boxes = WinGuiTestBoxes();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unsaved project. Save your work?");
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(access(mine.c_str(), F_OK) == 0, c.saved);
    // Quit is judged by the window: it is destroyed when the command goes on and kept when the
    // prompt holds it back. The remaining checks concern a program that keeps running, so the case
    // ends here.
    if (c.command == kCommandQuit) {
      EXPECT_EQ(IsWindow(MainWindowHandle) != 0, !c.proceeds);
      if (!c.proceeds) {
        EXPECT_TRUE(App->Modified);
        EXPECT_STREQ(bar->text, "standby");
      }
      continue;
    }
    EXPECT_FALSE(App->FadeOutHeld) << "the output stays held silent";
    if (c.proceeds) {
      EXPECT_STREQ(bar->text, status.at(c.command).c_str());
      EXPECT_FALSE(App->Modified);
    } else {
      EXPECT_STREQ(bar->text, "standby");
      EXPECT_TRUE(App->Modified);
      // The track added before the click is still there, which shows that the project was not
      // closed before the answer was known.
      EXPECT_STREQ(App->Slots[0].name, "FixtureGain");
    }
  }
  if (!IsWindow(MainWindowHandle)) RecreateMainWindow();
}

TEST_F(CommandsRun, QuitKeepsTheOpenedFileAsFirstHistoryState) {
  const std::string project = dir + "Opened.snrl";
  WriteBytes(project, "snrl=1\r\ntempo=97\r\ntrack_id=0\r\neff=FixtureGain\r\n");
  struct Case {
    bool openFile;
    int countBefore;
    bool writesState;
  };
  // Only an opened file with an empty history gets a first state on Quit. The three cases must
  // save the counts 1, 0 and 3 in the settings: one state written, nothing to keep, and an
  // existing history left at its own count.
  const Case cases[] = {{true, 0, true}, {false, 0, false}, {true, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "open " << c.openFile << " count " << c.countBefore);
    if (!IsWindow(MainWindowHandle)) RecreateMainWindow();
    App->Modified = false;
    ASSERT_TRUE(App->CloseProject(true, false));
    // The history file may remain from an earlier case, and its presence is what tells below
    // whether Quit wrote it.
    unlink(App->HistoryStatePath(1).c_str());
    if (c.openFile) App->OpenProjectFile(project.c_str());
    // Set after opening the file, so that the case's count holds at the moment of Quit whatever
    // the opening did to it.
    App->HistoryPosition = App->HistoryCount = c.countBefore;
    App->ClickMenu(kCommandQuit);
    EXPECT_FALSE(IsWindow(MainWindowHandle));
    EXPECT_FALSE(App->StreamOpen);
    EXPECT_FALSE(App->Playing);
    EXPECT_TRUE(App->AudioRestart);
    EXPECT_EQ(access(App->HistoryStatePath(1).c_str(), F_OK) == 0, c.writesState);
    const std::string settings = ReadBytes(dir + "x64/settings.ini");
    const int expected = c.writesState ? 1 : c.countBefore;
    // The line end is part of the search, so an expected 1 cannot match 10 or 12. "history=" does
    // not match inside "history_all=" either, so both keys are really checked.
    EXPECT_NE(settings.find("history=" + std::to_string(expected) + "\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("history_all=" + std::to_string(expected) + "\r\n"), std::string::npos);
    if (c.writesState) {
      // The state is the opened file with a "history=1" line added after the first line; the tempo
      // and track lines come through unchanged.
      EXPECT_EQ(ReadBytes(App->HistoryStatePath(1)),
                "snrl=1\r\nhistory=1\r\ntempo=97\r\ntrack_id=0\r\neff=FixtureGain\r\n");
    }
    App->AudioRestart = false;
  }
  RecreateMainWindow();
}

TEST_F(CommandsRun, InsertTrackByNameAndByPath) {
  ASSERT_TRUE(effects_present);
  const std::string fixture = std::string(PROJECT_FIXTURE_DIR) + "FixtureGain_x64.so";
  const std::string broken = dir + "Broken_x64.so";
  WriteBytes(broken, "not a module");
  // Menu with More on, so "More Tracks..." is there too.
  SetMenu(MainWindowHandle, nullptr);
  // The bar from SetUp was built with More off. It is detached and the built flag cleared so that
  // BuildMainMenu makes a new one that includes the "More" entries.
  MainWnd.built = false;
  App->More = true;
  App->BuildMainMenu();
  const int more = IdOf("More Tracks...");
  ASSERT_GT(more, 18);
  struct Case {
    int id;
    const char* fileAnswer;  // the open dialog's answer; null cancels
    int maxTracks;
    const char* slotName;    // null: no track added
    const char* status;
    const char* warning;
  };
  const Case cases[] = {
      {IdOf("Caskoro"), nullptr, kMaxTracks, "Caskoro", "the track has been created", nullptr},
      {20, nullptr, kMaxTracks, "Lumetto", "the track has been created", nullptr},  // the third name
      {more, fixture.c_str(), kMaxTracks, fixture.c_str(), "the track has been created", nullptr},
      {more, nullptr, kMaxTracks, nullptr, "standby", nullptr},
      {more, broken.c_str(), kMaxTracks, nullptr, "standby", "Failed to load plugin: "},
      {18, nullptr, 0, nullptr, "standby", "Cannot add track!\nRich maximum numbers."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " file " << (c.fileAnswer ? c.fileAnswer : "-"));
    App->Modified = false;
    ASSERT_TRUE(App->CloseProject(true, false));
    WinGuiTestClearBoxes();
    // Dialog records add up over the cases, so the test looks for a growth by one instead of a
    // fixed number.
    const size_t dialogs = WinGuiTestFileDialogs().size();
    if (c.fileAnswer) WinGuiTestQueueFileAnswer(c.fileAnswer);
    Post("standby");
    // The limit is changed only around the click. The last case sets it to 0, so even the first
    // track is refused although all slots are free.
    MaxTracks = c.maxTracks;
    App->ClickMenu(c.id);
    MaxTracks = kMaxTracks;
    EXPECT_STREQ(bar->text, c.status);
    EXPECT_EQ(App->Slots[0].used, c.slotName != nullptr);
    if (c.slotName) {
      EXPECT_STREQ(App->Slots[0].name, c.slotName);
      EXPECT_NE(App->Slots[0].effect, nullptr);
      EXPECT_TRUE(App->Modified);
    }
    EXPECT_EQ(Loader->loading, nullptr);  // nothing left loaded without a slot
    if (c.id == more) {
      ASSERT_EQ(WinGuiTestFileDialogs().size(), dialogs + 1);
      const WinGuiFileDialogRecord record = WinGuiTestFileDialogs().back();
      EXPECT_EQ(record.kind, 0);
      EXPECT_EQ(record.title, "Open a Sonorel Track!");
      EXPECT_EQ(record.filters, "SNO Track Files|*.so");
      EXPECT_EQ(record.flags, static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST));
    }
    const std::vector<std::string> warnings = WarningsNow();
    if (c.warning) {
      ASSERT_EQ(warnings.size(), 1u);
      // Only the start of the text is fixed for a failed load, so the comparison covers just the
      // length of the expected prefix.
      EXPECT_EQ(warnings[0].compare(0, strlen(c.warning), c.warning), 0) << warnings[0];
    } else {
      // The message after the check is evaluated only when the check fails, and then the list has
      // a first element to show.
      EXPECT_TRUE(warnings.empty()) << warnings[0];
    }
  }
}

// A module that crashes while it loads is named at the next start only when the mark named it
// while its code ran: its entry point and effOpen see the mark, whichever way it was loaded, and
// none is left once it has loaded.
TEST_F(CommandsRun, EveryWayOfLoadingAModuleRunsItsCodeInsideTheMark) {
  // A fatal assertion inside a helper only leaves that helper; the wrapper ends the test as well
  // when the probe could not be linked.
  ASSERT_NO_FATAL_FAILURE(LinkModules(PROJECT_FIXTURE_DIR, {"FixtureMarkProbe"}));
  const std::string module = dir + "Tracks/FixtureMarkProbe_x64.so";
  // An Insert Track entry loads whatever file carries its name: Lumetto's place holds the probe.
  const std::string entryModule = dir + "Tracks/Lumetto_x64.so";
  // symlink fails on an existing name, so the real Lumetto entry has to go first. The mark is
  // later expected to name this link's path, not the file it points to.
  unlink(entryModule.c_str());
  ASSERT_EQ(symlink((std::string(PROJECT_FIXTURE_DIR) + "FixtureMarkProbe_x64.so").c_str(), entryModule.c_str()), 0);
  const std::string mark = std::string(App->DataFolder) + "x64/loading.mark";
  // Tells the probe module where the mark is; it has to be set before the first load, since the
  // probe looks at the mark from its entry point on.
  setenv(PROBE_MARK_VARIABLE, mark.c_str(), 1);
  const std::string project = dir + "Probe.snrl";
  WriteBytes(project, "snrl=1\r\ntempo=101\r\ntrack_id=0\r\neff=FixtureMarkProbe\r\n");
  const std::string tpl = dir + "Templates/Probe.snrl";
  WriteBytes(tpl, "snrl=1\r\nhistory=-1\r\ntempo=102\r\ntrack_id=0\r\neff=FixtureMarkProbe\r\n");
  SetMenu(MainWindowHandle, nullptr);
  MainWnd.built = false;
  App->More = true;
  App->BuildMainMenu();
  const int entry = IdOf("Lumetto");
  ASSERT_GE(entry, 18);
  const int more = IdOf("More Tracks...");
  ASSERT_GT(more, entry);
  // The file member is a reference, so the strings it names have to outlive the table; both are
  // locals declared before it.
  const struct {
    const char* way;
    const std::string& file;
    std::function<void()> load;
  } ways[] = {
      {"Insert Track entry", entryModule, [&] { App->ClickMenu(entry); }},
      {"More Tracks...", module,
       [&] {
         WinGuiTestQueueFileAnswer(module.c_str());
         App->ClickMenu(more);
       }},
      {"drop", module, [&] { App->OpenDroppedFile(module.c_str()); }},
      {"project", module, [&] { App->OpenProjectFile(project.c_str()); }},
      {"template", module, [&] { App->OpenTemplateFile(tpl.c_str()); }},
      {"history state", module,
       [&] {
         WriteBytes(App->HistoryStatePath(1), "snrl=1\r\nhistory=1\r\ntrack_id=0\r\neff=FixtureMarkProbe\r\n");
         // State 2 has no track and is the current one, so Undo has to load state 1, and the probe
         // found afterwards can only come from there.
         WriteBytes(App->HistoryStatePath(2), "snrl=1\r\nhistory=2\r\n");
         App->HistoryPosition = App->HistoryCount = 2;
         App->ClickMenu(kCommandUndo);
       }},
      {"command line", module,
       [&] {
         snprintf(App->CommandLineFile, kPathSize, "%s", module.c_str());
         App->OpenStartupFile();
         // Emptied again so that the startup file does not stay set after this way of loading.
         App->CommandLineFile[0] = 0;
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    App->Modified = false;
    App->HistoryStateShown = false;
    App->HistoryPosition = App->HistoryCount = 0;
    ASSERT_TRUE(App->CloseProject(true, false));
    way.load();
    AEffect* probe = nullptr;
    for (int slot = 0; slot < App->SlotCount && !probe; ++slot) {
      AEffect* effect = App->Slots[slot].effect;
      // The probe is recognised by its unique id rather than by slot number or name, since the
      // ways of loading differ in both the file and the route they take.
      if (App->Slots[slot].used && effect && effect->uniqueID == kMarkProbeId) probe = effect;
    }
    ASSERT_NE(probe, nullptr) << "the module did not load";
    // The probe keeps the text it read from the mark at two moments, and hands it back by a
    // vendor-specific call. Each must be the single line "module=" with the full path of the file
    // that was loaded.
    for (const VstInt32 asked : {kProbeSeenAtEntry, kProbeSeenAtOpen}) {
      const char* seen = reinterpret_cast<const char*>(probe->dispatcher(probe, effVendorSpecific, asked, 0, nullptr, 0));
      EXPECT_STREQ(seen, ("module=" + way.file + "\r\n").c_str())
          << (asked == kProbeSeenAtEntry ? "in its entry point" : "in effOpen");
    }
    EXPECT_NE(access(mark.c_str(), F_OK), 0) << "the mark is left after the load";
  }
  // The environment belongs to the whole process, so the variable would otherwise still be there
  // for later tests.
  unsetenv(PROBE_MARK_VARIABLE);
}

TEST_F(CommandsRun, OpenProjectAndTemplateThroughTheirDialogs) {
  const std::string project = dir + "Song.snrl";
  WriteBytes(project, "snrl=1\r\ntempo=101\r\ntrack_id=0\r\neff=FixtureGain\r\n");
  const std::string tpl = dir + "Calm.snrl";
  WriteBytes(tpl, "snrl=1\r\nhistory=-1\r\ntempo=102\r\ntrack_id=0\r\neff=FixtureGen\r\n");
  SetMenu(MainWindowHandle, nullptr);
  MainWnd.built = false;
  App->More = true;
  App->BuildMainMenu();
  struct Case {
    int id;
    const char* answer;
    const char* title;
    const char* filters;
    const char* status;
    int tempo;
  };
  const Case cases[] = {
      {kCommandOpenProject, project.c_str(), "Open a Sonorel Project File!", "SNO Project Files|*.snrl",
       "project opened", 101},
      {kCommandOpenProject, nullptr, "Open a Sonorel Project File!", "SNO Project Files|*.snrl", "standby", 120},
      {IdOf("More Templates..."), tpl.c_str(), "Open a Sonorel Template!", "SNO Templates|*.snrl", "template opened",
       102},
      {IdOf("More Templates..."), nullptr, "Open a Sonorel Template!", "SNO Templates|*.snrl", "standby", 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " answer " << (c.answer ? c.answer : "-"));
    App->Modified = false;
    ASSERT_TRUE(App->CloseProject(true, false));
    // A cancelled dialog must leave this 120 alone, while the project and the template bring 101
    // and 102, so the tempo shows which file, if any, was read.
    Tempo = 120;
    if (c.answer) WinGuiTestQueueFileAnswer(c.answer);
    Post("standby");
    const size_t dialogs = WinGuiTestFileDialogs().size();
    App->ClickMenu(c.id);
    ASSERT_EQ(WinGuiTestFileDialogs().size(), dialogs + 1);
    const WinGuiFileDialogRecord record = WinGuiTestFileDialogs().back();
    EXPECT_EQ(record.title, c.title);
    EXPECT_EQ(record.filters, c.filters);
    EXPECT_EQ(record.flags, static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST));
    EXPECT_STREQ(bar->text, c.status);
    EXPECT_EQ(Tempo, c.tempo);
    // The template file carries "history=-1"; that value must not end up as the current position.
    EXPECT_GE(App->HistoryPosition, 0);
  }
}

TEST_F(CommandsRun, TemplateTitleWithAmpersandOpensItsFile) {
  ASSERT_TRUE(effects_present);
  const int id = IdOf("Phaser && Delay");
  // Menu texts double the ampersand because a single one marks the shortcut letter. The file, the
  // project name and the window title carry it once.
  ASSERT_GE(id, 68);
  App->ClickMenu(id);
  EXPECT_STREQ(bar->text, "template opened");
  EXPECT_STREQ(App->ProjectName, "Phaser & Delay");
  EXPECT_STREQ(WindowTitle, "Sonorel x64: Phaser & Delay");
  EXPECT_STREQ(App->ProjectPath, "");
  EXPECT_STREQ(App->Slots[0].name, "Wendrel");
  EXPECT_STREQ(App->Slots[1].name, "Caskoro");
  EXPECT_TRUE(WarningsNow().empty());

  // Under a program folder so deep that the template's path passes 260 characters, it is refused
  // with a message, not cut short.
  const std::string deep = dir + std::string(240 - dir.size(), 'd') + "/";
  // The padding brings the folder to 240 characters plus a slash, 241 in all. "Templates/Phaser &
  // Delay.snrl" adds 29, so the path comes to 270 and passes the limit. The folder is never
  // created, as the refusal has to come from the length alone.
  snprintf(App->ProgramFolder, kPathSize, "%s", deep.c_str());
  Post("standby");
  App->ClickMenu(id);
  const std::vector<std::string> warnings = WarningsNow();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "The path is longer than 260 characters:\n" + deep + "Templates/Phaser & Delay.snrl");
  EXPECT_STREQ(bar->text, "standby");
  // The project opened by the first click is still loaded, so the refusal came before anything was
  // closed.
  EXPECT_STREQ(App->Slots[0].name, "Wendrel");
}

TEST_F(CommandsRun, EveryShippedTemplateOpensCompleteAndUnchanged) {
  ASSERT_TRUE(effects_present);
  // Every title of the menu names a shipped file, and every shipped file is on the menu.
  std::vector<std::string> named;
  for (const char* title : kTemplateTitleTable) {
    std::string name = title;
    if (name.empty() || name == "More Templates...") continue;
    // Turns a menu title into its file name by removing one of each pair of ampersands. In "Phaser
    // && Delay" the pair is found at 7, one is erased, and the search goes on from 8, after the
    // one that stays.
    for (size_t at = name.find("&&"); at != std::string::npos; at = name.find("&&", at + 1)) name.erase(at, 1);
    named.push_back(name + ".snrl");
  }
  std::vector<std::string> files = shipped;
  std::sort(named.begin(), named.end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(named, files);

  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string text = ReadBytes(dir + "Templates/" + file);
    App->Modified = false;
    Post("standby");
    WinGuiTestClearBoxes();
    App->OpenTemplateFile((dir + "Templates/" + file).c_str());
    EXPECT_STREQ(bar->text, "template opened");
    EXPECT_TRUE(WarningsNow().empty());
    EXPECT_EQ(App->HistoryPosition, 0);
    EXPECT_STREQ(App->ProjectPath, "");
    // Each track holds the parameter values written for it.
    int track = -1;
    size_t start = 0;
    int tracks = 0;
    // Reads the template as plain lines next to the loaded project, with a last line without a
    // line end taken up to the end of the text. A track_id line picks the slot that the following
    // pmf lines belong to; until the first one track is -1 and such lines are skipped.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = TrimRight(text.substr(start, end - start));
      start = end + 1;
      if (line.compare(0, 9, "track_id=") == 0) {
        track = atoi(line.c_str() + 9);
        ++tracks;
        ASSERT_TRUE(App->Slots[track].used);
        ASSERT_NE(App->Slots[track].effect, nullptr);
      } else if (line.compare(0, 3, "pmf") == 0 && track >= 0) {
        AEffect* effect = App->Slots[track].effect;
        // atoi stops at the equals sign, so "pmf12=0.5" gives parameter 12, and the value is read
        // from the character after the sign.
        const int param = atoi(line.c_str() + 3);
        const float value = static_cast<float>(atof(line.c_str() + line.find('=') + 1));
        EXPECT_NEAR(effect->getParameter(effect, param), value, 1e-6) << line;
      }
    }
    int used = 0;
    for (int s = 0; s < App->SlotCount; ++s) used += App->Slots[s].used;
    // Equal counts rule out extra tracks left from the template opened before, which checking only
    // the file's own tracks would miss.
    EXPECT_EQ(used, tracks);
    EXPECT_EQ(tracks == 0, file == "Default.snrl");
  }
}

// The shipped files are what the generator makes from the effects' factory programs now.
TEST_F(CommandsRun, ShippedTemplatesFollowTheFactoryPrograms) {
  // The generator loads the built effect modules to read their programs, so it cannot run without
  // them.
  ASSERT_TRUE(effects_present);
  const std::string fresh = dir + "fresh";
  mkdir(fresh.c_str(), 0755);
  // The single quotes keep each path one argument for the shell, even with spaces in it.
  const std::string command = std::string("'") + MAKE_TEMPLATES + "' '" + SONOREL_BIN_DIR + "' '" + fresh + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  for (const std::string& file : shipped) {
    EXPECT_EQ(ReadBytes(fresh + "/" + file), ReadBytes(std::string(SHIPPED_TEMPLATES_DIR) + file))
        << file << ": run make_templates <build>/bin app/Templates";
  }
}

TEST_F(CommandsRun, SaveAndSaveAsWriteTheProject) {
  ASSERT_GE(AddTrack("FixtureGain"), 0);
  const std::string mine = dir + "Mine.snrl", copy = dir + "Copy.snrl";
  snprintf(App->ProjectPath, kPathSize, "%s", mine.c_str());
  // Saving to the known path must leave this count as it is, and Save As must raise it by exactly
  // one.
  const size_t dialogs = WinGuiTestFileDialogs().size();
  App->ClickMenu(kCommandSaveProject);
  EXPECT_EQ(WinGuiTestFileDialogs().size(), dialogs);  // the project has its file: no dialog
  EXPECT_NE(ReadBytes(mine).find("eff=FixtureGain"), std::string::npos);
  EXPECT_STREQ(bar->text, "project saved");
  WinGuiTestQueueFileAnswer(copy.c_str());
  App->ClickMenu(kCommandSaveAs);
  EXPECT_EQ(WinGuiTestFileDialogs().size(), dialogs + 1);
  EXPECT_NE(ReadBytes(copy).find("eff=FixtureGain"), std::string::npos);
  // After Save As the project belongs to the copy, so a later plain save goes there and no longer
  // to Mine.snrl.
  EXPECT_STREQ(App->ProjectPath, copy.c_str());
}

TEST_F(CommandsRun, HistoryCommandsStepAndUpdateTheMenu) {
  for (int n = 1; n <= 3; ++n) {
    // The states differ only in their number and tempo, so tempo 102 on screen can only mean that
    // state 2 was loaded.
    WriteBytes(App->HistoryStatePath(n), "snrl=1\r\nhistory=" + std::to_string(n) + "\r\ntempo=" +
                                             std::to_string(100 + n) + "\r\n");
  }
  App->HistoryPosition = App->HistoryCount = 3;
  HMENU bar_menu = GetMenu(MainWindowHandle);
  // For an id that is not in the bar GetMenuState returns all bits set, so a missing item counts
  // as disabled here.
  auto enabled = [&](UINT id) { return (GetMenuState(bar_menu, id, MF_BYCOMMAND) & MF_DISABLED) == 0; };
  struct Case {
    int command;
    int position;
    int tempo;
    const char* status;
    bool undo, redo;
  };
  // The cases form one walk and are not reset in between: each starts at the position the one
  // before left, going 3, 2, 1, 1, 2, 3, 3. Reordering them changes what they expect.
  const Case cases[] = {
      {kCommandUndo, 2, 102, "successfully undo", true, true},
      {kCommandFirstState, 1, 101, "first history state restored", false, true},
      {kCommandUndo, 1, 101, "standby", false, true},  // nothing before the first
      {kCommandRedo, 2, 102, "successfully redo", true, true},
      {kCommandLastState, 3, 103, "last history state restored", true, false},
      {7, 3, 103, "standby", true, false},  // nothing after the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Post("standby");
    App->ClickMenu(c.command);
    EXPECT_EQ(App->HistoryPosition, c.position);
    EXPECT_EQ(App->HistoryCount, 3);
    EXPECT_EQ(Tempo, c.tempo);
    EXPECT_STREQ(bar->text, c.status);
    // Items 6 and 8 have to follow whether an earlier state exists, 7 and 9 whether a later one
    // does. At position 2 of 3 all four are enabled.
    EXPECT_EQ(enabled(6), c.undo);
    EXPECT_EQ(enabled(8), c.undo);
    EXPECT_EQ(enabled(7), c.redo);
    EXPECT_EQ(enabled(9), c.redo);
  }
}

namespace {
// The hook is a plain function and can capture nothing, so its calls are collected here; a test
// has to clear the list before it counts them.
std::vector<std::string> shell_calls;
HINSTANCE CaptureShell(LPCSTR verb, LPCSTR file, int show) {
  shell_calls.push_back(std::string(verb ? verb : "") + " " + file + " " + std::to_string(show));
  // ShellExecute reports success by a value above 32, so 42 makes the caller believe that the page
  // was opened.
  return (HINSTANCE)(uintptr_t)42;
}
}  // namespace

TEST_F(CommandsRun, DocumentationOpensTheMakersPageInTheBrowser) {
  shell_calls.clear();
  WinShellSetExecuteHook(CaptureShell);
  Post("standby");
  App->ClickMenu(kCommandDocumentation);
  ASSERT_EQ(shell_calls.size(), 1u);
  EXPECT_EQ(shell_calls[0], "open https://www.kestrova.com/documentation.php?" + OsQueryString() + "&ver=2.7 " +
                                std::to_string(SW_SHOWNORMAL));
  EXPECT_EQ(OsQueryString().compare(0, 17, "os=Linux&os_code="), 0);
  EXPECT_STREQ(bar->text, "standby");
  // The shell call refuses what would read as an option and unknown verbs, without starting anything.
  EXPECT_EQ((uintptr_t)ShellExecuteA(nullptr, "open", "--help", nullptr, nullptr, SW_SHOWNORMAL), 31u);
  EXPECT_EQ((uintptr_t)ShellExecuteA(nullptr, "print", "https://x", nullptr, nullptr, SW_SHOWNORMAL), 31u);
  // The count is still 1, so neither of the two refused calls got as far as the hook.
  EXPECT_EQ(shell_calls.size(), 1u);
}

// On a machine without xdg-open the command says so and names the address, instead of doing nothing.
TEST_F(CommandsRun, DocumentationWithoutXdgOpenTellsTheUser) {
  WinShellSetExecuteHook(nullptr);
  const char* path = getenv("PATH");
  // Copied before PATH is changed, because the pointer from getenv need not stay valid after
  // setenv.
  const std::string saved_path = path ? path : "";
  const std::string empty_bin = dir + "empty-bin";
  mkdir(empty_bin.c_str(), 0755);
  setenv("PATH", empty_bin.c_str(), 1);
  WinGuiTestClearBoxes();
  App->ClickMenu(kCommandDocumentation);
  setenv("PATH", saved_path.c_str(), 1);
  // The box is raised from a worker thread after the click has returned, so the test pumps
  // messages until it appears instead of looking at once.
  ASSERT_TRUE(WinGuiTestPumpUntil([] { return !WinGuiTestBoxes().empty(); }, 5000));
  const std::vector<WinGuiBoxRecord> boxes = WinGuiTestBoxes();
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[0].text, "Cannot open the documentation: xdg-open could not be started (package xdg-utils).\n" +
                               DocumentationAddress());
  EXPECT_TRUE(boxes[0].from_worker);
}
