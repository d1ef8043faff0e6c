// Opening and closing projects: the save prompt, the teardown, loading a file, start-up and dropped files.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "App.h"
#include "Controls.h"
#include "Helpers.h"
#include "MainWindow.h"

namespace {

// Project files are read whole before anything is closed; larger files are no project.
const size_t kMaxProjectFileBytes = 64u << 20;

// Why a file was not taken as a project.
enum FileRefusal { kFileRead, kFileMissing, kFileUnreadable, kFileNotRegular, kFileTooLarge, kFileNotProject };

// A project file begins with the format's first key.
bool BeginsAsProject(const std::string& text) { return text.compare(0, 5, "snrl=") == 0; }

// Only a regular file is opened: a FIFO would block the program before its window appears, a
// device such as /dev/zero never ends.
FileRefusal ReadWholeFile(const char* path, std::string* out) {
  struct stat info;
  if (stat(path, &info) != 0) return errno == EACCES ? kFileUnreadable : kFileMissing;
  if (!S_ISREG(info.st_mode)) return kFileNotRegular;
  if (static_cast<uint64_t>(info.st_size) > kMaxProjectFileBytes) return kFileTooLarge;
  // Opened without blocking and looked at again, in case the name now stands for something else.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kFileMissing : kFileUnreadable;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kFileNotRegular;
  }
  std::string data;
  char buffer[65536];
  FileRefusal result = kFileRead;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      result = kFileUnreadable;
      break;
    }
    if (data.size() + static_cast<size_t>(got) > kMaxProjectFileBytes) {
      result = kFileTooLarge;
      break;
    }
    data.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (result == kFileRead && !BeginsAsProject(data)) result = kFileNotProject;
  if (result == kFileRead) out->swap(data);
  return result;
}

// What the user is told about a file that was not opened.
void WarnRefusal(FileRefusal refusal, const char* path) {
  switch (refusal) {
    case kFileRead:
      break;
    case kFileMissing:
      App->ShowWarningF("Cannot open the project file: it does not exist.\n%s", path);
      break;
    case kFileUnreadable:
      App->ShowWarningF("Cannot read the project file.\n%s", path);
      break;
    case kFileNotRegular:
      App->ShowWarningF("Not opened: this is a folder, a pipe or a device, not a file.\n%s", path);
      break;
    case kFileTooLarge:
      App->ShowWarningF("Not opened: the file is larger than 64 MB, too large for a Sonorel project.\n%s", path);
      break;
    case kFileNotProject:
      App->ShowWarningF("Not opened: the file is not a Sonorel project.\n%s", path);
      break;
  }
}

// The refusal of the last LoadProject: start-up tells the user about a file named on the command line.
FileRefusal lastRefusal = kFileRead;

// The file name after the last "/", cut before its last ".snrl" (case-sensitive).
std::string ProjectNameOf(const char* path) {
  const std::string name = TextAfter(path, "/");
  const size_t extension = name.rfind(".snrl");
  return extension == std::string::npos ? name : name.substr(0, extension);
}

bool HasExtension(const char* path, const char* lowerExtension) {
  const std::string text = path ? path : "";
  const int length = static_cast<int>(strlen(lowerExtension));
  if (static_cast<int>(text.size()) < length) return false;
  return IsPrefixLower(SubString(text, -length, 0), lowerExtension);
}

// Start-up opens the output stream itself once its file is read.
bool startingUp = false;

void CopyPath(char* target, const char* source) { snprintf(target, kPathSize, "%s", source ? source : ""); }

void RepaintAboveStatusBar() {
  if (!MainWindowHandle) return;
  RECT area = {0, 0, WindowWidth, WindowHeight - App->StatusBarHeight};
  InvalidateRect(MainWindowHandle, &area, FALSE);
  UpdateWindow(MainWindowHandle);
}

}  // namespace

// Work that exists only as history states: a history state opened (the one restored at start-up
// is not marked modified) and not saved since; a close would give its states up to renumbering.
static bool HistoryOnlyWork(const APP* app) {
  return app->HistoryStateShown && !app->ProjectPath[0] && app->HistoryCount > 0;
}

LoadSilence::LoadSilence(APP* owner) : app(owner) { app->LoadSilenceDepth += 1; }

LoadSilence::~LoadSilence() {
  if (--app->LoadSilenceDepth > 0 || !app->LoadSilenced) return;
  app->LoadSilenced = false;
  // A load at another rate opened a new stream, which fades in by itself.
  if (app->FadeOutHeld) app->FadeInAfterHold();
}

void LoadSilence::Begin() {
  if (!app->LoadSilenced) {
    // The callback skips the chain while Loading is set: it must already be silent by then.
    app->FadeOutAndHold();
    app->LoadSilenced = true;
  }
  app->Loading = true;
}

bool APP::CloseProject(bool redraw, bool keepHistory) {
  EnterCriticalSection(&Lock);
  LoadSilence silence(this);
  // Asked before the fade-out, so a cancelled close is never heard; and before Loading, which
  // would drop the save's post "project saved" that clears Modified.
  if (!keepHistory && (Modified || HistoryOnlyWork(this))) {
    const int answer = MessageBoxA(MainWindowHandle, "Unsaved project. Save your work?", "Warning", MB_YESNOCANCEL);
    if (answer == IDYES) SaveProject(false, false);
    if ((answer != IDYES && answer != IDNO) || (answer == IDYES && (Modified || HistoryOnlyWork(this)))) {
      LeaveCriticalSection(&Lock);
      return false;
    }
  }
  silence.Begin();
  if (!keepHistory) HistoryPosition = HistoryCount = 0;

  CloseAllTracks();

  for (int32_t k = 2; k < LaneCount && k < MaxLanes; ++k) {
    if (!Lanes[k].used) continue;
    Lanes[k].used = false;
    delete Lanes[k].control;
    Lanes[k].control = nullptr;
  }
  Looping = false;
  BaseCtl* timeline = (LaneCount > 0 && Lanes[0].control) ? static_cast<BaseCtl*>(Lanes[0].control) : nullptr;
  if (timeline) {
    timeline->loopOn = false;
    timeline->envTool = kEnvToolMove;
  }
  if (DefaultDuration > 0) Duration = DefaultDuration;
  MasterVolume = (float)(DefaultVolume < 0 ? 0 : DefaultVolume) / 1000.0f;
  if (timeline) timeline->Layout();  // the volume knob stands where the volume is
  ProjectLength = static_cast<double>(Duration) * SampleRate;
  if (PlayPosition > ProjectLength) PlayPosition = ProjectLength.load();
  const float gain = MasterVolume * VolumeEnvelopeValue;
  TargetGain = gain * gain;
  LaneCount = 2;
  AddEnvelopeLane(-1, -1);

  if (redraw) {
    Loading = false;
    RepaintAboveStatusBar();
    ApplyAutomation(false);
  }
  if (!keepHistory) {
    HistoryStateShown = false;
    MinWindowHeight = BaseHeight + MenuHeight;
    ProjectName[0] = ProjectPath[0] = OpenedFile[0] = 0;
    Modified = false;
    UpdateTitle(true);
    UpdateHistoryMenu();
  }
  LeaveCriticalSection(&Lock);
  return true;
}

bool APP::LoadProject(const char* path, bool historyLoad, bool closeFirst) {
  EnterCriticalSection(&Lock);
  LoadSilence silence(this);
  // The whole file is read before the current project is touched: an open that fails keeps it.
  std::string text;
  lastRefusal = path ? ReadWholeFile(path, &text) : kFileMissing;
  if (lastRefusal != kFileRead) {
    // A missing file is the caller's to tell (a trimmed history state is no surprise).
    if (lastRefusal != kFileMissing) WarnRefusal(lastRefusal, path);
    LeaveCriticalSection(&Lock);
    return false;
  }
  if (closeFirst && !CloseProject(false, historyLoad)) {
    LeaveCriticalSection(&Lock);
    return false;
  }
  silence.Begin();
  if (!historyLoad) {
    HistoryPosition = HistoryCount = 0;
    HistoryStateShown = false;
  }
  const int32_t rateBefore = SampleRate;

  ProjectReadResult read;
  {
    ModuleLoadMarkScope mark(this);
    read = ReadProjectText(text.data(), text.size(), !historyLoad);
  }
  const char* status = nullptr;
  if (read.historyTaken) {
    historyLoad = true;
    if (HistoryPosition == -1) {
      CopyPath(ProjectName, ProjectNameOf(path).c_str());
      UpdateTitle(true);
      CopyPath(OpenedFile, path);
      status = "template opened";
    } else {
      HistoryCount = HistoryPosition;
      HistoryStateShown = true;
      status = "history state opened";
    }
    UpdateHistoryMenu();
  }
  LayoutTiles(-1);
  LayoutLanes();

  // Tracks were created at the project's rate; the stream follows it (also when it could not
  // run at the rate before).
  if (SampleRate != rateBefore && BuiltInLanesCreated && !startingUp && !ExportRunning()) {
    CloseAudio(nullptr);
    OpenAudio();
  }

  Loading = false;
  if (LaneCount > 0 && Lanes[0].control) static_cast<BaseCtl*>(Lanes[0].control)->Layout();
  RepaintAboveStatusBar();
  ApplyAutomation(false);

  if (historyLoad) {
    if (status) PostStatus(status, false);
  } else {
    // An incomplete project keeps no file of its own, so Save asks where to put what is left.
    if (read.missingTracks == 0) CopyPath(ProjectPath, path);
    CopyPath(OpenedFile, path);
    CopyPath(ProjectName, ProjectNameOf(path).c_str());
    UpdateTitle(true);
    UpdateHistoryMenu();
  }
  if (read.missingTracks > 0) {
    ShowWarning("The project is incomplete: some track modules could not be loaded.\n"
                "Their tracks and envelopes were left out; save it as a new file to keep the rest.");
  }
  // A lost server is told once; the load's own words would cover it for good, so the timer tells
  // it again after them.
  if (ServerGone) StreamLossTold = false;
  LeaveCriticalSection(&Lock);
  return true;
}

void APP::OpenProjectFile(const char* path) {
  const bool loaded = LoadProject(path, false, true);
  if (HistoryPosition < 0) HistoryPosition = 0;
  UpdateHistoryMenu();
  if (loaded && ProjectPath[0]) PostStatus("project opened", false);
}

void APP::OpenTemplateFile(const char* path) {
  const bool loaded = LoadProject(path, false, true);
  if (HistoryPosition < 0) HistoryPosition = 0;
  if (loaded) PostStatus("template opened", false);
}

// A module file given by path joins the open project as a new track.
static bool AddTrackFromFile(const char* path) {
  ModuleLoadMarkScope mark(App);
  if (!Loader->LoadTrackModule(path, true)) return false;
  const int32_t slot = App->AddTrackSlot();
  if (slot < 0) {
    FreeLibrary(Loader->loading);
    Loader->loading = nullptr;
    return false;
  }
  AEffect* effect = Loader->CreateTrackInstance(slot, path);
  if (!effect) {
    App->PostStatus("fail to create track", false);
    return false;
  }
  App->RepaintPending = true;
  if (effect->flags & effFlagsHasEditor) ShowPluginEditorWindow(slot);
  App->PostStatus("the track has been created", true);
  return true;
}

// --- The module-loading mark ---

static const char kModuleLoadMarkFile[] = "x64/loading.mark";

void APP::BeginModuleLoadMark() { ModuleLoadMarkDepth += 1; }

void APP::MarkModuleLoading(const char* file) {
  if (ModuleLoadMarkDepth <= 0) return;
  // Written before the module's code runs: its crash leaves the mark for the next start. A crash
  // of the process keeps what it wrote, so no sync (an undo loads modules too, and must not wait on
  // the disk). Without a writable data folder the load goes on unmarked.
  if (WriteTextFile(ProgramFilePath(kModuleLoadMarkFile, false), std::string("module=") + (file ? file : "") + "\n",
                    false)) {
    ModuleLoadMarkWritten = true;
  } else {
    fprintf(stderr, "Sonorel: cannot write %s%s: %s\n", DataFolder, kModuleLoadMarkFile, strerror(errno));
  }
}

void APP::EndModuleLoadMark() {
  if (ModuleLoadMarkDepth <= 0 || --ModuleLoadMarkDepth > 0) return;
  if (ModuleLoadMarkWritten) unlink(ProgramFilePath(kModuleLoadMarkFile, false).c_str());
  ModuleLoadMarkWritten = false;
}

bool APP::TakeModuleLoadMark(std::string* module) {
  const std::string path = ProgramFilePath(kModuleLoadMarkFile, false);
  if (!FileExists(path)) return false;
  const std::string text = ReadTextFile(path);
  *module = text.compare(0, 7, "module=") == 0 ? text.substr(7, text.find_first_of("\r\n", 7) - 7) : std::string();
  // Removed at once: only the start right after the crash opens nothing.
  unlink(path.c_str());
  return true;
}

// The start after a crash in a module: an empty unsaved project; the history position and count,
// the settings and every file stay as they were, so the user can remove the module and go on.
void APP::OpenNothingAfterCrash(const std::string& module) {
  TraceStep("module load mark found: %s", module.c_str());
  ProjectName[0] = ProjectPath[0] = 0;
  UpdateTitle(true);
  UpdateHistoryMenu();
  ShowWarningF("Sonorel ended while it was loading the track module\n%s\n\n"
               "So that it cannot end Sonorel again, no project was opened.\n"
               "Remove or replace that module, then open your project or history state again.",
               module.empty() ? "(unknown)" : module.c_str());
  PostStatus("no project opened", false);
}

void APP::OpenAtStartup() {
  EnterCriticalSection(&Lock);
  startingUp = true;
  RemoveLeftoverHistoryParts();
  std::string crashedModule;
  if (TakeModuleLoadMark(&crashedModule)) {
    OpenNothingAfterCrash(crashedModule);
  } else {
    OpenStartupFile();
  }
  startingUp = false;
  OpenAudio();
  LeaveCriticalSection(&Lock);
}

// The file named on the command line, else the default template or the last history state.
void APP::OpenStartupFile() {
  // A project named on the command line that cannot be opened is told; start-up then goes on as
  // if no file was named.
  bool commandLineProject = CommandLineFile[0] && HasExtension(CommandLineFile, ".snrl");
  if (commandLineProject && !LoadProject(CommandLineFile, false, false)) {
    if (lastRefusal == kFileMissing) WarnRefusal(kFileMissing, CommandLineFile);
    commandLineProject = false;
  }
  if (commandLineProject) {
    const char* status = "project opened";
    if (HistoryPosition == -1) {
      ProjectPath[0] = 0;
      HistoryPosition = HistoryCount = 0;
      UpdateTitle(true);
      status = "template opened";
    } else if (HistoryPosition != 0) {
      ProjectPath[0] = 0;
      HistoryCount = HistoryPosition;
      ProjectName[0] = 0;
      UpdateTitle(true);
      status = "history state opened";
    }
    PostStatus(status, false);
  } else if (CommandLineFile[0] && HasExtension(CommandLineFile, MODULE_SUFFIX + 4)) {
    HistoryPosition = HistoryCount = 0;
    ProjectName[0] = ProjectPath[0] = 0;
    ModuleLoadMarkScope mark(this);
    if (!Loader->LoadTrackModule(CommandLineFile, true)) {
      PostStatus("fail to create track", false);
    } else {
      const int32_t slot = AddTrackSlot();
      AEffect* effect = nullptr;
      if (slot < 0) {
        FreeLibrary(Loader->loading);
        Loader->loading = nullptr;
      } else {
        effect = Loader->CreateTrackInstance(slot, CommandLineFile);
      }
      if (effect) {
        // The editor opens at the lower right corner of the tile's editor button, on the screen.
        if (Control* tile = Slots[slot].tile) {
          RECT frame = {0, 0, 0, 0};
          if (MainWindowHandle) GetWindowRect(MainWindowHandle, &frame);
          tile->editorButton.MakeValid();
          tile->editorX = tile->editorButton.effRight + FrameWidth + frame.left;
          tile->editorY = tile->editorButton.effBottom + MenuHeight + frame.top;
        }
        if (effect->flags & effFlagsHasEditor) ShowPluginEditorWindow(slot);
        UpdateHistoryMenu();
        PostStatus("the track has been created", true);
      } else {
        PostStatus("fail to create track", false);
      }
    }
    UpdateHistoryMenu();
  } else if (StartOption) {
    char path[kPathSize + 32];
    snprintf(path, sizeof(path), "%sTemplates/Default.snrl", ProgramFolder);
    LoadProject(path, false, false);
    ProjectName[0] = ProjectPath[0] = 0;
    UpdateTitle(true);
    HistoryPosition = HistoryCount = 0;
    UpdateHistoryMenu();
    PostStatus("default project opened", false);
  } else {
    // A state that cannot be opened was told by LoadProject; the start shows an empty project and
    // keeps the numbering, so the next change goes on above the state on disk.
    const bool opened = LoadProject(HistoryStatePath(HistoryPosition).c_str(), false, false);
    ProjectName[0] = ProjectPath[0] = 0;
    UpdateTitle(true);
    UpdateHistoryMenu();
    // Without a state yet (position 0) nothing is read and the start is as usual.
    PostStatus(opened || HistoryPosition <= 0 ? "last history state opened" : "no project opened", false);
  }
}

void APP::OpenDroppedFile(const char* path) {
  if (!path) return;
  if (HasExtension(path, ".snrl")) {
    OpenProjectFile(path);
  } else if (HasExtension(path, MODULE_SUFFIX + 4)) {
    AddTrackFromFile(path);
  }
}
