// The application object: program-wide globals, APP construction and destruction, global init order.
#include "App.h"

#include "Controls.h"

int32_t BlockSize = 1024;
int32_t SampleRate = 48000;
int32_t Tempo = 120;
int32_t ChannelCount = 2;
int32_t Duration = 600;
int32_t HistoryHold = 1024;
int32_t MaxTracks = kMaxTracks;
int32_t MaxLanes = kMaxLanes;
int32_t WindowWidth = 629;
int32_t WindowHeight = 360;
int32_t BaseHeight = 360;
int32_t MenuHeight = 66;
int32_t DefaultDuration = 600;
int32_t DefaultVolume = 777;
float MasterVolume = 0.777f;
int32_t FrameWidth = 0;
int32_t MinWindowWidth = 0;
int32_t MinWindowHeight = 0;
char ApplicationTitle[64] = "Sonorel x64";
HWND MainWindowHandle = nullptr;
HINSTANCE InstanceHandle = nullptr;
int32_t WindowState = 0, WindowX = 0, WindowY = 0, WindowW = 0, WindowH = 0;
VstTimeInfo TimeInfo;
LICE_SysBitmap* BackBuffer = nullptr;
float CurrentGain = 0;
bool ChooserOpen = false;
float LastVolumeEnvelopeValue = -1.0f;
char ChildDialogTitle[20] = "";

APP* App = nullptr;
PluginLoader* Loader = nullptr;
