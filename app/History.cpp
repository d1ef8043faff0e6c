// Numbered history states on disk: writing the next one, Undo/Redo/First/Last, trimming bounds, titles.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "App.h"
#include "Controls.h"
#include "Helpers.h"

char WindowTitle[256] = "";

std::string APP::HistoryStatePath(int32_t number) {
  char path[kPathSize + 32];
  snprintf(path, sizeof(path), "%s%s%s%d.snrl", DataFolder, "x64/History", "/", number);
  return path;
}

bool CopyProjectToHistory(const char* source, const char* target) {
  if (!source || !target || !FileExists(source)) return false;
  std::string content;
  if (!ReadFileBytes(source, &content)) return false;
  std::string text;
  size_t start = 0;
  while (start < content.size()) {
    const std::string line = NextProjectLine(content.data(), content.size(), &start);
    if (line.compare(0, 8, "history=") == 0) continue;
    text += line;
    text += "\n";
    if (line.compare(0, 5, "snrl=") == 0) text += "history=1\n";
  }
  return WriteTextFileReplacing(target, text);
}

bool APP::WriteNextHistoryState() {
  bool copied = false;
  if (HistoryCount == 0 && OpenedFile[0]) {
    copied = CopyProjectToHistory(OpenedFile, HistoryStatePath(1).c_str());
    OpenedFile[0] = 0;
    HistoryPosition = HistoryCount = 1;
  }
  HistoryPosition += 1;
  HistoryCount = HistoryPosition;
  UpdateHistoryMenu();
  const bool written = WriteTextFileReplacing(HistoryStatePath(HistoryPosition).c_str(), ComposeProject(HistoryPosition));
  if (!written) {
    HistoryPosition -= 1;
    HistoryCount = HistoryPosition;
  }
  // The settings point at the state just written, so a start after a crash opens it and goes on
  // numbering above it instead of mixing old and new states.
  if (written || copied) WriteSettings();
  return written;
}

bool APP::HistoryStep(int32_t command) {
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
