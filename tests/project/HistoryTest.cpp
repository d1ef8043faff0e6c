// History states on disk (write, Undo, Redo, First, Last, trimming) and the status bar's post rules and timing.
#include <thread>

#include "ProjectFixture.h"

class HistoryTest : public ProjectTest {
 protected:
  std::string State(int n) { return App->HistoryStatePath(n); }
  bool Exists(int n) {
    WaitForFileWrites();
    return access(State(n).c_str(), F_OK) == 0;
  }
  // One changing action that leaves Tempo at the given value in its state file.
  void Change(int tempo) {
    Tempo = tempo;
    bar->PostAction("tempo changed", true);
  }
};

TEST_F(HistoryTest, UndoRedoFirstLastReloadTheNumberedStates) {
  ASSERT_GE(AddTrack("FixtureGain"), 0);
  for (int tempo = 101; tempo <= 105; ++tempo) Change(tempo);
  EXPECT_EQ(App->HistoryPosition, 5);
  EXPECT_EQ(App->HistoryCount, 5);
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(Exists(n)) << n;
    EXPECT_NE(ReadBytes(State(n)).find("snrl=1\r\nhistory=" + std::to_string(n) + "\r\n"), std::string::npos);
  }
  EXPECT_TRUE(App->Modified);
  EXPECT_STREQ(WindowTitle, "Sonorel x64: [unsaved project]");

  struct Step {
    int command;
    int position;
    int tempo;
    const char* status;
  };
  const Step steps[] = {
      {kCommandUndo, 4, 104, "successfully undo"},
      {kCommandUndo, 3, 103, "successfully undo"},
      {kCommandRedo, 4, 104, "successfully redo"},
      {kCommandFirstState, 1, 101, "first history state restored"},
      {kCommandUndo, 1, 101, nullptr},  // nothing below state 1
      {kCommandLastState, 5, 105, "last history state restored"},
      {kCommandRedo, 5, 105, nullptr},  // nothing above the count
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    EXPECT_EQ(App->HistoryStep(s.command), s.status != nullptr);
    EXPECT_EQ(App->HistoryPosition, s.position);
    EXPECT_EQ(App->HistoryCount, 5);
    EXPECT_EQ(Tempo, s.tempo);
    if (s.status) {
      EXPECT_STREQ(bar->text, s.status);
    }
    // Every state reloads its track.
    EXPECT_NE(App->Slots[0].effect, nullptr);
  }

  // Undo twice, then a change: state 4 is written and the redo states are given up.
  ASSERT_TRUE(App->HistoryStep(kCommandUndo));
  ASSERT_TRUE(App->HistoryStep(kCommandUndo));
  Change(150);
  EXPECT_EQ(App->HistoryPosition, 4);
  EXPECT_EQ(App->HistoryCount, 4);
  EXPECT_NE(ReadBytes(State(4)).find("tempo=150"), std::string::npos);
  EXPECT_FALSE(App->HistoryStep(kCommandRedo));
}

TEST_F(HistoryTest, OpenedFileBecomesStateOneAndFirstChangeStateTwo) {
  const std::string path = dir + "Opened.snrl";
  WriteBytes(path, "snrl=1\nhistory=42\ntempo=88");
  snprintf(App->OpenedFile, kPathSize, "%s", path.c_str());
  Change(99);
  EXPECT_EQ(App->HistoryPosition, 2);
  EXPECT_EQ(ReadBytes(State(1)), "snrl=1\r\nhistory=1\r\ntempo=88\r\n");
  ASSERT_TRUE(App->HistoryStep(kCommandUndo));
  EXPECT_EQ(Tempo, 88);
}

TEST_F(HistoryTest, TrimmingKeepsTheStateOnScreenAndTheRedoStates) {
  struct Case {
    int hold, position, count, lastTrimmed, expectedLast;
  };
  const Case cases[] = {
      {1024, 2000, 2000, 0, 975},   // newest hold + 1 states stay
      {1024, 1030, 1030, 5, 5},     // nothing more to trim
      {3, 4, 20, 0, 0},             // undone far back: the state on screen and its redo states stay
      {3, 10, 20, 0, 6},            // below the state on screen only
      {0, 20, 20, 0, 19},           // a hold of 0 keeps the newest state only
      {0, 12, 20, 0, 11},           // ... and never the state on screen or its redo states
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    for (int n = 1; n <= c.count; ++n) WriteBytes(State(n), "snrl=1");
    HistoryHold = c.hold;
    App->HistoryPosition = c.position;
    App->HistoryCount = c.count;
    App->LastTrimmedState = c.lastTrimmed;
    App->TrimHistory();
    EXPECT_EQ(App->LastTrimmedState.load(), c.expectedLast);
    for (int n = c.lastTrimmed + 1; n <= c.count; ++n) EXPECT_EQ(Exists(n), n > c.expectedLast) << n;
    EXPECT_TRUE(Exists(c.position));
  }
}

// What a start after a crash reads: the settings on disk, which must name the newest state.
struct SavedHistory {
  int position = -1, count = -1;
};
static SavedHistory SettingsOnDisk(const std::string& text) {
  SavedHistory saved;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.compare(0, 8, "history=") == 0) saved.position = atoi(line.c_str() + 8);
    if (line.compare(0, 12, "history_all=") == 0) saved.count = atoi(line.c_str() + 12);
    at = end + 2;
  }
  return saved;
}

TEST_F(HistoryTest, EveryStateWrittenIsTheOneTheSettingsNameOnDisk) {
  const std::string settings = dir + "x64/settings.ini";
  const int window_width = WindowW;
  WindowW = 640;  // not a first run: reading the settings back registers no file association
  // A file opened after an older history: its copy becomes state 1, the change state 2.
  App->HistoryPosition = App->HistoryCount = 0;
  const std::string path = dir + "Opened.snrl";
  WriteBytes(path, "snrl=1\ntempo=88");
  snprintf(App->OpenedFile, kPathSize, "%s", path.c_str());
  const struct {
    int tempo;
    int position;
  } steps[] = {{99, 2}, {100, 3}, {101, 4}};
  for (const auto& step : steps) {
    Change(step.tempo);
    const SavedHistory saved = SettingsOnDisk(ReadBytes(settings));
    EXPECT_EQ(saved.position, step.position);
    EXPECT_EQ(saved.count, step.position);
  }
  // Written through a synced temporary file and a rename: nothing is left beside it.
  EXPECT_NE(access(settings.c_str(), F_OK), -1);
  EXPECT_EQ(access((settings + ".part").c_str(), F_OK), -1);

  // Undo twice, then a change: the settings follow the new top, not the given-up redo states.
  ASSERT_TRUE(App->HistoryStep(kCommandUndo));
  ASSERT_TRUE(App->HistoryStep(kCommandUndo));
  Change(150);
  const SavedHistory saved = SettingsOnDisk(ReadBytes(settings));
  EXPECT_EQ(saved.position, 3);
  EXPECT_EQ(saved.count, 3);
  // The next start reads them back and opens that state.
  App->HistoryPosition = App->HistoryCount = 0;
  App->ReadSettings();
  EXPECT_EQ(App->HistoryPosition, 3);
  EXPECT_NE(ReadBytes(State(App->HistoryPosition)).find("tempo=150"), std::string::npos);
  WindowW = window_width;
}

TEST_F(HistoryTest, StatusBarPostRulesAndTiming) {
  // The countdown: 216 ticks shown, cleared at 0, held while exporting.
  bar->PostAction("audio play", false);
  EXPECT_STREQ(bar->text, "audio play");
  EXPECT_EQ(bar->ticksLeft, 216);
  for (int i = 0; i < 215; ++i) bar->OnTimer();
  EXPECT_EQ(bar->ticksLeft, 1);
  EXPECT_STREQ(bar->text, "audio play");
  bar->OnTimer();
  App->Exporting = true;
  bar->OnTimer();
  bar->OnTimer();
  EXPECT_STREQ(bar->text, "audio play");
  App->Exporting = false;
  bar->OnTimer();
  EXPECT_STREQ(bar->text, "");
  EXPECT_LT(bar->ticksLeft, 0);
  for (int i = 0; i < 1000; ++i) bar->OnTimer();
  EXPECT_LT(bar->ticksLeft, 0);

  // A plug-in reporting every 10 ms for 3 s (a tick every 41 ms) writes about one state a second.
  for (int ms = 0; ms < 3000; ms += 10) {
    bar->PostAction("param changed from plugin", true);
    if (ms % 41 < 10) bar->OnTimer();
  }
  EXPECT_GE(App->HistoryCount, 3);
  EXPECT_LE(App->HistoryCount, 4);
  // A different message between two reports is not dropped.
  const int count = App->HistoryCount;
  bar->PostAction("audio stop", false);
  bar->PostAction("param changed from plugin", true);
  EXPECT_EQ(App->HistoryCount, count + 1);

  // Posts while loading leave no trace.
  App->Loading = true;
  bar->PostAction("track removed", true);
  App->Loading = false;
  EXPECT_STREQ(bar->text, "param changed from plugin");
  EXPECT_EQ(App->HistoryCount, count + 1);

  // "project saved" clears the modified title and writes no state; other changes set it.
  snprintf(App->ProjectName, kPathSize, "%s", "Piece");
  bar->PostAction("project saved", true);
  EXPECT_FALSE(App->Modified);
  EXPECT_STREQ(WindowTitle, "Sonorel x64: Piece");
  EXPECT_EQ(App->HistoryCount, count + 1);
  bar->PostAction("overwrite project abort", true);
  EXPECT_TRUE(App->Modified);
  EXPECT_STREQ(WindowTitle, "Sonorel x64: Piece [modified]");
  EXPECT_EQ(App->HistoryCount, count + 2);

  // A long name stays within the title buffer; a long message within the bar's text.
  std::string long_name(300, 'n');
  snprintf(App->ProjectName, kPathSize, "%s", long_name.c_str());
  App->UpdateTitle(false);
  EXPECT_EQ(strlen(WindowTitle), sizeof(WindowTitle) - 1);
  bar->PostAction(std::string(150, 'm').c_str(), false);
  EXPECT_EQ(strlen(bar->text), 99u);
}

TEST_F(HistoryTest, PostsFromOtherThreadsWaitForTheNextTick) {
  std::thread worker([this] {
    bar->PostAction("export 50%", false);
    bar->PostAction("param changed from plugin", true);
  });
  worker.join();
  EXPECT_STREQ(bar->text, "standby");
  EXPECT_EQ(App->HistoryCount, 0);
  bar->OnTimer();
  EXPECT_STREQ(bar->text, "param changed from plugin");
  EXPECT_EQ(App->HistoryCount, 1);
}

TEST_F(HistoryTest, AReportBurstLeavesItsLastValueInTheNewestState) {
  // A knob drag: the first report writes a state, the rest come within the same second and are
  // swallowed; the state must still end up with where the knob stopped, not where it started.
  Tempo = 100;
  bar->PostAction("param changed from plugin", true);
  const int32_t state = App->HistoryPosition;
  for (int tempo = 101; tempo <= 140; ++tempo) {
    Tempo = tempo;
    bar->PostAction("param changed from plugin", true);
  }
  EXPECT_EQ(App->HistoryPosition, state);
  for (int i = 0; i < 24; ++i) bar->OnTimer();
  WaitForFileWrites();
  EXPECT_EQ(App->HistoryCount, state);
  EXPECT_NE(ReadBytes(State(state)).find("tempo=140"), std::string::npos);

  // A message of another kind ends the burst at once; an undo in between leaves the states alone.
  Tempo = 60;
  bar->PostAction("param changed from plugin", true);
  Tempo = 61;
  bar->PostAction("param changed from plugin", true);
  bar->PostAction("audio play", false);
  WaitForFileWrites();
  EXPECT_NE(ReadBytes(State(App->HistoryPosition)).find("tempo=61"), std::string::npos);
  Tempo = 70;
  bar->PostAction("param changed from plugin", true);
  Tempo = 71;
  bar->PostAction("param changed from plugin", true);
  const int32_t dragged = App->HistoryPosition;
  ASSERT_TRUE(App->HistoryStep(kCommandUndo));
  for (int i = 0; i < 24; ++i) bar->OnTimer();
  WaitForFileWrites();
  EXPECT_NE(ReadBytes(State(dragged - 1)).find("tempo=61"), std::string::npos);
  EXPECT_EQ(ReadBytes(State(dragged)).find("tempo=61"), std::string::npos);
}
