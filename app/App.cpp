// The application object: program-wide globals, APP construction and destruction, global init order.
#include "App.h"

#include <stdio.h>
#include <string.h>

#include "Controls.h"
#include "Helpers.h"

std::atomic<int32_t> BlockSize{1024};
std::atomic<int32_t> SampleRate{kDefaultSampleRate};
std::atomic<int32_t> Tempo{kDefaultTempo};
int32_t ChannelCount = 2;
int32_t Duration = kDefaultDuration;
int32_t HistoryHold = kDefaultHistoryHold;
int32_t MaxTracks = kMaxTracks;
int32_t MaxLanes = kMaxLanes;
int32_t WindowWidth = 629;
int32_t WindowHeight = 360;
int32_t BaseHeight = 360;
int32_t MenuHeight = 66;
int32_t DefaultDuration = kDefaultDuration;
int32_t DefaultVolume = kDefaultVolume;
float MasterVolume = kDefaultVolume / 1000.0f;
int32_t FrameWidth = 0;
int32_t MinWindowWidth = 0;
int32_t MinWindowHeight = 0;
char ApplicationTitle[64] = "Sonorel x64";
HWND MainWindowHandle = nullptr;
HINSTANCE InstanceHandle = nullptr;
int32_t WindowState = 0, WindowX = 0, WindowY = 0, WindowW = 0, WindowH = 0;
VstTimeInfo TimeInfo;
LICE_SysBitmap* BackBuffer = nullptr;
std::atomic<float> CurrentGain{0};
bool ChooserOpen = false;
float LastVolumeEnvelopeValue = -1.0f;
char ChildDialogTitle[20] = "";

APP* App = nullptr;

void SetSettingsToDefaults() {
  SampleRate = kDefaultSampleRate;
  Tempo = kDefaultTempo;
  Duration = kDefaultDuration;
  HistoryHold = kDefaultHistoryHold;
  DefaultDuration = kDefaultDuration;
  DefaultVolume = kDefaultVolume;
  MasterVolume = kDefaultVolume / 1000.0f;
}
PluginLoader* Loader = nullptr;

// Rows of the Insert Track menu: groups of module names, an empty row between groups (the menu
// shows only modules present on disk and never two separators in a row). The delivered modules:
// the filter, the delay and the panner, one group each.
const char* const kTrackNameTable[kTrackNameCount] = {
    "Wendrel", "", "", "",
    "Caskoro", "", "", "",
    "Lumetto", "", "", "",
    "", "", "",
    "", "", "",
    "More Tracks...",
};

static const char kNoDeviceName[] = " - - - - - - - - - - - - ";

APP::APP()
    : ChainBusy(false), ChainPasses(0), ChainHolds(0), TransportEndedNotice(false) {
  InitializeCriticalSection(&Lock);
  snprintf(ApplicationTitle, sizeof(ApplicationTitle), "%s", "Sonorel x64");

  // The program refuses to start from a folder that does not fit (main); here it is only not cut.
  std::string folder;
  if (!ProgramFileFits(&folder)) folder.clear();
  FolderOfPath(folder);
  folder = UpperFirst(folder);
  snprintf(ProgramFolder, kPathSize, "%s", folder.c_str());
  snprintf(DataFolder, kPathSize, "%s", ProgramFolder);

  MaxTracks = kMaxTracks;
  MaxLanes = kMaxLanes;
  for (int32_t k = 0; k < kTrackNameCount; ++k) snprintf(TrackNames[k], kTrackNameSize, "%s", kTrackNameTable[k]);
  for (int32_t s = 0; s < kMaxTracks; ++s) {
    TrackSlot& slot = Slots[s];
    slot.used = slot.muted = slot.solo = false;
    slot.canDouble = false;
    slot.chainPos = -1;
    slot.program = 0;
    slot.name[0] = 0;
    slot.effect = nullptr;
    slot.resumed = false;
    slot.tile = nullptr;
    ChainOrder[s] = -1;
    AnnouncedBlock[s] = 0;
  }
  for (int32_t l = 0; l < kMaxLanes; ++l) {
    memset(&Lanes[l], 0, sizeof(Lanes[l]));
    Lanes[l].track = -1;
    Lanes[l].param = -1;
    Lanes[l].lastValue = -1.0f;
  }
  Font = CreateFontA(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");

  Stream = nullptr;
  StreamFinished = false;
  ServerGone = false;
  StreamLossTold = false;
  PortAudioUnsafe = false;
  StreamOpenFailed = false;
  SeenPasses = 0;
  SeenPassesAt = 0;
  PositionSeconds = 0;
  PeakLeft = PeakRight = 0;
  VolumeEnvelopeValue = 0;
  TargetGain = 0;
  DeviceCount = 0;
  RateCount = 0;
  MaxChannels = 2;
  RateIndex = 0;
  OutputDevice = -1;
  StartOption = 0;
  ExportFormat = kExportWav;
  WavBits = 32;
  StopCountdown = 0;
  MinBuffers = 0;
  SlotCount = 0;
  LaneCount = 0;
  FadeInCounter = 0;
  FadeInLength = 0;
  WatchCount = 0;
  DeviceIndex = nullptr;
  DeviceNames = nullptr;
  TileWidth = 207;
  TileHeight = 86;
  NextTileX = NextTileY = TileAreaRight = TileAreaBottom = 0;
  HotItem = -1;
  DraggedTile = -1;
  OpenItem = -1;
  OggKbps = 256;
  Mp3Kbps = 320;
  HistoryPosition = HistoryCount = 0;
  FadeWaitMs = 0;
  PlayPosition = 0;
  ProjectLength = (double)SampleRate * Duration;
  AudioRestart = false;
  PendingMute = -1;
  PendingSolo = -1;
  PendingSeek = -1.0;
  PendingHold = -1;
  FadeOutHeld = false;
  ProjectPath[0] = ProjectName[0] = OpenedFile[0] = OpenedDir[0] = 0;
  ExportPath[0] = ExportDir[0] = CommandLineFile[0] = 0;
  BuiltInLanesCreated = false;
  Playing = StreamOpen = Loading = Exporting = AnySolo = Looping = WatchTriggered = RepaintPending = false;
  Associate = true;
  Modified = HistoryStateShown = AllowSend = UploadDone = BuildingPage = More = false;
  InputsWarningPending = true;
  LastTrimmedState.store(0);
  MouseCaptured = false;
  HistoryWriteFailureTold = SettingsWriteFailureTold = false;
  TimelineHeight = 105;
  StatusBarHeight = 22;
  ChildDialogTitle[0] = 0;
  RECT desktop = {0, 0, 0, 0};
  GetClientRect(GetDesktopWindow(), &desktop);
  MaxLaneWidth = desktop.right - desktop.left - FrameWidth;

  ReadSettings();

  Pa_Initialize();
  ListDevices();
}

void APP::FreeDeviceList() {
  const int32_t names = DeviceCount > 0 ? DeviceCount : 1;
  if (DeviceNames) {
    for (int32_t k = 0; k < names; ++k) delete[] DeviceNames[k];
  }
  delete[] DeviceNames;
  delete[] DeviceIndex;
  DeviceNames = nullptr;
  DeviceIndex = nullptr;
}

void APP::ListDevices() {
  FreeDeviceList();
  DeviceCount = 0;
  RateCount = 0;
  RateIndex = 0;
  const int defaultDevice = PaV18_GetDefaultOutputDeviceID();
  if (OutputDevice < 0) OutputDevice = defaultDevice;
  const int count = PaV18_CountDevices();
  for (int32_t k = 0; k < kRateTextCount; ++k) RateTexts[k][0] = 0;
  bool matched = false;
  if (count < 1) {
    DeviceNames = new char*[1];
    DeviceNames[0] = new char[kDeviceNameSize];
    snprintf(DeviceNames[0], kDeviceNameSize, "%s", kNoDeviceName);
    DeviceCount = 0;
  } else {
    DeviceNames = new char*[count];
    DeviceIndex = new int32_t[count];
    for (int k = 0; k < count; ++k) {
      const PaV18DeviceInfo* info = PaV18_GetDeviceInfo(k);
      if (!info || info->maxOutputChannels <= 0) continue;
      DeviceNames[DeviceCount] = new char[kDeviceNameSize];
      snprintf(DeviceNames[DeviceCount], kDeviceNameSize, "%s", info->name);
      DeviceIndex[DeviceCount] = k;
      DeviceCount += 1;
      if (k == OutputDevice && !matched) {
        BuildSampleRateList(info);
        matched = true;
      }
    }
    if (!matched && defaultDevice >= 0) {
      OutputDevice = defaultDevice;
      BuildSampleRateList(PaV18_GetDeviceInfo(defaultDevice));
    }
    // Devices, but none with outputs: the list still shows (and owns) the placeholder.
    if (DeviceCount == 0) {
      DeviceNames[0] = new char[kDeviceNameSize];
      snprintf(DeviceNames[0], kDeviceNameSize, "%s", kNoDeviceName);
    }
  }
  // The rate list may have moved the rate to one the device takes.
  BlockSize = BlockSizeForRate(SampleRate);
  ProjectLength = (double)SampleRate * Duration;
}

APP::~APP() {
  // Quit has closed the stream by now; one still open would call into this object after it is gone.
  CloseAudio(nullptr);
  // Quit has closed every track while the windows existed; only a run that never reached it (a
  // failed start) leaves any. By now the plug-ins' own exit-time code may have run.
  CloseAllTracks();
  for (int32_t l = 0; l < LaneCount; ++l) {
    if (Lanes[l].used) delete Lanes[l].control;
    Lanes[l].control = nullptr;
    Lanes[l].used = false;
  }
  LaneCount = 0;
  FreeDeviceList();
  if (Font) DeleteObject(Font);
  Font = nullptr;
  delete Loader;
  Loader = nullptr;
  DeleteCriticalSection(&Lock);
}

bool ProgramFileFits(std::string* program) {
  char path[4096 + 1] = "";
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  *program = path;
  return length > 0 && length <= MAX_PATH;
}

std::string APP::ProgramFilePath(const char* name, bool inProgramFolder) {
  EnterCriticalSection(&Lock);
  std::string path = std::string(inProgramFolder ? ProgramFolder : DataFolder) + name;
  LeaveCriticalSection(&Lock);
  return path;
}

// ---------------------------------------------------------------------------------------------
// Global objects, built in this order and destroyed in the reverse order
// ---------------------------------------------------------------------------------------------

void InitBackBuffer() { BackBufferCreate(); }

void InitApp() { App = new APP(); }

void InitPluginLoader() { Loader = new PluginLoader(); }

// The loader's tables go with APP, which still needs them to unload the modules.
void DestroyPluginLoader() {}

void DestroyApp() {
  StopFileWriter();  // the last history state and settings reach the disk before the program ends
  WaitForAppJobs();
  delete App;
  App = nullptr;
  BackBufferDelete();
}
