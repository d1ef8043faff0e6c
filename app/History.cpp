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
  const std::string content = ReadTextFile(source);
  std::string text;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, 8, "history=") == 0) continue;
    text += line;
    text += "\n";
    if (line.compare(0, 5, "snrl=") == 0) text += "history=1\n";
  }
  return WriteTextFileReplacing(target, text);
}

bool APP::WriteNextHistoryState() {
  if (HistoryCount == 0 && OpenedFile[0]) {
    CopyProjectToHistory(OpenedFile, HistoryStatePath(1).c_str());
    OpenedFile[0] = 0;
    HistoryPosition = HistoryCount = 1;
  }
  HistoryPosition += 1;
  HistoryCount = HistoryPosition;
  UpdateHistoryMenu();
  if (WriteTextFileReplacing(HistoryStatePath(HistoryPosition).c_str(), ComposeProject(HistoryPosition))) return true;
  HistoryPosition -= 1;
  HistoryCount = HistoryPosition;
  return false;
}

bool APP::HistoryStep(int32_t command) {
  int32_t number = 0;
  const char* message = "";
  switch (command) {
    case 6:
      if (HistoryPosition <= 1) return false;
      number = HistoryPosition - 1;
      message = "successfully undo";
      break;
    case 7:
      if (HistoryCount <= 0 || HistoryPosition >= HistoryCount) return false;
      number = HistoryPosition + 1;
      message = "successfully redo";
      break;
    case 8:
      if (HistoryPosition <= 1) return false;
      number = 1;
      message = "first history state restored";
      break;
    case 9:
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
  if (HistoryHold < 1) return 1;
  const int32_t shown = std::min(HistoryPosition, HistoryCount);
  return std::max(shown - HistoryHold, 1);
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
