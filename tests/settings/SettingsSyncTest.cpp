// The settings file reaches the disk before its new name replaces the old file: the file layer's
// fsync and rename are watched through stand-ins that record each call and pass it on.
#include <dlfcn.h>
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
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  Record(std::string("rename ") + from + " " + to);
  return real(from, to);
}

namespace {

class SettingsSync : public ScratchAppTest {};

TEST_F(SettingsSync, FileIsSyncedUnderItsTemporaryNameBeforeTheRename) {
  mkdir(Path("x64").c_str(), 0755);
  WriteBytes(Path("x64/settings.ini"), "def_volume=123\r\n");
  App->HistoryPosition = App->HistoryCount = 7;
  {
    std::lock_guard<std::mutex> lock(calls_mutex);
    calls.clear();
    recording = true;
  }
  App->WriteSettings();
  std::vector<std::string> seen;
  {
    std::lock_guard<std::mutex> lock(calls_mutex);
    recording = false;
    seen = calls;
  }
  const std::string target = Path("x64/settings.ini");
  ASSERT_EQ(seen.size(), 2u) << "one sync, one rename";
  ASSERT_EQ(seen[1].compare(0, 7, "rename "), 0) << seen[1];
  const std::string temporary = seen[1].substr(7, seen[1].size() - 7 - target.size() - 1);
  EXPECT_EQ(seen[1], "rename " + temporary + " " + target);
  EXPECT_EQ(temporary.compare(0, target.size(), target), 0) << "beside the file: " << temporary;
  EXPECT_EQ(seen[0], "fsync " + temporary);
  EXPECT_NE(ReadBytes(target).find("\r\nhistory=7\r\nhistory_all=7\r\n"), std::string::npos);
}

}  // namespace
