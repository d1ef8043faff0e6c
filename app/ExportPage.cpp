// The Export page: format, bit depth or bitrate, target folder and name, start and stop of the export.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "APIwin.h"
#include "App.h"
#include "Export.h"
#include "Helpers.h"
#include "MainWindow.h"
#include "WinGuiDialogsState.h"

namespace {

// Control ids of the page.
enum {
  // The page's controls are created with these ids, and OnExportCommand switches on the same ids.
  // Labels whose text does not change get -1 instead.
  kFormatList = 0,
  kWavBitsList = 1,
  kOggKbpsList = 2,
  kMp3KbpsList = 3,
  kDepthLabel = 4,
  kUnitLabel = 5,
  kStatusLine = 6,
  kDirBox = 7,
  kNameBox = 8,
  kTargetBox = 9,
  kFileButton = 10,
  kDirButton = 11,
  kSaveButton = 12,
  kStopButton = 13
};

// The chosen row is stored in App->ExportFormat as it is, and kFilters is indexed by the effective
// format, so the order here must agree with the ExportFormatCode values.
const char* const kFormatRows[3] = {"WAV", "OGG", "MP3"};
const char* const kWavBitsRows[3] = {"24", "32", "64"};
const char* const kOggKbpsRows[4] = {"96", "128", "192", "256"};
const char* const kMp3KbpsRows[4] = {"128", "192", "256", "320"};
// Each value array runs parallel to its row texts: row 2 of the WAV list shows "64" and RowValue
// turns it into 64. A row added to one needs its value in the other, and the counts passed along
// with them raised.
const int32_t kWavBitsValues[3] = {24, 32, 64};
const int32_t kOggKbpsValues[4] = {96, 128, 192, 256};
const int32_t kMp3KbpsValues[4] = {128, 192, 256, 320};

const char kPathChanged[] = "output path has changed";
const char kPathTooLong[] = "output path is too long";
// The file and folder dialogs show this in a warning box, while a path typed into the page's boxes
// posts kPathTooLong as a status.
const char kLongPathWarning[] = "The export path is longer than 260 characters!\nChoose a shorter one.";

// Any format but WAV and Ogg Vorbis counts as MP3, as the render does.
const char* Extension(int32_t format) {
  switch (EffectiveExportFormat(format)) {
    case kExportWav: return ".wav";
    case kExportOgg: return ".ogg";
    case kExportMp3: break;
  }
  return ".mp3";
}

// Copies a path into one of APP's 261-byte buffers; a longer one is refused, never cut.
bool StorePath(char* buffer, const std::string& path) {
  // A path of 260 characters still fits, since its terminating zero is byte 261. On refusal the
  // buffer keeps its earlier text, and callers that need to know must look at the result.
  if (path.size() >= (size_t)kPathSize) return false;
  memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

// "/music" becomes "/music/", "/music/" stays as it is, and an empty folder becomes "/", the root.
std::string WithSlash(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// The page fills its own boxes; their change notifications must not run the box commands then.
void SetBoxText(HWND dialog, int id, const std::string& text) {
  // The earlier value is put back rather than false, so a call made while the flag is already set
  // does not clear it too soon.
  const bool building = App->BuildingPage;
  App->BuildingPage = true;
  SetDlgItemTextA(dialog, id, text.c_str());
  App->BuildingPage = building;
}

std::string BoxText(HWND dialog, int id) {
  // The buffer has the size of APP's path buffers, so text read here always fits when passed on
  // alone to StorePath; longer box text is cut.
  char text[kPathSize];
  GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

// The row's value in a fixed list, -1 when the index is not a row.
int32_t RowValue(const int32_t* values, int count, int32_t row) { return row >= 0 && row < count ? values[row] : -1; }

void ShowFormatControls(HWND dialog, int32_t exportFormat) {
  // The request is first reduced to one of the three real formats, so exactly one of the value
  // lists, which share one place on the page, ends up visible.
  const ExportFormatCode format = EffectiveExportFormat(exportFormat);
  ShowWindow(GetDlgItem(dialog, kWavBitsList), format == kExportWav ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, kOggKbpsList), format == kExportOgg ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, kMp3KbpsList), format == kExportMp3 ? SW_SHOW : SW_HIDE);
  SetDlgItemTextA(dialog, kDepthLabel, format == kExportWav ? "Bit depth:" : "Bitrate (ABR):");
  SetDlgItemTextA(dialog, kUnitLabel, format == kExportWav ? "bits" : "kbps");
}

// A new target for a box command: shown and posted when it differs from the target box.
void ApplyTypedTarget(HWND dialog, const std::string& path) {
  // The comparison is with the box, not with App->ExportPath, so the buffer is still brought into
  // line here, without a status message. The store cannot be refused, because BoxText returns at
  // most 260 characters.
  if (path == BoxText(dialog, kTargetBox)) {
    StorePath(App->ExportPath, path);
    return;
  }
  // On refusal both the buffer and the target box keep the previous target, so the page goes on
  // showing what would be exported.
  if (!StorePath(App->ExportPath, path)) {
    App->PostStatus(kPathTooLong, false);
    return;
  }
  SetBoxText(dialog, kTargetBox, path);
  App->PostStatus(kPathChanged, true);
}

void ChooseFile(HWND dialog) {
  APP* app = App;
  // The dialog expects pairs of zero-terminated strings closed by an extra zero. Each text is
  // shorter than its 40 bytes, and the zeros that fill the rest supply that end.
  static const char kFilters[3][40] = {"Audio File (.wav)\0*.wav\0", "Audio File (.ogg)\0*.ogg\0",
                                       "Audio File (.mp3)\0*.mp3\0"};
  const ExportFormatCode format = EffectiveExportFormat(app->ExportFormat);
  char chosen[MAX_PATH];
  chosen[0] = 0;
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = nullptr;
  ofn.lpstrFilter = kFilters[format];
  ofn.lpstrFile = chosen;
  ofn.nMaxFile = sizeof(chosen);
  ofn.lpstrTitle = "Choose an Audio Export File!";
  ofn.Flags = OFN_EXPLORER;
  if (!GetSaveFileNameA(&ofn) || !chosen[0]) return;
  std::string path = chosen;
  const std::string extension = Extension(format);
  // The comparison ignores case, so with WAV chosen "take.WAV" is kept, while with Ogg chosen
  // "take.mp3" becomes "take.mp3.ogg". A path shorter than four characters is compared whole.
  std::string last = path.size() >= 4 ? path.substr(path.size() - 4) : path;
  if (strcasecmp(last.c_str(), extension.c_str()) != 0) path += extension;
  const std::string base = TextBefore(path, ".");
  const std::string folder = FolderOf(base);
  const std::string name = TextAfter(base, "/");
  // Tested after the extension is added, as those four characters can push a path over the limit.
  // Nothing has been stored yet, so the target, the folder and the boxes change together or not at
  // all.
  if (path.size() >= (size_t)kPathSize || folder.size() >= (size_t)kPathSize) {
    app->ShowWarning(kLongPathWarning);
    return;
  }
  StorePath(app->ExportPath, path);
  StorePath(app->ExportDir, folder);
  SetBoxText(dialog, kDirBox, folder);
  SetBoxText(dialog, kNameBox, name);
  SetBoxText(dialog, kTargetBox, path);
  app->PostStatus(kPathChanged, true);
}

void ChooseFolder(HWND dialog) {
  APP* app = App;
  BROWSEINFOA info = {};
  info.hwndOwner = nullptr;
  info.lpszTitle = "Browse for Directory";
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  // Null when the user cancels. Otherwise the list belongs to the caller and is freed at the end,
  // even when it has no file system path or the result is too long.
  PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
  char folderText[MAX_PATH];
  if (list && SHGetPathFromIDListA(list, folderText)) {
    const std::string folder = WithSlash(folderText);
    // Only the folder is replaced: the name comes from the name box as it now stands and the
    // extension from the current format.
    const std::string path = folder + BoxText(dialog, kNameBox) + Extension(app->ExportFormat);
    if (folder.size() >= (size_t)kPathSize || path.size() >= (size_t)kPathSize) {
      app->ShowWarning(kLongPathWarning);
    } else {
      StorePath(app->ExportDir, folder);
      StorePath(app->ExportPath, path);
      SetBoxText(dialog, kDirBox, folder);
      SetBoxText(dialog, kTargetBox, path);
      app->PostStatus(kPathChanged, true);
    }
  }
  if (list) CoTaskMemFree(list);
}

// The existing target is replaced by the render only once the new file is whole (it renames its
// own file onto it), so it is not deleted beforehand: an export that is refused, stopped or fails
// leaves the user's file as it was. A file the user may not write is still not replaced.
bool TargetWritable(const char* path) {
  // Opened without O_CREAT or O_TRUNC, so the probe neither creates a file nor empties the
  // existing one.
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void SaveFile(HWND dialog) {
  APP* app = App;
  if (ExportInProgress(dialog)) return;
  if (FileExists(app->ExportPath)) {
    const std::string name = TextAfter(app->ExportPath, "/");
    // The first call only measures. The second is given length + 1 bytes, and its terminating zero
    // lands on the one the string already keeps after its last character.
    const int length = snprintf(nullptr, 0, "%s already exists. Do you want to overwrite?", name.c_str());
    std::string question(length > 0 ? length : 0, '\0');
    if (length > 0) snprintf(&question[0], length + 1, "%s already exists. Do you want to overwrite?", name.c_str());
    if (MessageBoxA(MainWindowHandle, question.c_str(), "Warning", MB_YESNO) != IDYES) {
      app->PostStatus("overwrite export abort", true);
      return;
    }
    if (!TargetWritable(app->ExportPath)) {
      app->ShowWarning("Unable to delete the export file!\nChoose another location for export.");
      return;
    }
  }
  // Disabled at once, so a second press cannot start a second render before the first one
  // has marked the page; the render enables it again when it ends.
  EnableWindow(GetDlgItem(dialog, kSaveButton), FALSE);
  WorkerJob* job = new WorkerJob();
  job->kind = kJobRender;
  // With no job started, no render will end and enable the button again, so it is done here.
  if (!StartWorkerJob(job)) EnableWindow(GetDlgItem(dialog, kSaveButton), TRUE);
}

}  // namespace

// True from the press of Save File until the render ends: the disabled button covers the time
// before the render sets Exporting. Without a dialog only the flag counts.
bool ExportInProgress(HWND dialog) {
  if (__atomic_load_n(&App->Exporting, __ATOMIC_ACQUIRE)) return true;
  HWND save = dialog ? GetDlgItem(dialog, kSaveButton) : nullptr;
  return save && !IsWindowEnabled(save);
}

void BuildExportPage(HWND dialog) {
  APP* app = App;
  // Held until all controls exist, so that filling the directory and name boxes is not taken for
  // typing by OnExportCommand.
  app->BuildingPage = true;
  std::string name;
  // A target already chosen decides the folder and the name. Without one they come from the
  // project, and without a project the name is "untitled" in the last export folder, or in the
  // program folder if there is none.
  if (app->ExportPath[0]) {
    const std::string base = TextBefore(app->ExportPath, ".");
    StorePath(app->ExportDir, FolderOf(base));
    name = TextAfter(base, "/");
  } else {
    if (app->ProjectPath[0]) {
      name = app->ProjectName;
      StorePath(app->ExportDir, FolderOf(app->ProjectPath));
    } else {
      name = "untitled";
      if (!app->ExportDir[0]) StorePath(app->ExportDir, app->ProgramFolder);
    }
    // A target that would not fit stays empty; the render then says it cannot open it.
    if (!StorePath(app->ExportPath, std::string(app->ExportDir) + name + Extension(app->ExportFormat))) {
      app->ExportPath[0] = 0;
    }
  }

  AddGroupBox(dialog, 5, 98, "Audio Format");
  AddLabel(dialog, -1, 14, 39, 177, 15, "Choose Audio Format:");
  MainWnd.CreateComboBox(dialog, kFormatList, 207, 33, 177, 23, kFormatRows, 3, app->ExportFormat, 0);
  MainWnd.CreateComboBox(dialog, kWavBitsList, 207, 64, 78, 23, kWavBitsRows, 3, -1, app->WavBits);
  MainWnd.CreateComboBox(dialog, kOggKbpsList, 207, 64, 78, 23, kOggKbpsRows, 4, -1, app->OggKbps);
  MainWnd.CreateComboBox(dialog, kMp3KbpsList, 207, 64, 78, 23, kMp3KbpsRows, 4, -1, app->Mp3Kbps);
  AddLabel(dialog, kDepthLabel, 14, 70, 177, 15, "");
  AddLabel(dialog, kUnitLabel, 290, 70, 80, 15, "");
  AddGroupBox(dialog, 110, 123, "Output");
  AddLabel(dialog, -1, 14, 145, 60, 15, "Directory:");
  AddEditBox(dialog, kDirBox, 76, 141, 232, 23, app->ExportDir);
  AddPushButton(dialog, kDirButton, 312, 141, 75, 23, "Dir...");
  AddLabel(dialog, -1, 14, 172, 60, 15, "File name:");
  AddEditBox(dialog, kNameBox, 76, 168, 232, 23, name.c_str());
  AddPushButton(dialog, kFileButton, 312, 168, 75, 23, "File...");
  AddLabel(dialog, -1, 14, 199, 60, 15, "Export to:");
  AddEditBox(dialog, kTargetBox, 76, 195, 310, 23, app->ExportPath, true);
  AddPushButton(dialog, kSaveButton, 17, 245, 168, 23, "Save File");
  AddPushButton(dialog, kStopButton, 210, 245, 168, 23, "Stop Export");
  AddLabel(dialog, kStatusLine, 14, 280, 372, 17, "");
  // Must follow the creation of the lists and the two empty labels, because it hides the lists
  // that do not apply and fills in the label texts.
  ShowFormatControls(dialog, app->ExportFormat);
  EnableWindow(GetDlgItem(dialog, kStopButton), FALSE);
  app->BuildingPage = false;
}

void OnExportCommand(int32_t id, const char* text, int32_t index) {
  APP* app = App;
  HWND dialog = ChildDialogWindow;
  switch (id) {
    case kFormatList: {
      // Choosing the current row again changes nothing and posts no status; the value lists below
      // do the same.
      if (index == app->ExportFormat) return;
      const std::string path = TextBefore(app->ExportPath, ".") + Extension(index);
      app->ExportFormat = index;
      ShowFormatControls(dialog, index);
      if (StorePath(app->ExportPath, path)) SetBoxText(dialog, kTargetBox, path);
      app->PostStatus("audio export format has changed", true);
      return;
    }
    case kWavBitsList: {
      const int32_t bits = RowValue(kWavBitsValues, 3, index);
      if (bits == app->WavBits) return;
      app->WavBits = bits;
      app->PostStatus("wav audio export bits has changed", true);
      return;
    }
    case kOggKbpsList: {
      const int32_t kbps = RowValue(kOggKbpsValues, 4, index);
      if (kbps == app->OggKbps) return;
      app->OggKbps = kbps;
      app->PostStatus("ogg audio export kbps has changed", true);
      return;
    }
    case kMp3KbpsList: {
      const int32_t kbps = RowValue(kMp3KbpsValues, 4, index);
      if (kbps == app->Mp3Kbps) return;
      app->Mp3Kbps = kbps;
      app->PostStatus("mp3 audio export kbps has changed", true);
      return;
    }
    case kDirBox: {
      if (app->BuildingPage) return;
      const std::string folder = WithSlash(text);
      const std::string path = folder + TextAfter(app->ExportPath, "/");
      // Both lengths are checked before either is stored, so ExportDir and ExportPath cannot come
      // to name different folders.
      if (folder.size() >= (size_t)kPathSize || path.size() >= (size_t)kPathSize) {
        app->PostStatus(kPathTooLong, false);
        return;
      }
      StorePath(app->ExportDir, folder);
      ApplyTypedTarget(dialog, path);
      return;
    }
    case kNameBox: {
      // A slash in the name would move the target out of ExportDir, so such text is ignored and
      // the previous target stays.
      if (app->BuildingPage || strchr(text, '/')) return;
      // No separator is added between folder and name, so ExportDir has to end in a slash;
      // WithSlash sees to that for typed and browsed folders.
      ApplyTypedTarget(dialog, std::string(app->ExportDir) + text + Extension(app->ExportFormat));
      return;
    }
    case kFileButton:
      ChooseFile(dialog);
      return;
    case kDirButton:
      ChooseFolder(dialog);
      return;
    case kSaveButton:
      SaveFile(dialog);
      return;
    case kStopButton:
      if (!__atomic_load_n(&app->Exporting, __ATOMIC_ACQUIRE)) return;
      // Stopping only clears the flag and does not wait for the render. The buttons are left alone
      // here; ShowExportRunning(false) switches them back.
      __atomic_store_n(&app->Exporting, false, __ATOMIC_RELEASE);
      app->PostStatus("audio export has been stopped", false);
      return;
    default:
      return;
  }
}

// The open Export page, or null: a page that took its place keeps its controls.
static HWND OpenExportPage() {
  HWND page = ChildDialogPage == kPageExport ? ChildDialogWindow : nullptr;
  return page && IsWindow(page) ? page : nullptr;
}

void ShowExportRunning(bool running) {
  HWND page = OpenExportPage();
  if (!page) return;
  SetDlgItemTextA(page, kSaveButton, running ? "Exporting..." : "Save File");
  // Enabling the button again also matters to ExportInProgress, which takes a disabled Save File
  // button for a running export.
  EnableWindow(GetDlgItem(page, kSaveButton), running ? FALSE : TRUE);
  EnableWindow(GetDlgItem(page, kStopButton), running ? TRUE : FALSE);
  // Cleared only at the start, so a message shown when the export ends stays readable.
  if (running) SetDlgItemTextA(page, kStatusLine, "");
}

// Text that arrives while another page is open is dropped, not kept for later.
void ShowExportStatus(const char* text) {
  HWND page = OpenExportPage();
  if (page) SetDlgItemTextA(page, kStatusLine, text);
}
