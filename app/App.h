// The application object APP: the one record of the host's state, and the program-wide globals beside it.
//
// Naming in app/: the names the design gives (APP and its PascalCase members, the globals, the
// control classes BaseCtl, EnvCtl, BarCtl, the PluginLoader calls, MODULE_SUFFIX) keep their given
// shape. The names left to us follow one rule: types, functions and methods in PascalCase;
// constants and enumerators k + PascalCase; macros in capitals; fields of our own records,
// parameters and locals in camelCase. A parameter never takes the name of a member it would hide:
// it names what it brings (`requestedFormat`, `area`). Entry points that the audio thread reaches
// say so in a comment line beginning "Audio thread:".
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>

#include "EnvelopePoint.h"
#include "PortAudioV18.h"
#include "Vst2.h"
#include "WinGui.h"

class Control;
class BaseCtl;
class EnvCtl;
class BarCtl;
class LICE_SysBitmap;  // back-buffer bitmap of the raster kit (platform/lice)

// ---------------------------------------------------------------------------------------------
// Limits and fixed names
// ---------------------------------------------------------------------------------------------

enum {
  kMaxTracks = 99,         // track slots
  kMaxLanes = 111,         // lanes 0..2 built in, the rest parameter envelopes
  kPathSize = MAX_PATH + 1,  // every path buffer: 260 characters and the end zero
  kDeviceNameSize = 256,   // 255 characters and the end zero
  kRateTextCount = 16,
  kRateTextSize = 8,       // up to 6 digits
  kTrackNameCount = 19,
  kTrackNameSize = 64,
  kMaxModuleChannels = 64,  // a module with more inputs or outputs is refused
  // A module declaring more parameters or programs is refused: lists, project files and history
  // states hold one row per parameter or program, and real plug-ins have a few thousand at most.
  kMaxModuleParams = 65536,
  kMaxModulePrograms = 65536
};

// Track module files: "<Tracks folder>/<name>" + this suffix.
#define MODULE_SUFFIX "_x64.so"
const int kModuleSuffixLength = 7;

// The Insert Track menu rows (module names in the Tracks folder).
extern const char* const kTrackNameTable[kTrackNameCount];

// Command ids of APP::ClickMenu: the menu item ids, which the shortcuts and the transport buttons
// use too. Ids from 18 on are the rows of the Insert Track and Open Template lists.
enum MenuCommand : int32_t {
  kCommandQuit = 0,  // also the main window's close box
  kCommandNewProject = 1,
  kCommandOpenProject = 2,
  kCommandSaveProject = 3,
  kCommandSaveAs = 4,
  kCommandExport = 5,
  kCommandUndo = 6,
  kCommandRedo = 7,
  kCommandFirstState = 8,
  kCommandLastState = 9,
  kCommandPlay = 10,  // Pause while playing
  kCommandPause = 11,
  kCommandStop = 12,
  kCommandLoop = 13,
  kCommandSettings = 14,
  kCommandDocumentation = 16,
  kCommandAbout = 17
};

// Values of APP::ExportFormat, in the order of the Export page's format list.
enum ExportFormatCode : int32_t { kExportWav = 0, kExportOgg = 1, kExportMp3 = 2 };

// The format an ExportFormat value exports: any value but WAV and Ogg Vorbis counts as MP3.
inline ExportFormatCode EffectiveExportFormat(int32_t exportFormat) {
  return exportFormat == kExportWav || exportFormat == kExportOgg ? static_cast<ExportFormatCode>(exportFormat)
                                                                   : kExportMp3;
}

// ---------------------------------------------------------------------------------------------
// Program-wide globals. Those that the audio thread (the callback, the chain, the host callback)
// shares with another thread are atomic; the plain ones it reads (ChannelCount, MaxTracks) are set
// before any stream opens and not changed while one runs.
// ---------------------------------------------------------------------------------------------

// What a first start has before the settings file is read; SetSettingsToDefaults puts them back.
constexpr int32_t kDefaultSampleRate = 48000;
constexpr int32_t kDefaultTempo = 120;
constexpr int32_t kDefaultDuration = 600;  // seconds, of the project and of a new project
constexpr int32_t kDefaultHistoryHold = 1024;
constexpr int32_t kDefaultVolume = 777;  // thousandths, of the master volume and of a new project
// Sets the rate, tempo, duration, history depth, new-project duration and volume and the master
// volume to those values (the settings file and the pages change them).
void SetSettingsToDefaults();

// The Settings page and a project load set the rate and block size while the old stream's callback
// and plug-ins asking the host callback (on the audio and export threads too) read them.
extern std::atomic<int32_t> BlockSize;
extern std::atomic<int32_t> SampleRate;
extern std::atomic<int32_t> Tempo;  // the Settings page sets it while the audio thread reports it
extern int32_t ChannelCount;
extern int32_t Duration;
extern int32_t HistoryHold;
extern int32_t MaxTracks;
extern int32_t MaxLanes;
extern int32_t WindowWidth;
extern int32_t WindowHeight;
extern int32_t BaseHeight;
extern int32_t MenuHeight;
extern int32_t DefaultDuration;
extern int32_t DefaultVolume;
extern float MasterVolume;
extern int32_t FrameWidth;
extern int32_t MinWindowWidth;
extern int32_t MinWindowHeight;
extern char ApplicationTitle[64];
extern HWND MainWindowHandle;
extern HINSTANCE InstanceHandle;
extern int32_t WindowState, WindowX, WindowY, WindowW, WindowH;
extern VstTimeInfo TimeInfo;
extern LICE_SysBitmap* BackBuffer;
extern std::atomic<float> CurrentGain;  // written by the audio callback
extern bool ChooserOpen;
extern float LastVolumeEnvelopeValue;
extern char ChildDialogTitle[20];

// Block size that follows a sample rate: 512, 1024, 2048 or 3072.
int32_t BlockSizeForRate(int32_t rate);

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A slot's instance pointer: atomic, and used as the plain pointer it stands for.
struct EffectPointer : std::atomic<AEffect*> {
  using std::atomic<AEffect*>::operator=;
  AEffect* operator->() const { return load(); }
};

// The audio callback reads used, muted, solo, effect and resumed without a lock (and writes muted
// and solo), so they are atomic. canDouble and the slot's announced block are plain: they are
// written before effect is stored (release) or, for a resume, before resumed is set (release,
// inside a ChainHold), and read by the callback only after it loaded both (acquire).
struct TrackSlot {
  std::atomic<bool> used;
  std::atomic<bool> muted;
  std::atomic<bool> solo;
  bool canDouble;      // effFlagsCanDoubleReplacing
  int32_t chainPos;    // position in ChainOrder; -1 when removed
  int32_t program;
  char name[kPathSize];  // bare module name (Tracks folder) or the full path
  EffectPointer effect;
  // Between effMainsChanged 1 and 0: only a resumed instance is processed (set by the GUI thread
  // while the chain is held or before the instance joins the chain, read by the chain).
  std::atomic<bool> resumed;
  Control* tile;
};

// The envelope values of one export run. The render keeps them for itself, so it shares no field
// with the window timer's tick, which goes on running on the GUI thread during the export.
struct ExportAutomation {
  float positionSeconds = 0;
  float volumeEnvelopeValue = 0;
  float targetGain = 0;
  float lastVolumeEnvelopeValue = -1.0f;  // -1: the first block computes the gain
  float lastValue[kMaxLanes];             // per lane, the value last sent; -1 = none

  explicit ExportAutomation(float startGain) : targetGain(startGain) {
    for (float& value : lastValue) value = -1.0f;
  }
};

struct Lane {
  bool used;
  Control* control;  // lane 0 BaseCtl, lane 1 BarCtl, lanes 2.. EnvCtl
  int32_t track;     // -1 for lanes 0..2
  int32_t param;     // -1 for lanes 0..2
  float lastValue;   // -1 = none
};

struct AutomationWatchEntry {
  char name[32];
  int32_t param;
  float trigger;
};

// An automation report as the host callback remembers it, to post a repeat only once: the
// parameter in the low half of one word, the value's bits in the high half.
inline uint64_t AutomationReportWord(int32_t param, float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof(bits));
  return (uint64_t)(uint32_t)param | ((uint64_t)bits << 32);
}

// Loads track modules and creates their instances; one global object.
class PluginLoader {
 public:
  PluginLoader();
  ~PluginLoader();

  VstPluginMainProc FindMainEntry();
  bool LoadTrackModule(const char* nameOrPath, bool byPath);
  AEffect* CreateTrackInstance(int32_t slot, const char* nameOrPath);
  void StartInstance(int32_t slot, const char* nameOrPath, AEffect* effect);  // may throw the module's exceptions

  HMODULE loading;
  std::string loadingFile;  // the file `loading` came from, for the messages that name it
  HMODULE* modules;  // MaxTracks entries
  AutomationWatchEntry watch[3];  // filled once by the constructor
  // The last report posted. Plug-ins report on the GUI, audio and export threads at once, so the
  // pair is read and written as one word: a report never meets half of another.
  std::atomic<uint64_t> lastReport;
};

extern PluginLoader* Loader;

// The work handed to one worker thread; owned and freed by that thread.
// What a job needs of the GUI thread's state is taken when the job is made, on that thread.
struct WorkerJob {
  int32_t kind;      // kJobRender, kJobUpload, kJobWarning, kJobTrimHistory
  std::string text;  // warning text (kind 2)
  HWND owner = nullptr;    // owner of the warning box (kind 2)
  int32_t trimBound = 1;   // states below it may be trimmed (kind 3)
};
enum { kJobRender = 0, kJobUpload = 1, kJobWarning = 2, kJobTrimHistory = 3 };

DWORD WorkerThreadMain(LPVOID job);
// Makes the thread for a job (taking ownership of it); false when the thread could not start.
bool StartWorkerJob(WorkerJob* job);
// Waits until no job that uses APP runs any more (warning boxes do not); before APP goes.
void WaitForAppJobs();
// Warning jobs started whose box has not been answered yet; tests wait for their boxes by it.
int32_t WarningJobsOpen();

// The ordered writer of history states and the settings file (Workers.cpp). Writes run on a
// thread of its own in the order queued; each one is synced, renamed into place and its folder
// synced (WriteFileDurably). GUI thread: queue, take results, wait, stop.
enum FileWriteKind : int32_t { kWriteHistoryState = 0, kWriteSettings = 1 };
struct FileWriteResult {
  int32_t kind;
  int32_t number;          // the state written, or the state count the settings name
  std::string path;
  bool ok;
  const char* failedCall;  // the call that failed ("open", "fsync", "rename", ...) when !ok
  int error;               // its errno
};
// number: the history state for kWriteHistoryState, HistoryCount for kWriteSettings.
void QueueFileWrite(int32_t kind, const std::string& path, std::string bytes, int32_t number);
// The next finished write, oldest first; false when none is waiting. A settings write held back
// behind a failed history state gives no result.
bool TakeFileWriteResult(FileWriteResult* result);
// Returns once every write queued so far has ended.
void WaitForFileWrites();
// Writes what is queued and ends the writer's thread (before the program ends).
void StopFileWriter();

// What a plug-in reports while the host itself sets its parameters (envelopes, export, project
// load) is not a user edit; the host marks those calls on its thread with this scope.
struct HostSetsParameters {
  HostSetsParameters();
  ~HostSetsParameters();
};
// True on the thread that is inside the host callback posting a plug-in's change report: the
// status lane then queues the post for its next tick, so no file work runs inside the plug-in's
// call (which may hold the lock the audio thread needs).
bool PostingFromHostCallback();

// The VST 2 host callback handed to every instance.
// Audio thread: plug-ins call it from their processing too (and from the GUI and export threads).
VstIntPtr VSTCALLBACK HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt);

// Audio thread: the stream callback (v18 shape); returns 0 to continue, 1 when the stream should end.
int AudioCallback(void* input, void* output, unsigned long frames, PaV18Timestamp outTime, void* userData);

// Capability texts answered 1 by audioMasterCanDo.
extern const char* const kHostCanDo[4];
extern const char kVendorString[];   // "Kestrova"
extern const char kProductString[];  // "Sonorel"

// Source names and line numbers of the audio error log lines.
#define AUDIO_LOG_FILE "app/Footer"
const int kAudioLogLineOpen = 178;
const int kAudioLogLineStart = 184;

// ---------------------------------------------------------------------------------------------
// The application object
// ---------------------------------------------------------------------------------------------

class APP {
 public:
  APP();
  ~APP();

  // Members the audio callback reads or writes without a lock are atomic: each has one value
  // that both threads see whole and in order (a GUI store is never half seen or reordered).
  PaV18Stream* Stream;
  HFONT Font;
  float PositionSeconds;
  std::atomic<float> PeakLeft, PeakRight;
  float VolumeEnvelopeValue;
  std::atomic<float> TargetGain;
  int32_t DeviceCount;
  int32_t RateCount;
  std::atomic<int32_t> MaxChannels;
  int32_t RateIndex;
  int32_t OutputDevice;
  int32_t StartOption;
  int32_t ExportFormat;
  int32_t WavBits;
  std::atomic<int32_t> StopCountdown;
  std::atomic<int32_t> MinBuffers;
  std::atomic<int32_t> SlotCount;
  int32_t LaneCount;
  std::atomic<int32_t> FadeInCounter;
  std::atomic<int32_t> FadeInLength;
  std::atomic<int32_t> WatchCount;
  int32_t MaxLaneWidth;
  std::atomic<int32_t> ChainOrder[kMaxTracks];
  int32_t* DeviceIndex;  // DeviceCount entries
  int32_t TileWidth, TileHeight;
  int32_t NextTileX, NextTileY, TileAreaRight, TileAreaBottom;
  int32_t HotItem;
  int32_t DraggedTile;
  int32_t OpenItem;
  int32_t OggKbps;
  int32_t Mp3Kbps;
  int32_t HistoryPosition, HistoryCount;
  int32_t FadeWaitMs;
  // The callback moves the position with a compare-and-swap from the value it has just read, so
  // a GUI store made meanwhile (Stop's 0, a load, a rate change) is never lost.
  std::atomic<double> PlayPosition;
  std::atomic<double> ProjectLength;
  TrackSlot Slots[kMaxTracks];
  Lane Lanes[kMaxLanes];
  std::atomic<bool> AudioRestart;
  std::atomic<int32_t> PendingMute;
  std::atomic<int32_t> PendingSolo;
  std::atomic<double> PendingSeek;
  // A fade-out that holds the output silent afterwards (Play, the export's start, a close, a load,
  // Quit): -1 none.
  std::atomic<int32_t> PendingHold;
  // Set by the callback after the fade-out of a seek or a hold request: the output stays silent,
  // with the chain running, until the GUI has restarted the instances and FadeInAfterHold starts
  // the fade-in, so the blocks in between neither fade in nor get cut by the GUI's ChainHold.
  std::atomic<bool> FadeOutHeld;
  char** DeviceNames;  // max(DeviceCount, 1) entries of kDeviceNameSize
  char TrackNames[kTrackNameCount][kTrackNameSize];
  char RateTexts[kRateTextCount][kRateTextSize];
  char ProgramFolder[kPathSize];
  char DataFolder[kPathSize];
  char ProjectPath[kPathSize], ProjectName[kPathSize], OpenedFile[kPathSize];
  char OpenedDir[kPathSize];
  char ExportPath[kPathSize];
  char ExportDir[kPathSize];
  char CommandLineFile[kPathSize];
  bool BuiltInLanesCreated;
  std::atomic<bool> Playing;
  bool StreamOpen;
  std::atomic<bool> Loading;
  bool Exporting;  // the export worker clears it: reads while it may run go through ExportRunning
  bool ExportRunning() const { return __atomic_load_n(&Exporting, __ATOMIC_ACQUIRE); }
  std::atomic<bool> AnySolo;
  std::atomic<bool> Looping;
  std::atomic<bool> WatchTriggered;
  bool RepaintPending;
  bool Associate;
  bool Modified;
  // The project shown was opened from a history state (at start-up or as a file): until it is
  // saved, its work exists only as history states, which New and Open would renumber over.
  bool HistoryStateShown;
  bool AllowSend;
  bool UploadDone;
  bool BuildingPage;
  bool More;
  bool InputsWarningPending;
  CRITICAL_SECTION Lock;
  std::atomic<int32_t> LastTrimmedState;
  bool MouseCaptured;
  bool HistoryWriteFailureTold, SettingsWriteFailureTold;
  int32_t TimelineHeight, StatusBarHeight;

  // --- Audio thread hand-over (Footer.cpp) ---
  // The callback is inside the chain while ChainBusy is set; ChainPasses counts finished passes.
  std::atomic<bool> ChainBusy;
  std::atomic<uint32_t> ChainPasses;
  // Number of ChainHold scopes open: while above 0 the callback stays out of the chain and plays
  // silence, and the export worker waits before its next block.
  std::atomic<int32_t> ChainHolds;
  // Set by the audio thread when the transport stopped at the end or after a restart; the GUI
  // thread shows it (ApplyAudioNotices) so the callback never touches a window.
  std::atomic<bool> TransportEndedNotice;
  // Set by the audio thread when it ended the stream itself (the restart's countdown), or by the
  // GUI when the stream never started: inactive for any other reason, the server shut it down.
  std::atomic<bool> StreamFinished;
  // The stream's server shut down (PaV18_ServerShutDown), with or without a stream: PortAudio's
  // client of it is dead, so nothing opens on it any more; told once in the status bar
  // (StreamLossTold).
  std::atomic<bool> ServerGone;
  bool StreamLossTold;
  // The server is gone, or a call on the stream thread has not come back yet (a frozen server, a
  // stream given up): ending PortAudio would wait on it or assert, so it is not ended or started
  // anew. Cleared by the GUI timer once every call has come back from a server that lives.
  std::atomic<bool> PortAudioUnsafe;
  // The last open failed: choosing the same device on the Settings page opens it again.
  bool StreamOpenFailed;
  // The callback count the GUI timer saw last, and when it saw it move (WatchStream).
  std::atomic<uint32_t> SeenPasses;
  std::atomic<DWORD> SeenPassesAt;
  // Block size last announced to each slot's instance (effSetBlockSize); the chain never hands
  // an instance more frames in one call. Handed to the callback as TrackSlot says.
  int32_t AnnouncedBlock[kMaxTracks];

  // --- Application object (App.cpp) ---
  std::string ProgramFilePath(const char* name, bool inProgramFolder);

  // --- Track modules (Tracks.cpp) ---
  int32_t AddTrackSlot();
  void RemoveTrack(int32_t slot);
  // Takes the slot's instance out of the chain and returns once the audio callback cannot be
  // inside it any more; the instance stays in the slot record's hands of the caller.
  AEffect* TakeOutOfChain(int32_t slot);
  // Closes one track's instance safely: out of the chain, then effEditClose (when its editor was
  // ever opened, shown or hidden, or editorShown says so), effStopProcess, suspend, effClose. The
  // module stays loaded until RemoveTrack.
  void CloseTrackInstance(int32_t slot, bool editorShown);
  // Closes every track while the windows still exist: each instance as above, then its editor
  // window, then its module; the slots are left free. Every path that ends the project's tracks
  // (New, Open, templates, history steps, Quit) comes through here.
  void CloseAllTracks();
  // The processing state of the instances (VST 2 resume and suspend). Resume sends the sample
  // rate and the block size, then effMainsChanged 1; suspend sends effMainsChanged 0. The callers
  // hold the chain, or the instance is not in it yet.
  void ResumeTrack(int32_t slot);
  void SuspendTrack(int32_t slot);
  // Every instance (or every resumed one) suspended and resumed afresh with the current rate and
  // block size (Play, an export, the stream's opening; a seek); and every instance suspended (a
  // stream restart for a device or rate change, whose countdown keeps out of the chain). Both
  // hold the chain. Pause and Stop suspend nothing: the chain is heard while stopped.
  void RestartTracks(bool resumedOnly = false);
  void SuspendTracks();
  // Waits until any audio block that was running at the call has left the chain.
  void WaitForChainExit();
  // Largest input or output count of the used instances, at least 2.
  void RecountMaxChannels();

  // --- Audio output (Footer.cpp) ---
  void OpenAudio();
  // Every stop and close of the stream goes through here (Quit, the export's start, a page's
  // close, a load at another rate, a device change, the program's end); with a log place the
  // PortAudio results are logged there. Opens and closes run on PortAudio's stream thread and are
  // waited for a bounded time: one that comes late is taken up by the GUI timer (WatchStream). A
  // stream whose server is gone is left open, one that has stalled is given up at once and closed
  // once its server goes on, since stopping it would wait for a block that may never come.
  struct AudioLogPlace {
    const char* file;
    int abortLine, closeLine;
    const char* function;
  };
  void CloseAudio(const AudioLogPlace* log);
  // Quit: Pa_Terminate, unless a stream was left open (it would wait on it, then assert).
  void EndPortAudio(const char* file, int line, const char* function);
  // The Settings page after an open found no device: PortAudio is started anew, so a server
  // started after the program is found (only while it is safe to end, see PortAudioUnsafe).
  void LookForDevicesAgain();
  // GUI timer: notes whether blocks still come, takes up an open that came late, and tells once
  // that the server was lost.
  void WatchStream();
  // True when the stream is active but no block came for a couple of seconds (a frozen server).
  bool StreamStalled();
  void BuildSampleRateList(const PaV18DeviceInfo* device);
  // The device and rate lists from PortAudio's devices (APP's construction, LookForDevicesAgain),
  // and the block size and project length at the rate chosen from them.
  void ListDevices();
  void FreeDeviceList();
  // GUI side of the request protocol: stores the request (applied at once without a running
  // stream) and waits FadeWaitMs for the callback.
  void RequestMute(int32_t slot, bool mute);
  void RequestSolo(int32_t slot, bool solo);
  void RequestSeek(double position);
  // Play, the export's start, a track's close, a load (LoadSilence), Quit: the output fades out
  // over one block and stays silent until FadeInAfterHold (at once without a running stream).
  void FadeOutAndHold();
  // Inside the caller's ChainHold: the output fades in from silence once the hold ends.
  void FadeInAfterHold();
  // A device or rate change: sets AudioRestart and returns once the callback has reset the
  // plug-ins (or no stream runs).
  void RequestRestart();
  // Stop: the transport stops and the position goes to 0, never overtaken by a running block.
  void RewindTransport();
  // Runs on the GUI thread (every tick of the main window's timer): shows what the audio thread
  // announced (the transport stopped at the end or after a restart).
  void ApplyAudioNotices();
  // True when the output stream runs its callback.
  bool StreamRunning();

  // --- Worker jobs (Workers.cpp) ---
  void ShowWarning(const char* text);
  void ShowWarningF(const char* format, const char* argument);
  void StartHistoryTrimming();
  void TrimHistory();  // trims below HistoryTrimBound() now
  void TrimHistoryBelow(int32_t bound);  // the body of job 3

  // --- Export (Export.cpp) ---
  void Render();

  // --- Envelopes, project files, history, status bar ---
  // Envelope.cpp: the automation tick (41 ms timer, project load/close) and the envelope lanes.
  // fromExport evaluates once at PlayPosition as an export's first block would, into values of
  // its own; the render itself ticks with ApplyExportAutomation once per block.
  void ApplyAutomation(bool fromExport = false, ExportAutomation* exportState = nullptr);
  void ApplyExportAutomation(ExportAutomation& state, double position);
  void AddEnvelopeLane(int32_t track, int32_t param);
  // ProjectFile.cpp: save (user file, or the next history state) and the text both ways.
  void SaveProject(bool saveAs, bool historyState);
  // The project as text with "\n" line ends (written as CR LF); historyNumber 0 writes no history line.
  std::string ComposeProject(int32_t historyNumber);
  // Reads project text into APP (the body of LoadProject; the caller holds Loading).
  struct ProjectReadResult {
    bool historyTaken;      // a history line set HistoryPosition (only with allowHistory)
    int32_t missingTracks;  // tracks dropped because their module or instance failed
  };
  ProjectReadResult ReadProjectText(const char* text, size_t length, bool allowHistory);
  // Project.cpp: closing, opening, start-up and dropped files.
  bool CloseProject(bool redraw, bool keepHistory);
  bool LoadProject(const char* path, bool historyLoad, bool closeFirst);
  // Open LoadSilence scopes, and whether the output was faded out for them (GUI thread only).
  int32_t LoadSilenceDepth = 0;
  bool LoadSilenced = false;
  void OpenAtStartup();
  void OpenStartupFile();  // the part of OpenAtStartup that opens the start-up file
  // The module-loading mark, a file beside the settings: while a project, template, history state,
  // the command line, the Insert Track menu or a drop loads modules it names the module being
  // loaded, so a start after a crash in a module knows which one and opens nothing.
  void BeginModuleLoadMark();
  void MarkModuleLoading(const char* file);  // before the module file is loaded; only inside Begin/End
  void EndModuleLoadMark();
  bool TakeModuleLoadMark(std::string* module);  // the mark a crash left, removed once read
  void OpenNothingAfterCrash(const std::string& module);
  int32_t ModuleLoadMarkDepth = 0;
  bool ModuleLoadMarkWritten = false;
  void OpenDroppedFile(const char* path);
  void OpenProjectFile(const char* path);   // the Open command after its dialog
  void OpenTemplateFile(const char* path);  // the Open Template command after its choice
  // History.cpp: numbered states, the history commands (kCommandUndo to kCommandLastState), titles.
  std::string HistoryStatePath(int32_t number);
  // Start-up, before any state is queued: removes the temporary "*.part" files that a write
  // ended by a crash or a kill left in the History folder; nothing else there, nothing elsewhere.
  void RemoveLeftoverHistoryParts();
  // Queues the next state (and the settings naming it) for the file writer; true once queued.
  bool WriteNextHistoryState();
  // Queues state `number` as the project stands now (a new state, or the newest one again).
  void RewriteHistoryState(int32_t number);
  // GUI thread (each status tick, before a history step): takes the writer's results. A failed
  // state rolls the history back to the state before it, and each kind of failure is told once
  // until a write of that kind succeeds again.
  void ApplyFileWriteResults();
  bool HistoryStep(int32_t command);
  // States numbered below this may be trimmed: the newest HistoryHold states below the one on
  // screen, that state and the redo states above it are kept; with HistoryHold 0 only they remain.
  int32_t HistoryTrimBound();
  // StatusBar.cpp: lane 1's PostAction when it exists (any thread).
  void PostStatus(const char* text, bool changes);

  // --- Main window, commands, layout, mouse ---
  void LayoutLanes(bool repaint = true);
  void RemoveLane(int32_t lane);
  // Places the tiles from chain position start on. A start above 0 comes from a removed track
  // (its position + 1) and closes the gap it left; -1 places every tile as the chain holds them.
  void LayoutTiles(int32_t start);
  void RelayoutTiles();
  // Repaints a rectangle at once; null or a right edge of 0 stands for the area above lane 0.
  // An item of 0 or more becomes the hot item, unless a press is held: its release belongs to the
  // control that was pressed. Any thread.
  void RedrawRect(const RECT* rect, int32_t item = -1);
  // The body of WM_PAINT: the first paint creates lanes 0..2, opens the start-up file and the
  // stream; every paint draws the overlapping tiles and lanes into BackBuffer (MainWindow.cpp).
  void PaintMainWindow(const struct Rect& paint);
  void BuildMainMenu();
  void DispatchMouse(int32_t x, int32_t y, int32_t event);
  void ClickMenu(int32_t command);  // a MenuCommand or a list row id
  void UpdateTitle(bool saved);  // implemented in History.cpp
  void UpdateHistoryMenu();

  // --- Lane layout and mouse dispatch (Layout.cpp) ---
  // Repaints r at once; a right edge of 0 first makes r the area above lane 0 (both quadruples).
  void RedrawLanes(struct Rect& r);
  // Repaints the tile area at once (the area above lane 0 when there is none).
  void RedrawTiles();

  // --- Drawing ---

  // --- Child dialogs (APIwin.cpp, ExportPage.cpp, SettingsPage.cpp) ---
  // Fills a child dialog with the controls of its page (5 Export, 14 Settings, 17 About).
  void BuildDialogPage(HWND dialog, int32_t page);
  // One control command: text empty for lists; index the row of a list (-1 none), the checked
  // state of a button, 0 for an edit box.
  void OnDialogCommand(int32_t page, int32_t id, const char* text, int32_t index);
  // --- end child dialogs ---

  // --- Settings and error log ---
  void ReadSettings();
  void WriteSettings();
  void UploadErrorLog();  // worker job 1
  void LogAudioError(int code, const char* file, int line, const char* function);
};

extern APP* App;

// GUI thread: the module-loading mark held from a module's load until the scope ends (its instance
// made and its editor open); scopes nest.
struct ModuleLoadMarkScope {
  explicit ModuleLoadMarkScope(APP* owner) : app(owner) { app->BeginModuleLoadMark(); }
  ~ModuleLoadMarkScope() { app->EndModuleLoadMark(); }
  ModuleLoadMarkScope(const ModuleLoadMarkScope&) = delete;
  ModuleLoadMarkScope& operator=(const ModuleLoadMarkScope&) = delete;
  APP* app;
};

// GUI thread: a close or load of the project or a history state (New, Open, a template, a drop,
// Undo, Redo, First, Last), which the callback does not run the chain through (Loading). Begin
// fades the output out over one block and holds it silent, the first time among nested scopes
// (a load's own close), and then sets Loading; the outermost scope's end fades in, once the new
// chain is in place. A load that ends before Begin (a cancelled save question, a file that cannot
// be read) leaves the sound untouched.
struct LoadSilence {
  explicit LoadSilence(APP* owner);
  ~LoadSilence();
  void Begin();
  LoadSilence(const LoadSilence&) = delete;
  LoadSilence& operator=(const LoadSilence&) = delete;
  APP* app;
};

// History.cpp: copies a project or template file into a history state (CR LF lines, the history
// line replaced by "history=1"); false when either file does not open.
bool CopyProjectToHistory(const char* source, const char* target);
// ProjectFile.cpp: the line of project text that starts at *start (its line end left out), and
// *start moved past it; a line ends at LF, CR LF or a lone CR.
std::string NextProjectLine(const char* text, size_t length, size_t* start);
// ProjectFile.cpp: writes text (CR LF line ends) through a synced temporary file in the same
// folder and a rename (WriteFileDurably), so a failed write leaves the old file whole. False on
// any failure, with *failedCall (when given) naming the call that failed.
bool WriteTextFileReplacing(const char* path, const std::string& text, const char** failedCall = nullptr);
// The window title last set by APP::UpdateTitle.
extern char WindowTitle[256];
// Opens a slot's plug-in editor window (editor windows; stubbed until they exist).
void ShowPluginEditorWindow(int32_t slot);

// Back buffer life: an empty 32-bit system bitmap, and its deletion.
void BackBufferCreate();
void BackBufferDelete();

// The program file's own path; false when it does not fit a path buffer (260 characters), so
// its folder could not be kept whole.
bool ProgramFileFits(std::string* program);

// GUI thread (and the export worker for its own restart): keeps the audio callback (it plays
// silence) and the export render (it waits) out of the chain for the scope's life, so no call
// that changes an instance's processing state meets a process call in the same instance.
// Returns from its constructor once no block is inside the chain. Scopes nest.
struct ChainHold {
  explicit ChainHold(APP* owner);
  ~ChainHold();
  ChainHold(const ChainHold&) = delete;
  ChainHold& operator=(const ChainHold&) = delete;
  APP* app;
};

// Global construction and destruction in the fixed order; tests call these directly.
void InitBackBuffer();
void InitApp();
void InitPluginLoader();
void DestroyPluginLoader();
void DestroyApp();
