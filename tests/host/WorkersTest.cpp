// Worker jobs: warnings on threads of their own, and the history trimming.
#include <sys/stat.h>

#include <thread>

#include "Helpers.h"
#include "HostFixture.h"

typedef HostTest WorkersTest;

TEST_F(WorkersTest, WarningsRaisedTogetherAreEachShownOnceEvenUnderTheLock) {
  EnterCriticalSection(&App->Lock);  // as a track operation holds it
  App->ShowWarning("first");
  App->ShowWarningF("Failed to load plugin: %s", "/x/y_x64.so");
  App->ShowWarning("third");
  LeaveCriticalSection(&App->Lock);
  std::vector<std::string> warnings = WaitForWarnings(3);
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, (std::vector<std::string>{"Failed to load plugin: /x/y_x64.so", "first", "third"}));
}

static bool StateExists(const std::string& dir, int number) {
  struct stat info;
  return stat((dir + "x64/History/" + std::to_string(number) + ".snrl").c_str(), &info) == 0;
}

TEST_F(WorkersTest, TrimmingDeletesTheOldestStatesAndRemembersHowFarItGot) {
  for (int i = 1; i <= 12; ++i) {
    ASSERT_TRUE(WriteTextFile(dir + "x64/History/" + std::to_string(i) + ".snrl", "state\n", false));
  }
  HistoryHold = 1024;
  struct Step {
    int32_t count;
    int32_t lastTrimmed;
  };
  const Step steps[] = {{1025, 0}, {1030, 5}, {1030, 5}, {1032, 7}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.count);
    App->HistoryCount = s.count;
    App->HistoryPosition = s.count;  // the newest state on screen
    App->TrimHistory();
    EXPECT_EQ(App->LastTrimmedState.load(), s.lastTrimmed);
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(StateExists(dir, i), i > s.lastTrimmed) << i;
  }
  // As a job on its own thread, started twice at once: each state is deleted once.
  App->HistoryCount = 1036;
  App->HistoryPosition = 1036;
  App->StartHistoryTrimming();
  App->StartHistoryTrimming();
  WaitForAppJobs();  // a job marks a state before it deletes it
  EXPECT_EQ(App->LastTrimmedState.load(), 11);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(StateExists(dir, i), i > 11) << i;
}
