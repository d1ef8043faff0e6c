// Numbered history states on disk: leftovers of interrupted writes, the next state, Undo/Redo/First/Last, titles.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "App.h"
#include "Controls.h"
#include "Helpers.h"
#include "MainWindow.h"

char WindowTitle[256] = "";

std::string APP::HistoryStatePath(int32_t number) {
  char path[kPathSize + 32];
  snprintf(path, sizeof(path), "%s%s%s%d.snrl", DataFolder, "x64/History", "/", number);
  return path;
}

void APP::RemoveLeftoverHistoryParts() {
  const std::string folder = std::string(DataFolder) + "x64/History/";
  DIR* listing = opendir(folder.c_str());
  if (!listing) return;
  static const char kPart[] = ".part";
  const size_t partLength = sizeof(kPart) - 1;
  while (const dirent* entry = readdir(listing)) {
    const size_t length = strlen(entry->d_name);
    if (length <= partLength || strcmp(entry->d_name + length - partLength, kPart) != 0) continue;
    // Only regular files: the writer makes nothing else.
    struct stat info;
    if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (unlinkat(dirfd(listing), entry->d_name, 0) == 0) {
      TraceStep("leftover history file removed: %s", entry->d_name);
    } else {
      fprintf(stderr, "Sonorel: cannot remove %s%s: %s\n", folder.c_str(), entry->d_name, strerror(errno));
    }
  }
  closedir(listing);
}

// The text of a history state made from a project or template file: its history line replaced
// by "history=1". False when the source cannot be read.
static bool HistoryCopyText(const char* source, std::string* text) {
  if (!source || !FileExists(source)) return false;
  std::string content;
  if (!ReadFileBytes(source, &content)) return false;
  text->clear();
  size_t start = 0;
  while (start < content.size()) {
    const std::string line = NextProjectLine(content.data(), content.size(), &start);
    if (line.compare(0, 8, "history=") == 0) continue;
    *text += line;
    *text += "\n";
    if (line.compare(0, 5, "snrl=") == 0) *text += "history=1\n";
  }
  return true;
}

bool CopyProjectToHistory(const char* source, const char* target) {
  std::string text;
  if (!target || !HistoryCopyText(source, &text)) return false;
  WaitForFileWrites();  // a queued write of the same state must not land after this one
  return WriteTextFileReplacing(target, text);
}

bool APP::WriteNextHistoryState() {
  if (HistoryCount == 0 && OpenedFile[0]) {
    std::string copy;
    if (HistoryCopyText(OpenedFile, &copy)) QueueFileWrite(kWriteHistoryState, HistoryStatePath(1), CrLfBytes(copy), 1);
    OpenedFile[0] = 0;
    HistoryPosition = HistoryCount = 1;
  }
  HistoryPosition += 1;
  HistoryCount = HistoryPosition;
  UpdateHistoryMenu();
  RewriteHistoryState(HistoryPosition);
  // The settings point at the state just queued, and are written after it: a start after a
  // crash opens the newest state on disk and goes on numbering above it.
  WriteSettings();
  return true;
}

void APP::RewriteHistoryState(int32_t number) {
  QueueFileWrite(kWriteHistoryState, HistoryStatePath(number), CrLfBytes(ComposeProject(number)), number);
}

static std::string WriteFailureText(const char* what, const FileWriteResult& result) {
  char text[kPathSize + 256];
  snprintf(text, sizeof(text), "%s\n%s\n(%s failed: %s)", what, result.path.c_str(),
           result.failedCall ? result.failedCall : "write", strerror(result.error));
  return text;
}

void APP::ApplyFileWriteResults() {
  FileWriteResult result;
  while (TakeFileWriteResult(&result)) {
    bool& told = result.kind == kWriteHistoryState ? HistoryWriteFailureTold : SettingsWriteFailureTold;
    if (result.ok) {
      told = false;
      continue;
    }
    if (result.kind == kWriteHistoryState && result.number <= HistoryCount) {
      // Undo and Redo only ever reach states on disk, and the settings name the newest of them.
      HistoryPosition = HistoryCount = std::max(result.number - 1, 0);
      UpdateHistoryMenu();
      WriteSettings();
    }
    if (told) continue;
    told = true;
    ShowWarning(result.kind == kWriteHistoryState
                    ? WriteFailureText("Cannot write history states: Undo reaches only the states written before, "
                                       "and a restart after a crash opens the newest of them.\n"
                                       "Check the History folder, or save the project.",
                                       result).c_str()
                    : WriteFailureText("Cannot write the settings file.", result).c_str());
  }
}

bool APP::HistoryStep(int32_t command) {
  // The state to load must be on disk, and a failed one must have rolled the counters back.
  WaitForFileWrites();
  ApplyFileWriteResults();
  int32_t number = 0;
  const char* message = "";
  switch (command) {
    case kCommandUndo:
      if (HistoryPosition <= 1) return false;
      number = HistoryPosition - 1;
      message = "successfully undo";
      break;
    case kCommandRedo:
      if (HistoryCount <= 0 || HistoryPosition >= HistoryCount) return false;
      number = HistoryPosition + 1;
      message = "successfully redo";
      break;
    case kCommandFirstState:
      if (HistoryPosition <= 1) return false;
      number = 1;
      message = "first history state restored";
      break;
    case kCommandLastState:
      if (HistoryCount <= 0 || HistoryPosition >= HistoryCount) return false;
      number = HistoryCount;
      message = "last history state restored";
      break;
    default:
      return false;
  }
  if (!LoadProject(HistoryStatePath(number).c_str(), true, true)) return false;
  HistoryPosition = number;
  UpdateHistoryMenu();
  Modified = true;
  UpdateTitle(false);
  PostStatus(message, false);
  return true;
}

int32_t APP::HistoryTrimBound() {
  const int32_t shown = std::min(HistoryPosition, HistoryCount);
  return std::max(shown - std::max(HistoryHold, 0), 1);
}

void APP::UpdateTitle(bool saved) {
  char title[sizeof(WindowTitle)];
  if (ProjectName[0]) {
    snprintf(title, sizeof(title), saved ? "%s: %s" : "%s: %s [modified]", ApplicationTitle, ProjectName);
  } else if (saved) {
    snprintf(title, sizeof(title), "%s", ApplicationTitle);
  } else {
    snprintf(title, sizeof(title), "%s: [unsaved project]", ApplicationTitle);
  }
  memcpy(WindowTitle, title, sizeof(WindowTitle));
  if (MainWindowHandle) SetWindowTextA(MainWindowHandle, title);
}
