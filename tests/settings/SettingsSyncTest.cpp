// The settings file reaches the disk before its new name replaces the old file, and the folder
// is synced after the rename: the file layer's fsync and rename are watched through stand-ins
// that record each call and pass it on (or fail it, as a failing disk does).
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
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
bool failingSync = false;    // every fsync fails with EIO
bool failingRename = false;  // every rename fails with EXDEV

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
  if (failingRename) {
    errno = EXDEV;
    return -1;
  }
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
    const char* failing;  // the call made to fail, or null
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {nullptr, {"fsync " + temporary, "rename " + temporary + " " + target, "fsync " + folder}},
      // A failed sync never renames over the good file; neither failure leaves anything beside it.
      {"fsync", {"fsync " + temporary}},
      {"rename", {"fsync " + temporary, "rename " + temporary + " " + target}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing ? c.failing : "none");
    const bool fails = c.failing != nullptr;
    WriteBytes(target, "def_volume=123\r\n");
    App->HistoryPosition = App->HistoryCount = 7;
    FileWriteResult earlier;
    while (TakeFileWriteResult(&earlier)) {
    }
    {
      std::lock_guard<std::mutex> lock(calls_mutex);
      calls.clear();
      recording = true;
      failingSync = fails && strcmp(c.failing, "fsync") == 0;
      failingRename = fails && strcmp(c.failing, "rename") == 0;
    }
    App->WriteSettings();
    WaitForFileWrites();
    std::vector<std::string> seen;
    {
      std::lock_guard<std::mutex> lock(calls_mutex);
      recording = false;
      failingSync = failingRename = false;
      seen = calls;
    }
    EXPECT_EQ(seen, c.calls);
    EXPECT_EQ(ReadBytes(target).find("\r\nhistory=7\r\nhistory_all=7\r\n") != std::string::npos, !fails);
    EXPECT_EQ(ReadBytes(temporary), "<missing>");
    // The GUI learns which call failed, and why.
    FileWriteResult result;
    ASSERT_TRUE(TakeFileWriteResult(&result));
    EXPECT_EQ(result.ok, !fails);
    if (fails) {
      EXPECT_STREQ(result.failedCall, c.failing);
      EXPECT_EQ(result.error, strcmp(c.failing, "fsync") == 0 ? EIO : EXDEV);
    }
  }
}

}  // namespace
