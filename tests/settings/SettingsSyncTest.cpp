// The settings file reaches the disk before its new name replaces the old file, and the folder
// is synced after the rename: the file layer's fsync and rename are watched through stand-ins
// that record each call and pass it on (or fail it, as a failing disk does).
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"

namespace {

std::mutex calls_mutex;
std::vector<std::string> calls;  // "fsync <path>" and "rename <from> <to>", in order
bool recording = false;
bool failingSync = false;  // every fsync fails with EIO

void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(calls_mutex);
  if (recording) calls.push_back(call);
}

}  // namespace

// The program's calls reach these first; the C library does the work.
extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  char link[64];
  char target[PATH_MAX + 1];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, PATH_MAX);
  Record("fsync " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0));
  if (failingSync) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  Record(std::string("rename ") + from + " " + to);
  return real(from, to);
}

namespace {

class SettingsSync : public ScratchAppTest {};

TEST_F(SettingsSync, FileIsSyncedUnderItsTemporaryNameRenamedAndItsFolderSynced) {
  mkdir(Path("x64").c_str(), 0755);
  const std::string target = Path("x64/settings.ini");
  const std::string temporary = target + ".part";
  const std::string folder = Path("x64");
  struct Case {
    bool syncFails;
    std::vector<std::string> calls;
    bool replaced;
  };
  const Case cases[] = {
      {false, {"fsync " + temporary, "rename " + temporary + " " + target, "fsync " + folder}, true},
      // A failed sync never renames over the good file, and leaves nothing beside it.
      {true, {"fsync " + temporary}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.syncFails);
    WriteBytes(target, "def_volume=123\r\n");
    App->HistoryPosition = App->HistoryCount = 7;
    FileWriteResult earlier;
    while (TakeFileWriteResult(&earlier)) {
    }
    {
      std::lock_guard<std::mutex> lock(calls_mutex);
      calls.clear();
      recording = true;
      failingSync = c.syncFails;
    }
    App->WriteSettings();
    WaitForFileWrites();
    std::vector<std::string> seen;
    {
      std::lock_guard<std::mutex> lock(calls_mutex);
      recording = false;
      failingSync = false;
      seen = calls;
    }
    EXPECT_EQ(seen, c.calls);
    EXPECT_EQ(ReadBytes(target).find("\r\nhistory=7\r\nhistory_all=7\r\n") != std::string::npos, c.replaced);
    EXPECT_EQ(ReadBytes(temporary), "<missing>");
    // The GUI learns which call failed.
    FileWriteResult result;
    ASSERT_TRUE(TakeFileWriteResult(&result));
    EXPECT_EQ(result.ok, !c.syncFails);
    if (c.syncFails) {
      EXPECT_STREQ(result.failedCall, "fsync");
      EXPECT_EQ(result.error, EIO);
    }
  }
}

}  // namespace
