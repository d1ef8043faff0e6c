// The Settings page (device, rate, tempo, defaults, history hold, start-up, association, upload) and the About page.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "APIwin.h"
#include "App.h"
#include "ErrorLog.h"
#include "FileAssociation.h"
#include "MainWindow.h"
#include "WinShell.h"

const char kAboutLinkText[] = "www.kestrova.com";
const char kAboutLinkAddress[] = "https://www.kestrova.com/";

namespace {

// Control ids of the Settings page.
enum {
  kDeviceList = 0,
  kRateList = 1,
  kTempoBox = 2,
  kHistoryHoldBox = 3,
  kDurationBox = 4,
  kVolumeBox = 5,
  kStartList = 6,
  kAssociateBox = 7,
  kAllowSendBox = 8
};

const char* const kStartRows[2] = {"Last History State", "Default Project"};

// A typed whole number: leading blanks and a sign, digits up to the first other character,
// saturated to 32 bits. False when the text does not begin with a number (a box being
// cleared to type a new value), and the value then stays as it is.
bool ReadTypedInt(const char* text, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  const long long number = strtoll(text, &end, 10);
  if (end == text) return false;
  *value = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : (int32_t)number;
  return true;
}

// Stores a typed number when it differs and posts the change (Home: int32_t, or an atomic one
// that the audio thread reads).
template <typename Home>
void ApplyTypedInt(const char* text, Home* home, const char* status, bool changes) {
  int32_t value;
  if (!ReadTypedInt(text, &value) || value == *home) return;
  *home = value;
  App->PostStatus(status, changes);
}

// Default Volume: percent with decimals, stored in per mille, rounded half away from zero.
// The unclamped value is what is compared; the stored one is kept to 0..1000.
void ApplyTypedVolume(const char* text) {
  char* end = nullptr;
  const double percent = strtod(text, &end);
  if (end == text || !isfinite(percent)) return;
  const double scaled = percent * 10.0;
  const double rounded = scaled < 0 ? -floor(-scaled + 0.5) : floor(scaled + 0.5);
  if (rounded == (double)DefaultVolume) return;
  DefaultVolume = rounded < 0 ? 0 : rounded > 1000 ? 1000 : (int32_t)rounded;
  App->PostStatus("default volume changed", false);
}

void ChooseDevice(int32_t row) {
  APP* app = App;
  app->MinBuffers = PaV18_GetMinNumBuffers(BlockSize, SampleRate);
  if (row < 0 || row >= app->DeviceCount || !app->DeviceIndex) return;  // none, or the placeholder
  // The same device again reopens it only when its last open failed (no server then).
  if (app->DeviceIndex[row] == app->OutputDevice && !app->StreamOpenFailed) return;
  app->OutputDevice = app->DeviceIndex[row];
  app->RequestRestart();
  app->PostStatus("audio device changed", false);
}

void ChooseRate(int32_t row) {
  APP* app = App;
  if (row < 0 || row >= app->RateCount) return;
  app->MinBuffers = PaV18_GetMinNumBuffers(BlockSize, SampleRate);
  app->RateIndex = row;
  int32_t rate = 0;
  if (!ReadTypedInt(app->RateTexts[row], &rate) || rate == SampleRate) return;
  // The old stream still runs and fades out; its callback reads these (all atomic) while it does.
  SampleRate = rate;
  app->PlayPosition = floor((double)((float)rate * app->PositionSeconds) + 0.5);
  app->ProjectLength = (double)Duration * rate;
  BlockSize = BlockSizeForRate(rate);
  app->RequestRestart();
  app->PostStatus("audio sample rate changed", true);
}

void SetAssociation(bool checked) {
  APP* app = App;
  if (checked) {
    if (RegisterFileAssociation(app->ProgramFolder, "Sonorel_x64.exe")) {
      app->Associate = true;
      app->PostStatus(".snrl files have been associated", false);
    } else {
      app->PostStatus("cannot associate .snrl files", false);
    }
  } else {
    if (RemoveFileAssociation()) {
      app->Associate = false;
      app->PostStatus("file association has been disabled", false);
    } else {
      app->PostStatus("cannot disable file association", false);
    }
  }
}

}  // namespace

void BuildSettingsPage(HWND dialog) {
  APP* app = App;
  app->LookForDevicesAgain();  // a server started since the program began is listed
  AddGroupBox(dialog, 5, 290, "");
  if (app->DeviceCount > 0) {
    int32_t selected = -1;
    for (int32_t row = 0; row < app->DeviceCount && app->DeviceIndex; ++row) {
      if (app->DeviceIndex[row] == app->OutputDevice) {
        selected = row;
        break;
      }
    }
    AddLabel(dialog, -1, 14, 33, 370, 20, "Choose Audio Device:");
    MainWnd.CreateComboBox(dialog, kDeviceList, 14, 53, 370, 23, app->DeviceNames, app->DeviceCount, selected, 0);
    AddLabel(dialog, -1, 14, 88, 75, 15, "Sample Rate:");
    const char* rates[kRateTextCount];
    for (int32_t row = 0; row < kRateTextCount; ++row) rates[row] = app->RateTexts[row];
    const int32_t rateCount = app->RateCount < kRateTextCount ? app->RateCount : kRateTextCount;
    MainWnd.CreateComboBox(dialog, kRateList, 118, 84, 266, 23, rates, rateCount, app->RateIndex, 0);
  } else {
    MainWnd.CreateComboBox(dialog, kDeviceList, 118, 84, 266, 23, app->DeviceNames, app->DeviceNames ? 1 : 0, 0, 0);
  }
  char number[32];
  AddLabel(dialog, -1, 14, 119, 92, 15, "Tempo:");
  snprintf(number, sizeof(number), "%d", Tempo.load());
  AddEditBox(dialog, kTempoBox, 118, 115, 45, 23, number);
  AddLabel(dialog, -1, 168, 119, 40, 15, "BPM");
  AddLabel(dialog, -1, 222, 119, 86, 15, "Default Volume:");
  snprintf(number, sizeof(number), "%.1f", DefaultVolume * 0.1);
  AddEditBox(dialog, kVolumeBox, 320, 115, 45, 23, number);
  AddLabel(dialog, -1, 370, 119, 20, 15, "%");
  AddLabel(dialog, -1, 14, 150, 92, 15, "Default Duration:");
  snprintf(number, sizeof(number), "%d", DefaultDuration);
  AddEditBox(dialog, kDurationBox, 118, 146, 45, 23, number);
  AddLabel(dialog, -1, 168, 150, 40, 15, "sec");
  AddLabel(dialog, -1, 222, 150, 86, 15, "History Hold:");
  snprintf(number, sizeof(number), "%d", HistoryHold);
  AddEditBox(dialog, kHistoryHoldBox, 320, 146, 45, 23, number);
  AddLabel(dialog, -1, 14, 183, 88, 15, "Start Width:");
  MainWnd.CreateComboBox(dialog, kStartList, 118, 177, 266, 23, kStartRows, 2, app->StartOption, 0);
  // The registration itself says whether the files are associated, whatever the file remembers.
  app->Associate = FileAssociationRegistered();
  // The sentence goes on in the label below: whole, it is wider than the box in this platform's fonts.
  AddCheckBox(dialog, kAssociateBox, 15, 211, 370, 20, "Associate the files with the .snrl extension", app->Associate);
  AddLabel(dialog, kAssociateBox, 14, 234, 370, 20, "to open them with Sonorel");
  AddCheckBox(dialog, kAllowSendBox, 15, 253, 370, 20, "Allow to send errors data to our site", app->AllowSend);
}

void OnSettingsCommand(int32_t id, const char* text, int32_t index) {
  APP* app = App;
  switch (id) {
    case kDeviceList:
      ChooseDevice(index);
      break;
    case kRateList:
      ChooseRate(index);
      break;
    case kTempoBox:
      ApplyTypedInt(text, &Tempo, "tempo changed", true);
      break;
    case kHistoryHoldBox:
      ApplyTypedInt(text, &HistoryHold, "hold history changed", true);
      break;
    case kDurationBox:
      ApplyTypedInt(text, &DefaultDuration, "default duration changed", false);
      break;
    case kVolumeBox:
      ApplyTypedVolume(text);
      break;
    case kStartList:
      app->StartOption = index;
      app->PostStatus("start option changed", false);
      break;
    case kAssociateBox:
      SetAssociation(index != 0);
      break;
    case kAllowSendBox:
      app->AllowSend = index != 0;
      app->PostStatus(index ? "allow to send errors data to our site" : "deny to send errors data to our site", false);
      break;
    default:
      break;
  }
  app->WriteSettings();
}

// The logo's card colour and its caption grey (the artwork paints the card flat in this colour).
static const COLORREF kAboutCardColor = RGB(0x28, 0x2B, 0x30);
static const COLORREF kAboutVersionColor = RGB(0xA5, 0xA5, 0xA5);
static HWND AboutVersionLabel = nullptr;
static const int kAboutVersionLeft = 47;  // the logo's emblem starts there; its card at 21

void BuildAboutPage(HWND dialog) {
  AddGroupBox(dialog, 5, 235, "");
  AddLabel(dialog, -1, 21, 33, 358, 191, "", SS_OWNERDRAW);
  char version[32];
  snprintf(version, sizeof(version), "Version %s", kProgramVersion);
  // Inside the logo's card, under its emblem: the label's box is painted in the card's colour.
  AboutVersionLabel = AddLabel(dialog, -1, kAboutVersionLeft, 115, 110, 70, version);
  AddLabel(dialog, 0, 236, 245, 150, 18, kAboutLinkText, SS_CENTER);
}

HBRUSH AboutLabelColors(HDC dc, HWND control) {
  if (!control || control != AboutVersionLabel) return nullptr;
  static HBRUSH card = CreateSolidBrush(kAboutCardColor);
  SetTextColor(dc, kAboutVersionColor);
  SetBkColor(dc, kAboutCardColor);
  return card;
}

void OpenMakerWebSite() { ShellExecuteA(MainWindowHandle, "open", kAboutLinkAddress, nullptr, nullptr, SW_SHOWNORMAL); }
