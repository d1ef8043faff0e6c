// Track modules: loading, slot allocation, instance creation in the fixed request order, removal.
#include <stdio.h>
#include <string.h>

#include <cxxabi.h>

#include <exception>
#include <string>

#include "App.h"
#include "Controls.h"
#include "EditorWindows.h"
#include "MainWindow.h"
#include "ModuleLibraries.h"

// Generator modules whose parameter (5, 5, 7) reaching 1.0 restarts the output fade-in.
static const AutomationWatchEntry kWatchTable[3] = {
    {"Tonewell", 5, 1.0f},
    {"Noisewell", 5, 1.0f},
    {"Pulsewell", 7, 1.0f},
};

// Scoped application lock.
struct AppLock {
  explicit AppLock(APP* owner) : app(owner) { EnterCriticalSection(&owner->Lock); }
  ~AppLock() { LeaveCriticalSection(&app->Lock); }
  APP* app;
};

PluginLoader::PluginLoader() : loading(nullptr), lastReport(AutomationReportWord(-1, 0.0f)) {
  memcpy(watch, kWatchTable, sizeof(watch));
  modules = new HMODULE[MaxTracks];
  for (int32_t s = 0; s < MaxTracks; ++s) modules[s] = nullptr;
}

PluginLoader::~PluginLoader() { delete[] modules; }

VstPluginMainProc PluginLoader::FindMainEntry() {
  AppLock lock(App);
  if (!loading) return nullptr;
  static const char* const kEntries[] = {"VSTPluginMain", "PluginMain", "main"};
  for (const char* name : kEntries) {
    FARPROC address = GetProcAddress(loading, name);
    if (address) return reinterpret_cast<VstPluginMainProc>(address);
  }
  return nullptr;
}

// The warning of a module refused before or while it starts: the file, then why.
static std::string RefusalText(const std::string& file, const std::string& reason) {
  return "Cannot load plugin: " + file + "\n" + reason;
}

bool PluginLoader::LoadTrackModule(const char* nameOrPath, bool byPath) {
  AppLock lock(App);
  std::string file = nameOrPath;
  if (!byPath) file += MODULE_SUFFIX;
  loading = nullptr;
  loadingFile = file;
  // Paths longer than the path buffers are refused, never cut short.
  const bool fits = file.size() <= MAX_PATH;
  auto refuse = [&](const std::string& reason, const std::string& traced) {
    TraceStep("module refused: %s %s", file.c_str(), traced.c_str());
    App->ShowWarning(RefusalText(file, reason).c_str());
    return false;
  };
  // A module built on another GTK major version would end the whole program once loaded.
  std::string library;
  if (const char* toolkit = fits ? ConflictingToolkit(file.c_str(), &library) : nullptr) {
    return refuse(std::string("It is built on ") + toolkit + " (it needs " + library + "),\nand " + toolkit +
                      " cannot run beside this program's GTK 3.",
                  "needs " + library);
  }
  // The loader maps a file cut short as if it were whole, and the first touch of a missing page
  // ends the process (SIGBUS).
  uint64_t fileSize = 0, partsEnd = 0;
  if (fits && !LoadedPartsFitFile(file.c_str(), &fileSize, &partsEnd)) {
    return refuse("The file is cut short: it holds " + std::to_string(fileSize) + " bytes, but its contents run to byte " +
                      std::to_string(partsEnd) + ".\nIt may be damaged or not completely copied.",
                  "is cut short");
  }
  App->MarkModuleLoading(file.c_str());
  loading = fits ? LoadLibraryA(file.c_str()) : nullptr;
  if (!loading) {
    App->ShowWarningF("Failed to load plugin: %s", file.c_str());
    return false;
  }
  return true;
}

// The name a slot keeps: the bare module name only for a module directly in the Tracks folder
// (a catalogue path without suffix, or a file with the suffix); any other path whole.
static void SlotNameFor(const char* programFolder, const char* nameOrPath, char* name) {
  const std::string tracks = std::string(programFolder) + "Tracks/";
  const std::string path = nameOrPath;
  snprintf(name, kPathSize, "%s", nameOrPath);
  if (path.size() <= tracks.size() || path.compare(0, tracks.size(), tracks) != 0) return;
  std::string rest = path.substr(tracks.size());
  if (rest.find('/') != std::string::npos) return;
  const size_t suffix = kModuleSuffixLength;
  if (rest.size() > suffix && rest.compare(rest.size() - suffix, suffix, MODULE_SUFFIX) == 0) {
    rest.resize(rest.size() - suffix);
  } else if (rest.size() >= 3 && rest.compare(rest.size() - 3, 3, ".so") == 0) {
    return;  // another library in the Tracks folder: a bare name would load the wrong file
  }
  snprintf(name, kPathSize, "%s", rest.c_str());
}

// Runs a call into a module and catches any C++ exception it lets out, so a module that throws
// while it starts is refused instead of ending the program; `thrown` describes the exception.
template <typename Call>
static bool CallCatchingExceptions(Call call, std::string* thrown) {
  try {
    call();
    return true;
  } catch (abi::__forced_unwind&) {
    throw;  // a thread being cancelled must go on unwinding
  } catch (const std::exception& exception) {
    *thrown = exception.what();
  } catch (...) {
    *thrown = "an exception of unknown type";
  }
  return false;
}

AEffect* PluginLoader::CreateTrackInstance(int32_t slot, const char* nameOrPath) {
  APP* app = App;
  AppLock lock(app);
  // The one way out of a failed start: the user's warning, the failed step in the log, the
  // instance taken out of the chain and closed (once opened), the slot removed and the module
  // unloaded.
  auto abandon = [&](const std::string& warning, const std::string& failedStep, AEffect* created) -> AEffect* {
    fprintf(stderr, "Sonorel: track module %s: %s\n", nameOrPath ? nameOrPath : "", failedStep.c_str());
    app->ShowWarning(warning.c_str());
    app->TakeOutOfChain(slot);
    std::string ignored;
    if (created) {
      CallCatchingExceptions(
          [&] {
            if (app->Slots[slot].resumed.exchange(false)) created->dispatcher(created, effMainsChanged, 0, 0, nullptr, 0);
            created->dispatcher(created, effClose, 0, 0, nullptr, 0);
          },
          &ignored);
    }
    app->RemoveTrack(slot);
    if (loading) FreeLibrary(loading);
    loading = nullptr;
    return nullptr;
  };
  VstPluginMainProc entry = FindMainEntry();
  if (!entry) {
    return abandon("Track main entry not found!", "GetProcAddress found none of VSTPluginMain, PluginMain, main",
                   nullptr);
  }
  AEffect* effect = nullptr;
  std::string thrown;
  if (!CallCatchingExceptions([&] { effect = entry(HostCallback); }, &thrown)) {
    return abandon(RefusalText(loadingFile, "It failed while starting: " + thrown), "the main entry threw: " + thrown,
                   nullptr);
  }
  if (!effect || !effect->dispatcher) {
    return abandon("Failed to create track instance!",
                   effect ? "the main entry returned an instance without a dispatcher"
                          : "the main entry returned no instance",
                   nullptr);
  }
  // Nothing but the first field is read from a record of another kind.
  if (effect->magic != kEffectMagic) {
    return abandon(RefusalText(loadingFile, "It is not a VST 2 plug-in: its instance does not start with 'VstP'."),
                   "the instance's magic is not VstP", nullptr);
  }
  if (effect->numInputs < 0 || effect->numOutputs < 0 || effect->numInputs > kMaxModuleChannels ||
      effect->numOutputs > kMaxModuleChannels) {
    char text[160];
    snprintf(text, sizeof(text), "Track has too many channels (%d in, %d out)!\nAt most %d are supported.",
             effect->numInputs, effect->numOutputs, kMaxModuleChannels);
    return abandon(text, "the instance's numInputs or numOutputs is out of range", effect);
  }
  if (effect->numParams < 0 || effect->numParams > kMaxModuleParams || effect->numPrograms < 0 ||
      effect->numPrograms > kMaxModulePrograms) {
    char text[200];
    snprintf(text, sizeof(text), "It declares %d parameters and %d programs;\nat most %d of each are supported.",
             effect->numParams, effect->numPrograms, (int)kMaxModuleParams);
    return abandon(RefusalText(loadingFile, text), "the instance's numParams or numPrograms is out of range", effect);
  }
  const bool started = CallCatchingExceptions([&] { StartInstance(slot, nameOrPath, effect); }, &thrown);
  if (!started) {
    return abandon(RefusalText(loadingFile, "It failed while starting: " + thrown),
                   "a request while starting threw: " + thrown, effect);
  }
  modules[slot] = loading;
  loading = nullptr;
  return effect;
}

// The requests that open and prepare a new instance, in their fixed order; the slot takes the
// instance on the way.
void PluginLoader::StartInstance(int32_t slot, const char* nameOrPath, AEffect* effect) {
  APP* app = App;
  effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0);

  TrackSlot& track = app->Slots[slot];
  SlotNameFor(app->ProgramFolder, nameOrPath, track.name);

  if (track.chainPos != 0 && app->InputsWarningPending && effect->numInputs == 0) {
    app->ShowWarning(
        "This plugin ignore inputs.\nUse it only on the first track, otherwise the previous tracks will be ignored!");
    app->InputsWarningPending = false;
  }
  if (effect->numInputs > app->MaxChannels) app->MaxChannels = effect->numInputs;
  if (effect->numOutputs > app->MaxChannels) app->MaxChannels = effect->numOutputs;

  // Resumed at once, playing or not: the chain runs while stopped and the new track is heard.
  // Every request of the start is made before the instance joins the chain, so none can meet
  // one of its process calls.
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, (float)SampleRate);
  effect->dispatcher(effect, effSetBlockSize, 0, BlockSize, nullptr, 0);
  app->AnnouncedBlock[slot] = BlockSize;
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0);
  track.resumed = true;
  effect->dispatcher(effect, effStartProcess, 0, 0, nullptr, 0);

  track.canDouble = (effect->flags & effFlagsCanDoubleReplacing) != 0;
  // From here the audio callback may use the slot: the release store hands it canDouble, the
  // announced block and the resumed flag together with the instance (the callback loads effect
  // with acquire).
  track.effect.store(effect, std::memory_order_release);
}

int32_t APP::AddTrackSlot() {
  AppLock lock(this);
  int32_t p = 0;
  for (int32_t i = 0; i < MaxTracks; ++i) {
    const int32_t s = ChainOrder[i];
    if (s >= 0 && s < MaxTracks && Slots[s].used) p = i + 1;
  }
  int32_t columns = (WindowWidth - 2) / (TileWidth + 2);
  if (columns < 1) columns = 1;  // a narrow window still gets one column
  NextTileX = (TileWidth + 2) * (p % columns) + 2;
  NextTileY = (TileHeight + 2) * (p / columns) + 2;
  TileAreaRight = (TileWidth + 2) * (p + 1 < columns ? p + 1 : columns) + 2;
  TileAreaBottom = TileHeight + NextTileY + 2;

  int32_t slot = -1;
  for (int32_t s = 0; s < SlotCount; ++s) {
    if (!Slots[s].used) {
      slot = s;
      break;
    }
  }
  bool grow = false;
  if (slot < 0) {
    if (SlotCount >= MaxTracks || p >= MaxTracks) {
      ShowWarning("Cannot add track!\nRich maximum numbers.");
      return -1;
    }
    slot = SlotCount;
    grow = true;
  }
  TrackSlot& track = Slots[slot];
  track.tile = new Control(slot, MakeRect(NextTileX, NextTileY, NextTileX + TileWidth, NextTileY + TileHeight));
  track.used = true;
  track.effect = nullptr;
  track.solo = false;
  track.muted = false;
  track.chainPos = p;
  ChainOrder[p] = slot;
  track.program = 0;
  if (grow) SlotCount += 1;
  LayoutLanes();
  return slot;
}

void APP::WaitForChainExit() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!ChainBusy.load()) return;
  const uint32_t passes = ChainPasses.load();
  while (ChainBusy.load() && ChainPasses.load() == passes) Sleep(1);
}

ChainHold::ChainHold(APP* owner) : app(owner) {
  app->ChainHolds.fetch_add(1);
  // A block that began before the hold was seen may still be inside an instance.
  app->WaitForChainExit();
}

ChainHold::~ChainHold() { app->ChainHolds.fetch_sub(1); }

AEffect* APP::TakeOutOfChain(int32_t slot) {
  if (slot < 0 || slot >= MaxTracks) return nullptr;
  AEffect* effect = Slots[slot].effect;
  Slots[slot].effect = nullptr;
  WaitForChainExit();
  return effect;
}

void APP::ResumeTrack(int32_t slot) {
  TrackSlot& track = Slots[slot];
  AEffect* effect = track.effect;
  if (!track.used || !effect || track.resumed) return;
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, (float)SampleRate);
  effect->dispatcher(effect, effSetBlockSize, 0, BlockSize, nullptr, 0);
  AnnouncedBlock[slot] = BlockSize;
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0);
  track.resumed = true;
}

void APP::SuspendTrack(int32_t slot) {
  TrackSlot& track = Slots[slot];
  AEffect* effect = track.effect;
  if (!effect || !track.resumed) return;
  track.resumed = false;
  effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0);
}

void APP::RestartTracks(bool resumedOnly) {
  ChainHold hold(this);
  for (int32_t s = 0; s < SlotCount && s < MaxTracks; ++s) {
    if (resumedOnly && !Slots[s].resumed) continue;
    SuspendTrack(s);
    ResumeTrack(s);
  }
}

void APP::SuspendTracks() {
  ChainHold hold(this);
  for (int32_t s = 0; s < SlotCount && s < MaxTracks; ++s) SuspendTrack(s);
}

void APP::CloseTrackInstance(int32_t slot, bool editorShown) {
  AEffect* effect = TakeOutOfChain(slot);
  if (!effect) return;
  // An editor hidden by its close box is still open inside the plug-in.
  if (editorShown || FindPluginEditorWindow(slot)) {
    WinGuiTrapXErrors();
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0);
    WinGuiUntrapXErrors();
  }
  effect->dispatcher(effect, effStopProcess, 0, 0, nullptr, 0);
  if (Slots[slot].resumed.exchange(false)) effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0);
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
}

void APP::CloseAllTracks() {
  AppLock lock(this);
  // Every track leaves the chain first; no instance is closed while a block may be inside it.
  bool hadTrack[kMaxTracks] = {false};
  const int32_t slotCount = SlotCount;
  for (int32_t s = 0; s < slotCount && s < MaxTracks; ++s) {
    if (!Slots[s].used) continue;
    hadTrack[s] = true;
    Slots[s].used = false;
  }
  for (int32_t p = 0; p < MaxTracks; ++p) ChainOrder[p] = -1;
  WaitForChainExit();
  for (int32_t s = 0; s < slotCount && s < MaxTracks; ++s) {
    if (!hadTrack[s]) continue;
    TrackSlot& track = Slots[s];
    // The plug-in lets go of its editor before the window that holds it goes, and both before
    // its module is unloaded.
    CloseTrackInstance(s, false);
    DestroyPluginEditorWindow(s);
    char className[16];
    snprintf(className, sizeof(className), "%d", s);
    UnregisterClassA(className, InstanceHandle);  // also a class whose window was never made
    track.chainPos = -1;
    if (Loader && Loader->modules[s]) {
      FreeLibrary(Loader->modules[s]);
      Loader->modules[s] = nullptr;
    }
    delete track.tile;
    track.tile = nullptr;
    track.muted = track.solo = false;
  }
  SlotCount = 0;
  AnySolo = false;
  RecountMaxChannels();
}

void APP::RecountMaxChannels() {
  int32_t channels = 2;
  for (int32_t s = 0; s < SlotCount; ++s) {
    const AEffect* effect = Slots[s].effect;
    if (!Slots[s].used || !effect) continue;
    if (effect->numInputs > channels) channels = effect->numInputs;
    if (effect->numOutputs > channels) channels = effect->numOutputs;
  }
  MaxChannels = channels;
}

void APP::RemoveTrack(int32_t slot) {
  AppLock lock(this);
  if (slot < 0 || slot >= MaxTracks) return;
  TrackSlot& track = Slots[slot];
  track.used = false;
  for (int32_t lane = 3; lane < LaneCount; ++lane) {
    if (Lanes[lane].used && Lanes[lane].track == slot) RemoveLane(lane);
  }
  LayoutTiles(track.chainPos + 1);
  track.chainPos = -1;
  // The callback skips an unused slot; wait until it cannot be inside the instance any more.
  track.effect = nullptr;
  WaitForChainExit();
  if (Loader && Loader->modules[slot]) {
    FreeLibrary(Loader->modules[slot]);
    Loader->modules[slot] = nullptr;
  }
  delete track.tile;
  track.tile = nullptr;
  while (SlotCount > 0 && !Slots[SlotCount - 1].used) SlotCount -= 1;
  RecountMaxChannels();
}
