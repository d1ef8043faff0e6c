// Every user command (APP::ClickMenu), the menu bar, the History items' enabling and the template titles.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "APIwin.h"
#include "App.h"
#include "Controls.h"
#include "ErrorLog.h"
#include "Helpers.h"
#include "MainWindow.h"
#include "WinShell.h"

// Rows of the Open Template menu; each title, "&&" undoubled, names "Templates/<title>.snrl".
const char* const kTemplateTitleTable[kTemplateTitleCount] = {
    "Default",
    "",
    "Filter One Octave",
    "Filter High Frequencies",
    "Filter Low Frequencies",
    "Filter Middle Frequencies",
    "Oscillating Filter",
    "Phaser",
    "Vibrato",
    "",
    "Classic Delay",
    "Dark Room",
    "Distant Echoes",
    "Long Delay",
    "Relaxation Delay",
    "Stereo Enhanced",
    "",
    "Chill Pan",
    "Wide Sides",
    "Pan Right",
    "Pan Left",
    "Stereo Drum",
    "",
    "Phaser && Delay",
    "Filter && Chill Pan",
    "Delay && Pan",
    "Vibrato && Echoes",
    "Room && Sides",
    "Full Chain",
    "",
    "More Templates...",
};

// Where Quit's PortAudio results are logged from.
#define COMMANDS_LOG_FILE "app/App"
static const int kQuitLogLineAbort = 372;
static const int kQuitLogLineClose = 374;
static const int kQuitLogLineTerminate = 377;

enum {
  kFirstTrackId = 18,
  kFirstTemplateId = 68,
  kListIdCount = 50,
};

std::string DocumentationAddress() {
  return std::string("https://") + kMakerWebSite + "/documentation.php?" + OsQueryString() + "&ver=" +
         kProgramVersion;
}

// ---------------------------------------------------------------------------------------------
// Menu building
// ---------------------------------------------------------------------------------------------

static void EnsureMenuBar(MainWindow* window) {
  if (window->built) return;
  window->menu = CreateMenu();
  window->built = true;
}

void MainWindow::AddMenu(const char* title, ...) {
  EnsureMenuBar(this);
  HMENU popup = CreatePopupMenu();
  va_list args;
  va_start(args, title);
  int id = va_arg(args, int);
  while (id >= 0) {
    const char* text = va_arg(args, const char*);
    if (!text || !text[0]) {
      AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(popup, MF_STRING, (UINT_PTR)id, text);
    }
    id = va_arg(args, int);
  }
  va_end(args);
  AppendMenuA(menu, MF_POPUP, (UINT_PTR)popup, title);
  if (id < -1) SetMenu(MainWindowHandle, menu);
}

void MainWindow::AddListMenu(const char* title, const char* const* list, int firstId, int count) {
  EnsureMenuBar(this);
  HMENU popup = CreatePopupMenu();
  int id = firstId;
  for (int i = 0; i < count; ++i) {
    if (!list[i] || !list[i][0]) {
      AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(popup, MF_STRING, (UINT_PTR)id, list[i]);
      id += 1;
    }
  }
  AppendMenuA(menu, MF_POPUP, (UINT_PTR)popup, title);
}

void APP::BuildMainMenu() {
  MainWindow& window = MainWnd;
  // An empty text is a separator (its id is not used).
  window.AddMenu("File", kCommandNewProject, "New Project\tCtrl+N", kCommandOpenProject, "Open Project\tCtrl+O", 0, "",
                 kCommandSaveProject, "Save Project\tCtrl+S", kCommandSaveAs, "Save As...", kCommandExport,
                 "Export\tCtrl+E", 0, "", kCommandQuit, "Quit", -1);
  window.AddMenu("History", kCommandUndo, "Undo\tCtrl+Z", kCommandRedo, "Redo\tCtrl+Y", 0, "", kCommandFirstState,
                 "First\tCtrl+F", kCommandLastState, "Last\tCtrl+L", -1);
  window.AddListMenu("Open Template", kTemplateTitleTable, kFirstTemplateId,
                     More ? kTemplateTitleCount : kTemplateTitleCount - 2);

  // Only modules present on disk are offered; a group whose modules are all missing vanishes
  // with its separator, so no separator leads or doubles.
  char names[kTrackNameCount][kTrackNameSize] = {};
  int count = 0;
  bool lastWasName = false;
  for (int i = 0; i < kTrackNameCount - 1; ++i) {
    const char* name = kTrackNameTable[i];
    if (!name[0]) {
      if (lastWasName) names[count++][0] = 0;
      lastWasName = false;
      continue;
    }
    char file[kPathSize + kTrackNameSize + 16];
    snprintf(file, sizeof(file), "%sTracks%s%s%s", ProgramFolder, "/", name, MODULE_SUFFIX);
    if (!FileExists(file)) continue;
    snprintf(names[count++], kTrackNameSize, "%s", name);
    lastWasName = true;
  }
  int shown = count;
  if (More) {
    snprintf(names[count++], kTrackNameSize, "%s", kTrackNameTable[kTrackNameCount - 1]);
    shown = count;
  } else if (count > 0) {
    shown = count - 1;  // the trailing separator
  }
  const char* list[kTrackNameCount];
  for (int i = 0; i < kTrackNameCount; ++i) {
    if (i < count) {
      memcpy(TrackNames[i], names[i], kTrackNameSize);
    } else {
      TrackNames[i][0] = 0;
    }
    list[i] = TrackNames[i];
  }
  window.AddListMenu("Insert Track", list, kFirstTrackId, shown);

  window.AddMenu("Transport", kCommandPlay, "Play\tSpace", kCommandPause, "Pause\tSpace", kCommandStop, "Stop",
                 kCommandLoop, "Loop", -1);
  window.AddMenu("Tools", kCommandSettings, "Settings\tCtrl+T", kCommandDocumentation, "Documentation\tCtrl+D",
                 kCommandAbout, "About\tCtrl+A", -2);
}

void APP::UpdateHistoryMenu() {
  HMENU menu = MainWnd.menu;
  if (!MainWnd.built || !menu) return;
  const int32_t p = HistoryPosition, c = HistoryCount;
  const UINT off = MF_BYCOMMAND | MF_DISABLED, on = MF_BYCOMMAND | MF_ENABLED;
  if (c <= 0 || p <= 0) {
    for (UINT id = 6; id <= 9; ++id) EnableMenuItem(menu, id, off);
    return;
  }
  EnableMenuItem(menu, 6, p >= 2 ? on : off);
  EnableMenuItem(menu, 8, p >= 2 ? on : off);
  if (p == 1 && c <= 1) return;  // Redo and Last keep their state
  const UINT forward = p != c ? on : off;
  EnableMenuItem(menu, 7, forward);
  EnableMenuItem(menu, 9, forward);
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

namespace {

// The k-th non-empty entry of a list, or null.
const char* NonEmptyEntry(const char* const* list, int count, int k) {
  for (int i = 0; i < count; ++i) {
    if (!list[i] || !list[i][0]) continue;
    if (k-- == 0) return list[i];
  }
  return nullptr;
}

bool IsMoreEntry(const char* entry) {
  const std::string text = entry;
  return text.size() >= 3 && IsPrefixLower(SubString(text, -3, 0), "...");
}

// The system's open-file dialog; false when cancelled.
bool AskOpenFile(const char* filter, const char* title, char* path) {
  path[0] = 0;
  OPENFILENAMEA dialog;
  memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = MainWindowHandle;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
  return GetOpenFileNameA(&dialog) && path[0];
}

BaseCtl* Timeline(APP* app) {
  if (app->LaneCount < 1 || !app->Lanes[0].used) return nullptr;
  return static_cast<BaseCtl*>(app->Lanes[0].control);
}

// A button of lane 0 repainted at once (its effective rectangle, as the lanes pass theirs).
void RedrawButton(APP* app, const Rect& button) {
  Rect effective = button;
  effective.MakeValid();
  RECT area = {effective.effLeft, effective.effTop, effective.effRight, effective.effBottom};
  app->RedrawRect(&area);
}

void StartAfterStopJob(APP* app) {
  if (app->AllowSend && !app->UploadDone) {
    app->UploadDone = true;
    WorkerJob* job = new WorkerJob();
    job->kind = kJobUpload;
    StartWorkerJob(job);
  } else {
    app->StartHistoryTrimming();
  }
}

void InsertTrack(APP* app, const char* entry) {
  char path[kPathSize + kTrackNameSize + 16];
  bool byPath = false;
  if (IsMoreEntry(entry)) {
    if (!AskOpenFile("SNO Track Files\0*.so\0\0", "Open a Sonorel Track!", path)) return;
    byPath = true;
  } else {
    snprintf(path, sizeof(path), "%sTracks%s%s", app->ProgramFolder, "/", entry);
  }
  ModuleLoadMarkScope mark(app);
  if (!Loader->LoadTrackModule(path, byPath)) return;
  const int32_t slot = app->AddTrackSlot();
  if (slot < 0) {
    EnterCriticalSection(&app->Lock);
    FreeLibrary(Loader->loading);
    Loader->loading = nullptr;
    LeaveCriticalSection(&app->Lock);
    return;
  }
  AEffect* effect = Loader->CreateTrackInstance(slot, path);
  if (!effect) {
    app->PostStatus("fail to create track", false);
    return;
  }
  if (MainWindowHandle) {
    RECT above = {0, 0, WindowWidth, WindowHeight - app->StatusBarHeight - app->TimelineHeight};
    InvalidateRect(MainWindowHandle, &above, FALSE);
    UpdateWindow(MainWindowHandle);
  }
  if (effect->flags & effFlagsHasEditor) ShowPluginEditorWindow(slot);
  app->PostStatus("the track has been created", true);
}

void OpenTemplate(APP* app, const char* entry) {
  char path[kPathSize + 64];
  if (IsMoreEntry(entry)) {
    if (!AskOpenFile("SNO Templates\0*.snrl\0\0", "Open a Sonorel Template!", path)) return;
  } else {
    std::string title = entry;
    for (size_t at = title.find("&&"); at != std::string::npos; at = title.find("&&", at + 1)) title.erase(at, 1);
    const std::string file = std::string(app->ProgramFolder) + "Templates/" + title + ".snrl";
    // A path cut short would open another file, or silently none.
    if (file.size() > MAX_PATH) {
      app->ShowWarningF("The path is longer than 260 characters:\n%s", file.c_str());
      return;
    }
    snprintf(path, sizeof(path), "%s", file.c_str());
  }
  app->OpenTemplateFile(path);
}

void Quit(APP* app) {
  if (app->Modified) {
    const int answer = MessageBoxA(MainWindowHandle, "Unsaved project. Save your work?", "Warning", MB_YESNOCANCEL);
    if (answer == IDYES) {
      app->ClickMenu(kCommandSaveProject);
      if (app->Modified) return;  // the save was cancelled or failed
    } else if (answer != IDNO) {
      return;
    }
  }
  app->FadeOutAndHold();  // the stream stops in silence, not in mid-sound
  app->AudioRestart = true;
  app->Playing = false;
  // Without a device there is no stream; aborting nothing would only log a false error.
  const APP::AudioLogPlace place = {COMMANDS_LOG_FILE, kQuitLogLineAbort, kQuitLogLineClose, "APP::ClickMenu"};
  app->CloseAudio(&place);
  app->EndPortAudio(COMMANDS_LOG_FILE, kQuitLogLineTerminate, "APP::ClickMenu");
  // A file opened in this run without any change since still becomes history state 1; the
  // settings only point at it when it was written.
  if (app->HistoryCount == 0 && app->OpenedFile[0] &&
      CopyProjectToHistory(app->OpenedFile, app->HistoryStatePath(1).c_str())) {
    app->HistoryPosition = app->HistoryCount = 1;
  }
  app->WriteSettings();
  // Each plug-in lets go of its editor and instance while its windows exist, and before any exit
  // handler runs (the plug-ins' own ones run before ours). Edits plug-ins report meanwhile make no
  // history states.
  app->Loading = true;
  app->CloseAllTracks();
  DestroyWindow(MainWindowHandle);
  UnregisterClassA("WndClass", InstanceHandle);
}

}  // namespace

void APP::ClickMenu(int32_t command) {
  TraceStep("command %d", command);
  BaseCtl* timeline = Timeline(this);
  char path[kPathSize];
  switch (command) {
    case kCommandQuit:
      Quit(this);
      break;
    case kCommandNewProject:
      if (CloseProject(true, false)) PostStatus("new project loaded", false);
      break;
    case kCommandOpenProject:
      if (!AskOpenFile("SNO Project Files\0*.snrl\0\0", "Open a Sonorel Project File!", path)) break;
      OpenProjectFile(path);
      break;
    case kCommandSaveProject:
      SaveProject(false, false);
      break;
    case kCommandSaveAs:
      SaveProject(true, false);
      break;
    case kCommandExport:
      if (timeline) timeline->playLit = false;
      RewindTransport();
      if (timeline) RedrawButton(this, timeline->playRect);
      MainWnd.OpenChildDialog(kPageExport, "Export", 400, 300);
      break;
    case kCommandUndo:
    case kCommandRedo:
    case kCommandFirstState:
    case kCommandLastState:
      HistoryStep(command);
      break;
    case kCommandPlay:
      if (Playing) {
        ClickMenu(kCommandPause);
        break;
      }
      // The sound fades out first, every instance starts afresh (suspend, rate, block size,
      // resume) while the chain is held, and the transport starts with a fade-in.
      FadeOutAndHold();
      {
        ChainHold hold(this);
        RestartTracks();
        Playing = true;
        FadeInAfterHold();
      }
      if (timeline) {
        timeline->playLit = true;
        RedrawButton(this, timeline->playRect);
      }
      PostStatus("audio play", false);
      break;
    case kCommandPause:
    case kCommandStop:
      // Only the transport stops: the chain stays resumed and is heard, without a fade.
      if (command == kCommandStop) {
        RewindTransport();
      } else {
        Playing = false;
      }
      if (timeline) {
        timeline->playLit = false;
        RedrawButton(this, timeline->playRect);
      }
      PostStatus(command == kCommandStop ? "audio stop" : "audio pause", false);
      StartAfterStopJob(this);
      break;
    case kCommandLoop:
      Looping = !Looping;
      if (timeline) {
        timeline->loopOn = Looping;
        RedrawButton(this, timeline->loopRect);
      }
      PostStatus(Looping ? "audio loop enable" : "audio loop disable", true);
      break;
    case kCommandSettings:
      MainWnd.OpenChildDialog(kPageSettings, "Settings", 400, 306);
      break;
    case kCommandAbout:
      MainWnd.OpenChildDialog(kPageAbout, "About", 400, 270);
      break;
    case kCommandDocumentation: {
      // Without xdg-open nothing would happen at all; the user gets the address instead.
      const std::string address = DocumentationAddress();
      const HINSTANCE opened = ShellExecuteA(MainWindowHandle, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      if ((uintptr_t)opened <= 32)
        ShowWarningF("Cannot open the documentation: xdg-open could not be started (package xdg-utils).\n%s",
                     address.c_str());
      break;
    }
    default:
      if (command >= kFirstTrackId && command < kFirstTrackId + kListIdCount) {
        const char* list[kTrackNameCount];
        for (int i = 0; i < kTrackNameCount; ++i) list[i] = TrackNames[i];
        const char* entry = NonEmptyEntry(list, kTrackNameCount, command - kFirstTrackId);
        if (entry) InsertTrack(this, entry);
      } else if (command >= kFirstTemplateId && command < kFirstTemplateId + kListIdCount) {
        const char* entry = NonEmptyEntry(kTemplateTitleTable, kTemplateTitleCount, command - kFirstTemplateId);
        if (entry) OpenTemplate(this, entry);
      }
      break;
  }
}
