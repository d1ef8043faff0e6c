// Opening and closing projects: the save prompt, the teardown, loading a file, start-up and dropped files.
#include <stdio.h>
#include <string.h>

#include <string>

#include "App.h"
#include "Controls.h"
#include "Helpers.h"

namespace {

// Project files are read whole before anything is closed; larger files are no project.
const size_t kMaxProjectFileBytes = 64u << 20;

bool ReadWholeFile(const char* path, std::string* out) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  std::string data;
  char buffer[65536];
  size_t got = 0;
  bool ok = true;
  while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
    if (data.size() + got > kMaxProjectFileBytes) {
      ok = false;
      break;
    }
    data.append(buffer, got);
  }
  if (ferror(file)) ok = false;
  fclose(file);
  if (ok) out->swap(data);
  return ok;
}

// The file name after the last "/", cut before its last ".snrl" (case-sensitive).
std::string ProjectNameOf(const char* path) {
  const std::string name = TextAfter(path, "/");
  const size_t extension = name.rfind(".snrl");
  return extension == std::string::npos ? name : name.substr(0, extension);
}

bool HasExtension(const char* path, const char* lower_extension) {
  const std::string text = path ? path : "";
  const int length = static_cast<int>(strlen(lower_extension));
  if (static_cast<int>(text.size()) < length) return false;
  return IsPrefixLower(SubString(text, -length, 0), lower_extension);
}

// Start-up opens the output stream itself once its file is read.
bool starting_up = false;

void CopyPath(char* target, const char* source) { snprintf(target, kPathSize, "%s", source ? source : ""); }

void RepaintAboveStatusBar() {
  if (!MainWindowHandle) return;
  RECT area = {0, 0, WindowWidth, WindowHeight - App->StatusBarHeight};
  InvalidateRect(MainWindowHandle, &area, FALSE);
  UpdateWindow(MainWindowHandle);
}

}  // namespace

bool APP::CloseProject(bool redraw, bool keepHistory) {
  EnterCriticalSection(&Lock);
  Loading = true;
  if (!keepHistory && Modified) {
    const int answer = MessageBoxA(MainWindowHandle, "Unsaved project. Save your work?", "Warning", MB_YESNOCANCEL);
    if (answer == IDYES) {
      // The save posts "project saved", which is what clears Modified: posts are dropped while loading.
      Loading = false;
      SaveProject(false, false);
      Loading = true;
    }
    if ((answer != IDYES && answer != IDNO) || (answer == IDYES && Modified)) {
      Loading = false;
      LeaveCriticalSection(&Lock);
      return false;
    }
  }
  if (!keepHistory) HistoryPosition = HistoryCount = 0;

  // Every track leaves the chain first; no instance is closed while a block may be inside it.
  bool had_track[kMaxTracks] = {false};
  const int32_t slot_count = SlotCount;
  for (int32_t s = 0; s < slot_count && s < MaxTracks; ++s) {
    if (!Slots[s].used) continue;
    had_track[s] = true;
    Slots[s].used = false;
  }
  for (int32_t p = 0; p < MaxTracks; ++p) ChainOrder[p] = -1;
  WaitForChainExit();
  for (int32_t s = 0; s < slot_count && s < MaxTracks; ++s) {
    if (!had_track[s]) continue;
    TrackSlot& slot = Slots[s];
    AEffect* effect = slot.effect;
    slot.effect = nullptr;
    if (effect) {
      WinGuiTrapXErrors();
      effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
      WinGuiUntrapXErrors();
      effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    char class_name[16];
    snprintf(class_name, sizeof(class_name), "%d", s);
    HWND editor = FindWindowA(class_name, nullptr);
    if (!editor && MainWindowHandle) editor = FindWindowExA(MainWindowHandle, nullptr, class_name, nullptr);
    if (editor) DestroyWindow(editor);
    UnregisterClassA(class_name, InstanceHandle);
    slot.chainPos = -1;
    if (Loader && Loader->modules[s]) {
      FreeLibrary(Loader->modules[s]);
      Loader->modules[s] = nullptr;
    }
    delete slot.tile;
    slot.tile = nullptr;
    slot.muted = slot.solo = false;
  }
  SlotCount = 0;
  AnySolo = false;
  RecountMaxChannels();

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
    timeline->envTool = 0;
  }
  if (DefaultDuration > 0) Duration = DefaultDuration;
  MasterVolume = (DefaultVolume < 0 ? 0 : (DefaultVolume > 1000 ? 1000 : DefaultVolume)) / 1000.0f;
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
  // The whole file is read before the current project is touched: an open that fails keeps it.
  std::string text;
  if (!path || !ReadWholeFile(path, &text)) {
    LeaveCriticalSection(&Lock);
    return false;
  }
  if (closeFirst && !CloseProject(false, historyLoad)) {
    LeaveCriticalSection(&Lock);
    return false;
  }
  Loading = true;
  if (!historyLoad) HistoryPosition = HistoryCount = 0;
  const int32_t rate_before = SampleRate;

  const ProjectReadResult read = ReadProjectText(text.data(), text.size(), !historyLoad);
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
      status = "history state opened";
    }
    UpdateHistoryMenu();
  }
  LayoutTiles(-1);
  LayoutLanes();

  // Tracks were created at the project's rate; the stream follows it (also when it could not
  // run at the rate before).
  if (SampleRate != rate_before && BuiltInLanesCreated && !starting_up && !Exporting) {
    if (Stream) {
      Pa_AbortStream(Stream);
      Pa_CloseStream(Stream);
      Stream = nullptr;
      StreamOpen = false;
    }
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

void APP::OpenAtStartup() {
  EnterCriticalSection(&Lock);
  starting_up = true;
  if (CommandLineFile[0] && HasExtension(CommandLineFile, ".snrl")) {
    LoadProject(CommandLineFile, false, false);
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
    LoadProject(HistoryStatePath(HistoryPosition).c_str(), false, false);
    ProjectName[0] = ProjectPath[0] = 0;
    UpdateTitle(true);
    UpdateHistoryMenu();
    PostStatus("last history state opened", false);
  }
  starting_up = false;
  OpenAudio();
  LeaveCriticalSection(&Lock);
}

void APP::OpenDroppedFile(const char* path) {
  if (!path) return;
  if (HasExtension(path, ".snrl")) {
    OpenProjectFile(path);
  } else if (HasExtension(path, MODULE_SUFFIX + 4)) {
    AddTrackFromFile(path);
  }
}
