// The settings file x64/settings.ini: read once at start-up, rewritten whole at each change.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "App.h"
#include "FileAssociation.h"
#include "Helpers.h"
#include "MainWindow.h"
#include "WinSys.h"

static const char kSettingsFile[] = "x64/settings.ini";
static const char kSettingsDefaultsFile[] = "settings-default.ini";
static const char kSettingsFolder[] = "x64";

namespace {

enum SettingKind { kSettingInt, kSettingFlag, kSettingFolder };

// One line of the file: its key, how its value reads, where it lives and the range it may take.
struct SettingEntry {
  const char* key;
  SettingKind kind;
  int32_t* intHome;
  bool* flagHome;
  char* folderHome;
  int32_t minValue;
  int32_t maxValue;
};

const int kSettingCount = 18;

// The 18 keys in the order the writer puts them. Out-of-range numbers are clamped: a damaged
// file then cannot give a zero-length project, a negative volume or history hold (which would
// delete the current state) or an off-screen window. A default volume above 1000 is the user's
// own choice (only the Settings page keeps typed values within 0..1000).
void BuildSettingTable(APP* app, SettingEntry table[kSettingCount]) {
  const SettingEntry entries[kSettingCount] = {
      {"device", kSettingInt, &app->OutputDevice, nullptr, nullptr, -1, INT32_MAX},
      {"def_duration", kSettingInt, &DefaultDuration, nullptr, nullptr, 1, 604800},
      {"def_volume", kSettingInt, &DefaultVolume, nullptr, nullptr, 0, INT32_MAX},
      {"more", kSettingFlag, nullptr, &app->More, nullptr, 0, 0},
      {"start", kSettingInt, &app->StartOption, nullptr, nullptr, 0, 1},
      {"associate", kSettingFlag, nullptr, &app->Associate, nullptr, 0, 0},
      {"allow_send", kSettingFlag, nullptr, &app->AllowSend, nullptr, 0, 0},
      {"history", kSettingInt, &app->HistoryPosition, nullptr, nullptr, 0, INT32_MAX},
      {"history_all", kSettingInt, &app->HistoryCount, nullptr, nullptr, 0, INT32_MAX},
      {"history_hold", kSettingInt, &HistoryHold, nullptr, nullptr, 0, INT32_MAX},
      {"menuh", kSettingInt, &MenuHeight, nullptr, nullptr, 0, 1000},
      {"winstate", kSettingInt, &WindowState, nullptr, nullptr, 0, 3},
      {"winx", kSettingInt, &WindowX, nullptr, nullptr, -32768, 32767},
      {"winy", kSettingInt, &WindowY, nullptr, nullptr, -32768, 32767},
      {"winw", kSettingInt, &WindowW, nullptr, nullptr, 0, 32767},
      {"winh", kSettingInt, &WindowH, nullptr, nullptr, 0, 32767},
      {"opened_dir", kSettingFolder, nullptr, nullptr, app->OpenedDir, 0, 0},
      {"export_dir", kSettingFolder, nullptr, nullptr, app->ExportDir, 0, 0},
  };
  for (int i = 0; i < kSettingCount; ++i) table[i] = entries[i];
}

void StoreSetting(APP* app, const SettingEntry& entry, const std::string& value) {
  switch (entry.kind) {
    case kSettingInt: {
      int32_t number = WinSysAtoi(value.c_str());
      if (number < entry.minValue) number = entry.minValue;
      if (number > entry.maxValue) number = entry.maxValue;
      *entry.intHome = number;
      if (entry.intHome == &DefaultDuration) {
        Duration = number;
      } else if (entry.intHome == &DefaultVolume) {
        MasterVolume = static_cast<float>(number) * 0.001f;
        float gain = MasterVolume * app->VolumeEnvelopeValue;
        app->TargetGain = gain * gain;
      }
      break;
    }
    case kSettingFlag:
      *entry.flagHome = !value.empty() && value[0] == '1';
      break;
    case kSettingFolder:
      // A folder that does not fit its buffer is refused rather than cut to a different folder.
      if (value.size() < static_cast<size_t>(kPathSize)) snprintf(entry.folderHome, kPathSize, "%s", value.c_str());
      break;
  }
}

void EnsureSettingsFolder(APP* app) {
  // A failure here shows up as the failing open or write that follows.
  std::string folder = app->ProgramFilePath(kSettingsFolder, false);
  mkdir(folder.c_str(), 0755);
}

}  // namespace

void APP::ReadSettings() {
  EnterCriticalSection(&Lock);
  std::string path = ProgramFilePath(kSettingsFile, false);
  if (!FileExists(path)) {
    EnsureSettingsFolder(this);
    // A failed copy leaves no empty file behind: the warning below then says so, and the next
    // run tries the copy again.
    if (!CopyFileContents(ProgramFilePath(kSettingsDefaultsFile, true), path)) DeleteFileA(path.c_str());
  }
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) {
    ShowWarning("Cannot load settings file");
    LeaveCriticalSection(&Lock);
    return;
  }

  SettingEntry table[kSettingCount];
  BuildSettingTable(this, table);
  size_t lineStart = 0;
  while (lineStart < bytes.size()) {
    size_t lineEnd = bytes.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = bytes.size();
    std::string line = TrimRight(bytes.substr(lineStart, lineEnd - lineStart));
    lineStart = lineEnd + 1;
    size_t equals = line.find('=');
    if (line.empty() || equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    for (const SettingEntry& entry : table) {
      if (key == entry.key) {
        StoreSetting(this, entry, value);
        break;
      }
    }
  }
  // The shown state can never lie past the last state in use.
  if (HistoryPosition > HistoryCount) HistoryPosition = HistoryCount;

  if (WindowW == 0) RegisterFileAssociation(ProgramFolder, "Sonorel_x64.exe");
  LeaveCriticalSection(&Lock);
}

static std::string SettingsText(APP* app) {
  SettingEntry table[kSettingCount];
  BuildSettingTable(app, table);
  std::string text;
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingEntry& entry = table[i];
    if (i > 0) text += "\n";
    text += entry.key;
    text += "=";
    switch (entry.kind) {
      case kSettingInt: text += FormatInt(*entry.intHome); break;
      case kSettingFlag: text += BoolToText(*entry.flagHome); break;
      case kSettingFolder: text += entry.folderHome; break;
    }
  }
  return text;
}

void APP::WriteSettings() {
  if (MainWindowHandle && IsWindow(MainWindowHandle)) TakeWindowPlacement();
  EnsureSettingsFolder(this);
  // Written by the file writer after any history state queued before, so they never name a
  // state that is not on disk yet.
  QueueFileWrite(kWriteSettings, ProgramFilePath(kSettingsFile, false), CrLfBytes(SettingsText(this)), HistoryCount);
}
