// The project file: key=value lines written by SaveProject and read back into APP.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "App.h"
#include "Controls.h"
#include "Helpers.h"

namespace {

// Text states asked from one module; the request carries no count, so the loop is bounded here.
const int32_t kMaxTextStates = 1024;
// Both directions work with this size. The last byte is kept for the terminator, so at most 259
// characters of a text state are saved or restored.
const int32_t kTextStateSize = 260;
// Upper bounds of the project numbers: beyond them the timeline and the sample counts make no sense.
const int32_t kMaxSampleRate = 768000;
const int32_t kMaxTempo = 999;
// At the highest rate this makes 360000 * 768000 = 276,480,000,000 samples, more than 32 bits
// hold, which is why ProjectLength is computed as a double.
const int32_t kMaxDuration = 360000;  // 100 hours

bool HasLineBreak(const std::string& value) { return value.find_first_of("\r\n") != std::string::npos; }

// One key=value entry; a value with a line break would split into lines of its own: never written.
void AddEntry(std::string& text, const char* key, const std::string& value) {
  // The entry is dropped without a message; on reading, the missing key simply leaves the current
  // setting alone.
  if (HasLineBreak(value)) return;
  text += "\n";
  text += key;
  text += "=";
  text += value;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The limits are tested before the cast,
// because converting a double outside the int32_t range is undefined.
int32_t RoundToInt(double value) {
  const double rounded = value >= 0.0 ? floor(value + 0.5) : ceil(value - 0.5);
  if (rounded > 2147483647.0) return 2147483647;
  if (rounded < -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(rounded);
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// "%f" reading that refuses what is no number or not finite.
bool ParseFinite(const std::string& value, double* out) {
  const char* start = value.c_str();
  char* end = nullptr;
  const double parsed = strtod(start, &end);
  // end == start means strtod found no number at all. Text after a number is tolerated, so
  // "0.5abc" reads as 0.5. On failure *out keeps its old value.
  if (end == start || !isfinite(parsed)) return false;
  *out = parsed;
  return true;
}

// The index after "pmf"/"pms": digits only, below limit.
bool ParseIndex(const std::string& key, int32_t limit, int32_t* out) {
  // The prefix must be followed by one to nine digits, so the index stays below 1,000,000,000 and
  // the sum cannot overflow.
  if (key.size() <= 3 || key.size() > 12) return false;
  int64_t index = 0;
  for (size_t i = 3; i < key.size(); ++i) {
    // A minus sign is refused here too, so the index is never negative and only the upper limit
    // needs a test.
    if (key[i] < '0' || key[i] > '9') return false;
    index = index * 10 + (key[i] - '0');
  }
  if (index >= limit) return false;
  *out = static_cast<int32_t>(index);
  return true;
}

// A module name read from a file is one file-name component of the Tracks folder.
bool IsBareModuleName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A slash would lead out of the folder, and an embedded zero would cut the name short once it is
  // passed on as a C string.
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsOneOf(int32_t value, const int32_t* allowed, int count) {
  for (int i = 0; i < count; ++i) {
    if (allowed[i] == value) return true;
  }
  return false;
}

// The tool is kept in the control of lane 0; without that control the move tool is reported, the
// same fallback the reader uses for a number out of range.
int32_t EnvelopeTool() {
  if (App->LaneCount < 1 || !App->Lanes[0].used || !App->Lanes[0].control) return kEnvToolMove;
  return static_cast<BaseCtl*>(App->Lanes[0].control)->envTool;
}

}  // namespace

// Returns the text from *start up to the next break and moves *start behind that break. For
// "a\r\nb" and *start 0 it returns "a" and sets *start to 3. While *start is below length each
// call moves it forward, which is what ends the loop in ReadProjectText.
std::string NextProjectLine(const char* text, size_t length, size_t* start) {
  size_t end = *start;
  while (end < length && text[end] != '\n' && text[end] != '\r') ++end;
  std::string line(text + *start, end - *start);
  // "\r\n" counts as one break, a lone "\r" or "\n" as one each, so files with any of these
  // endings read the same.
  if (end < length) end += (text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') ? 2 : 1;
  *start = end;
  return line;
}

bool WriteTextFileReplacing(const char* path, const std::string& text, const char** failedCall) {
  // Set before the first return, so a caller that reports the failure has a step to name.
  // failedCall itself may be null.
  if (failedCall) *failedCall = "path check";
  if (!path || !path[0] || strlen(path) > MAX_PATH) return false;
  return WriteFileDurably(path, CrLfBytes(text), failedCall);
}

// The order of entries is part of the format. Project keys come before the first track_id because
// the reader stops taking them there, and tracks come before envelopes because an envelope is
// accepted only if its track is already loaded.
std::string APP::ComposeProject(int32_t historyNumber) {
  std::string text = "snrl=1";
  if (historyNumber != 0) AddEntry(text, "history", FormatInt(historyNumber));
  AddEntry(text, "srate", FormatInt(SampleRate));
  AddEntry(text, "tempo", FormatInt(Tempo));
  AddEntry(text, "duration", FormatInt(Duration));
  // Stored in thousandths. Rounding matters: 0.7 held as a float gives about 699.99999, which must
  // be written as 700 and not cut to 699.
  AddEntry(text, "volume", FormatInt(RoundToInt(MasterVolume * 1000.0)));
  AddEntry(text, "samplepos", FormatDouble(PlayPosition));
  AddEntry(text, "loop", BoolToText(Looping));
  AddEntry(text, "export_format", FormatInt(ExportFormat));
  AddEntry(text, "export_path", ExportPath);
  // Only the setting of the chosen format is written; the other two keep their current values when
  // the file is read.
  if (ExportFormat == kExportWav) AddEntry(text, "export_wav_bits", FormatInt(WavBits));
  if (ExportFormat == kExportOgg) AddEntry(text, "export_ogg_bps", FormatInt(OggKbps));
  if (ExportFormat == kExportMp3) AddEntry(text, "export_mp3_bps", FormatInt(Mp3Kbps));
  AddEntry(text, "env_tool", FormatInt(EnvelopeTool()));

  // Free slots get a block as well, so every track keeps its slot number. Envelopes refer to
  // tracks by that number.
  for (int32_t i = 0; i < SlotCount && i < MaxTracks; ++i) {
    const TrackSlot& slot = Slots[i];
    AddEntry(text, "track_id", FormatInt(i));
    if (!slot.used) {
      AddEntry(text, "on", "0");
      continue;
    }
    AEffect* effect = slot.effect;
    // A name that cannot stand on one line leaves the block empty: it reads back as a free slot.
    if (!effect || HasLineBreak(slot.name)) continue;
    // "pos" has to precede "eff", since the reader picks the provisional chain place while it
    // handles "eff". The keys after "eff" are ignored until the instance exists.
    AddEntry(text, "pos", FormatInt(slot.chainPos));
    AddEntry(text, "eff", slot.name);
    AddEntry(text, "ver", FormatInt(effect->version));
    AddEntry(text, "mute", BoolToText(slot.muted));
    AddEntry(text, "solo", BoolToText(slot.solo));
    AddEntry(text, "preset", FormatInt(slot.program));
    char key[32];
    for (int32_t l = 0; l < effect->numParams && effect->getParameter; ++l) {
      const float value = effect->getParameter(effect, l);
      if (!isfinite(value)) continue;
      snprintf(key, sizeof(key), "pmf%d", l);
      AddEntry(text, key, FormatFloat(value));
    }
    // The module ends the list by returning 0. A text with a line break is dropped by AddEntry,
    // but the next one keeps its own index, so a gap does no harm to the numbering.
    for (int32_t l = 0; l < kMaxTextStates; ++l) {
      char state[kTextStateSize];
      // Cleared for each request, so a module that writes nothing yields an empty text instead of
      // leftover stack bytes.
      memset(state, 0, sizeof(state));
      if (effect->dispatcher(effect, effVendorSpecific, kVendorParamString, l, state, 0.0f) == 0) break;
      state[kTextStateSize - 1] = 0;
      snprintf(key, sizeof(key), "pms%d", l);
      AddEntry(text, key, state);
    }
    if (slot.tile && slot.tile->editorShown) {
      char className[16];
      // The editor's window class is the slot number as text, "3" for slot 3. It is looked for
      // among the top-level windows first, then among the children of the main window.
      snprintf(className, sizeof(className), "%d", i);
      HWND editor = FindWindowA(className, nullptr);
      if (!editor && MainWindowHandle) editor = FindWindowExA(MainWindowHandle, nullptr, className, nullptr);
      RECT area;
      if (editor && GetWindowRect(editor, &area)) {
        // The position goes before "open", because the reader shows the editor as soon as it meets
        // "open=1".
        AddEntry(text, "openx", FormatInt(area.left));
        AddEntry(text, "openy", FormatInt(area.top));
        AddEntry(text, "open", "1");
      }
    }
  }

  // Lanes 0 and 1 are not written. Lane 2 is the volume envelope and has no track or parameter.
  for (int32_t j = 2; j < LaneCount && j < MaxLanes; ++j) {
    const Lane& lane = Lanes[j];
    AddEntry(text, "env_id", FormatInt(j));
    if (!lane.used || !lane.control) {
      AddEntry(text, "on", "0");
      continue;
    }
    const EnvCtl* envelope = static_cast<const EnvCtl*>(lane.control);
    if (j > 2) {
      // These two must precede "on=1": the reader checks them on that line and ignores later
      // changes.
      AddEntry(text, "param", FormatInt(lane.param));
      AddEntry(text, "track", FormatInt(lane.track));
    }
    AddEntry(text, "on", "1");
    AddEntry(text, "snap", BoolToText(envelope->snapOn));
    for (int32_t k = 0; k < envelope->pointCount && k < EnvCtl::maxPoints; ++k) {
      const EnvelopePoint& point = envelope->points[k];
      AddEntry(text, "point_id", FormatInt(k));
      // Unused points are written too, so the other points keep their indices and pointCount comes
      // back the same.
      if (!point.used) {
        AddEntry(text, "on", "0");
        continue;
      }
      AddEntry(text, "on", "1");
      AddEntry(text, "x", FormatFloat(point.time));
      AddEntry(text, "y", FormatFloat(point.value));
    }
    AddEntry(text, "orderpts", "1");
  }
  return text;
}

// A history state is handed on and saveAs is then ignored. Otherwise a target is chosen, the text
// is composed and written, and only after success do ProjectPath and ProjectName change, so a
// cancelled or failed save leaves the project tied to its former file.
void APP::SaveProject(bool saveAs, bool historyState) {
  if (historyState) {
    WriteNextHistoryState();
    return;
  }
  char target[kPathSize];
  if (!saveAs && ProjectPath[0]) {
    snprintf(target, sizeof(target), "%s", ProjectPath);
  } else {
    char chosen[kPathSize * 2] = {0};
    OPENFILENAMEA dialog;
    memset(&dialog, 0, sizeof(dialog));
    dialog.lStructSize = sizeof(dialog);
    dialog.lpstrFilter = "Sonorel Project File\0*.snrl\0\0";
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = kPathSize - 1;
    dialog.lpstrTitle = "Save a Sonorel Project File!";
    dialog.Flags = OFN_EXPLORER;
    if (!GetSaveFileNameA(&dialog) || !chosen[0]) return;
    chosen[sizeof(chosen) - 1] = 0;

    std::string folder = chosen;
    FolderOfPath(folder);
    const std::string templates = std::string(ProgramFolder) + "Templates/";
    const std::string history = std::string(DataFolder) + "x64/History/";
    // A prefix match with equal sizes means the two are equal apart from case. Only these two
    // folders themselves are refused; a subfolder is accepted.
    if ((!folder.empty() && IsPrefixNoCase(folder, templates) && folder.size() == templates.size()) ||
        (!folder.empty() && IsPrefixNoCase(folder, history) && folder.size() == history.size())) {
      ShowWarning("Cannot save on Templates or History folders");
      return;
    }
    std::string path = chosen;
    if (!IsPrefixLower(SubString(path, -5, 0), ".snrl") || path.size() < 5) path += ".snrl";
    // Tested after the extension is added, since those five characters can push the path over the
    // limit.
    if (path.size() > MAX_PATH) {
      ShowWarningF("The path is longer than 260 characters:\n%s", path.c_str());
      return;
    }
    snprintf(target, sizeof(target), "%s", path.c_str());
    // The dialog is opened without an overwrite prompt of its own, and the extension may have
    // changed the name since, so the question is asked here about the final target.
    if (FileExists(target)) {
      char question[kPathSize + 64];
      snprintf(question, sizeof(question), "%s already exists. Do you want to overwrite?", TextAfter(target, "/").c_str());
      if (MessageBoxA(MainWindowHandle, question, "Warning", MB_YESNO) != IDYES) {
        PostStatus("overwrite project abort", true);
        return;
      }
    }
  }
  const char* failedCall = nullptr;
  if (!WriteTextFileReplacing(target, ComposeProject(0), &failedCall)) {
    // The old file stays as it was; the user is told in the box the other file failures use.
    const std::string reason = strerror(errno);
    // The text for errno was copied first, because this call and the ones below may change errno.
    fprintf(stderr, "Save: %s of %s failed: %s\n", failedCall, target, reason.c_str());
    PostStatus("cannot save the project", true);
    ShowWarning(("Cannot save the project file:\n" + std::string(target) + "\n" + reason).c_str());
    return;
  }
  snprintf(ProjectPath, sizeof(ProjectPath), "%s", target);
  const std::string fileName = TextAfter(target, "/");
  // The last occurrence counts: "a.snrl.snrl" gives the name "a.snrl". A name without this exact
  // extension is kept whole.
  const size_t extension = fileName.rfind(".snrl");
  snprintf(ProjectName, sizeof(ProjectName), "%s",
           (extension == std::string::npos ? fileName : fileName.substr(0, extension)).c_str());
  PostStatus("project saved", true);
}

// Reads line by line with three cursors: track, envelope and point. "track_id" and "env_id" switch
// between blocks, and each other key goes to whichever cursor is set. Values are applied to APP at
// once and nothing is rolled back, so a break keeps what was read so far. The passes after the
// loop then rebuild the chain and point orders.
APP::ProjectReadResult APP::ReadProjectText(const char* data, size_t length, bool allowHistory) {
  ProjectReadResult result = {false, 0};
  int32_t track = -1;         // current track slot
  bool trackClosed = false;  // the rest of the current track block is ignored
  int32_t envelope = -1;      // current lane
  int32_t point = -1;         // current point slot
  bool anyTrack = false;     // project keys are read only before the first track block
  int32_t editorsPlaced = 0;
  int32_t readPosition[kMaxTracks];
  // -1 means that no valid "pos" was read for the slot.
  for (int32_t& position : readPosition) position = -1;
  bool laneOpened[kMaxLanes] = {false};  // the lane's "on=1" was read in this file

  size_t start = 0;
  while (start < length) {
    const std::string line = TrimRight(NextProjectLine(data, length, &start));
    const size_t equals = line.find('=');
    if (line.empty() || equals == std::string::npos) continue;
    // The split is at the first '=', so a value may contain more of them: "export_path=/a=b" gives
    // "/a=b".
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    const int32_t number = WinSysAtoi(value.c_str());
    const bool flag = !value.empty() && value[0] == '1';

    if (!anyTrack) {
      bool projectKey = true;
      if (key == "snrl") {
      } else if (key == "history") {
        // Only the first history line is taken, and only if the caller allows it; historyTaken
        // tells the caller that HistoryPosition was changed.
        if (allowHistory) {
          HistoryPosition = number;
          result.historyTaken = true;
          allowHistory = false;
        }
      } else if (key == "srate") {
        if (number > 0) {
          const int32_t rate = std::min(number, kMaxSampleRate);
          if (RateCount > 0) {
            int32_t best = 0;
            int64_t bestDistance = -1;
            for (int32_t i = 0; i < RateCount && i < kRateTextCount; ++i) {
              // The nearest offered rate wins. With 44100 and 48000 on offer, 47000 lies 2900 and
              // 1000 away, so 48000 is chosen; on a tie the earlier entry stays.
              const int64_t distance = llabs(static_cast<int64_t>(WinSysAtoi(RateTexts[i])) - rate);
              if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
              }
            }
            RateIndex = best;
            SampleRate = WinSysAtoi(RateTexts[best]) > 0 ? WinSysAtoi(RateTexts[best]) : rate;
          } else {
            SampleRate = rate;
          }
          BlockSize = BlockSizeForRate(SampleRate);
          // The length in samples depends on both rate and duration, so each of the two keys
          // recomputes it and pulls the play position back inside. 300 seconds at 48000 give
          // 14,400,000.
          ProjectLength = static_cast<double>(Duration) * SampleRate;
          if (PlayPosition > ProjectLength) PlayPosition = ProjectLength.load();
        }
      } else if (key == "tempo") {
        if (number > 0) Tempo = std::min(number, kMaxTempo);
      } else if (key == "duration") {
        if (number > 0) {
          Duration = std::min(number, kMaxDuration);
          ProjectLength = static_cast<double>(Duration) * SampleRate;
          if (PlayPosition > ProjectLength) PlayPosition = ProjectLength.load();
        }
      } else if (key == "volume") {
        // Above 1000 as the default volume setting allows; never negative.
        MasterVolume = (float)std::max(number, 0) / 1000.0f;
        const float gain = MasterVolume * VolumeEnvelopeValue;
        // The gain is squared: "volume=500" with an envelope value of 1 gives 0.5 and a target of
        // 0.25.
        TargetGain = gain * gain;
      } else if (key == "samplepos") {
        double position = 0.0;
        if (ParseFinite(value, &position)) {
          // Saved files put "samplepos" after "srate" and "duration", so the position is limited
          // by the length of this project and not of the one before.
          PlayPosition = std::max(0.0, std::min(position, ProjectLength.load()));
          PositionSeconds = static_cast<float>(PlayPosition / SampleRate);
        }
      } else if (key == "loop") {
        Looping = value == "1";
        if (Lanes[0].control) static_cast<BaseCtl*>(Lanes[0].control)->loopOn = Looping;
      } else if (key == "export_format") {
        if (number >= kExportWav && number <= kExportMp3) ExportFormat = number;
      } else if (key == "export_path") {
        if (value.size() <= MAX_PATH) snprintf(ExportPath, sizeof(ExportPath), "%s", value.c_str());
      } else if (key == "export_wav_bits") {
        static const int32_t kBits[] = {24, 32, 64};
        if (IsOneOf(number, kBits, 3)) WavBits = number;
      } else if (key == "export_ogg_bps") {
        static const int32_t kOgg[] = {96, 128, 192, 256};
        if (IsOneOf(number, kOgg, 4)) OggKbps = number;
      } else if (key == "export_mp3_bps") {
        static const int32_t kMp3[] = {128, 192, 256, 320};
        if (IsOneOf(number, kMp3, 4)) Mp3Kbps = number;
      } else if (key == "env_tool") {
        if (Lanes[0].control) static_cast<BaseCtl*>(Lanes[0].control)->envTool =
            (number >= kEnvToolAddRemove && number <= kEnvToolValue) ? number : kEnvToolMove;
      } else {
        projectKey = false;
      }
      if (projectKey) continue;
    }

    if (key == "track_id") {
      if (SlotCount >= MaxTracks || number < 0 || number >= MaxTracks) {
        ShowWarning("Cannot add all tracks!\nRich maximum numbers.");
        break;
      }
      anyTrack = true;
      envelope = -1;
      point = -1;
      track = number;
      // A second block for a slot already filled would leave the first instance open and lost.
      trackClosed = Slots[track].used;
      // SlotCount covers the highest number seen, so "track_id=4" alone makes it 5. Free slots at
      // the end are trimmed after the loop.
      if (track + 1 > SlotCount) SlotCount = track + 1;
      continue;
    }
    if (key == "env_id") {
      track = -1;
      point = -1;
      if (LaneCount >= MaxLanes || number >= MaxLanes) {
        ShowWarning("Cannot add all envelopes!\nRich maximum numbers.");
        break;
      }
      if (number + 1 > LaneCount) LaneCount = number + 1;
      envelope = number >= 2 ? number : -1;
      // A repeated lane 3.. block would replace a lane control that is still in use.
      if (envelope > 2 && Lanes[envelope].used) envelope = -1;
      // Reset so that a block lacking "track" or "param" fails the check at its "on=1".
      if (envelope > 2) {
        Lanes[envelope].track = -1;
        Lanes[envelope].param = -1;
      }
      continue;
    }

    if (track >= 0) {
      if (trackClosed) continue;
      TrackSlot& slot = Slots[track];
      // Fetched again for each line: the "eff" line fills slot.effect, and the lines after it then
      // find the instance.
      AEffect* effect = slot.effect;
      if (key == "on") {
        // "on=1" names no module; a used slot without instance and tile could not be drawn or closed.
        if (!flag) {
          if (!effect) {
            slot.used = false;
            slot.chainPos = -1;
          }
          trackClosed = true;
        }
      } else if (key == "pos") {
        if (number >= 0 && number < MaxTracks) readPosition[track] = number;
      } else if (key == "eff") {
        if (slot.used) continue;
        std::string path;
        bool byPath = false;
        // An absolute path is used as it stands, a bare name is looked up in the Tracks folder.
        // Anything else leaves path empty and is reported as a failed load.
        if (!value.empty() && value[0] == '/' && value.find('\0') == std::string::npos) {
          path = value;
          byPath = true;
        } else if (IsBareModuleName(value)) {
          path = std::string(ProgramFolder) + "Tracks/" + value;
        }
        const bool fits = !path.empty() && path.size() + (byPath ? 0 : kModuleSuffixLength) <= MAX_PATH;
        if (!fits) ShowWarningF("Failed to load plugin: %s", value.c_str());
        // On failure the slot stays unused, the track is counted as missing and the rest of its
        // block is skipped, while reading goes on with the next block.
        if (!fits || !Loader->LoadTrackModule(path.c_str(), byPath)) {
          result.missingTracks += 1;
          trackClosed = true;
          continue;
        }
        slot.tile = new Control(track, MakeRect(2, 2, TileWidth + 2, TileHeight + 2));
        slot.tile->editorShown = false;
        slot.used = true;
        slot.effect = nullptr;
        slot.muted = slot.solo = false;
        slot.program = 0;
        // A provisional chain place; the order is rebuilt from the positions read at the end.
        int32_t place = readPosition[track];
        // A place that is missing or already taken is replaced by the first free one.
        if (place < 0 || ChainOrder[place] >= 0) {
          place = -1;
          for (int32_t p = 0; p < MaxTracks; ++p) {
            if (ChainOrder[p] < 0) {
              place = p;
              break;
            }
          }
        }
        slot.chainPos = place;
        if (place >= 0) ChainOrder[place] = track;
        if (!Loader->CreateTrackInstance(track, path.c_str())) {
          result.missingTracks += 1;
          trackClosed = true;
        }
      } else if (!effect) {
        continue;
      } else if (key == "ver") {
        effect->dispatcher(effect, effVendorSpecific, kVendorStateVersion, number, nullptr, 0.0f);
      } else if (key == "mute") {
        slot.muted = flag;
        if (slot.tile) slot.tile->muted = flag;
      } else if (key == "solo") {
        slot.solo = flag;
        if (slot.tile) slot.tile->soloed = flag;
        // AnySolo is only raised here; "solo=0" must not clear it, because another track may be
        // soloed.
        if (flag) AnySolo = true;
      } else if (key == "preset") {
        // With 8 programs a stored 12 becomes 7, and with none the result is 0. Only the slot's
        // number is set; the module is not called.
        slot.program = ClampInt(number, 0, std::max(effect->numPrograms - 1, 0));
      } else if (key.compare(0, 3, "pmf") == 0) {
        int32_t index = 0;
        double parameter = 0.0;
        if (ParseIndex(key, effect->numParams, &index) && ParseFinite(value, &parameter) && effect->setParameter) {
          effect->setParameter(effect, index, static_cast<float>(std::max(0.0, std::min(parameter, 1.0))));
        }
      } else if (key.compare(0, 3, "pms") == 0) {
        int32_t index = 0;
        // An empty text is not sent, since it would look just like the request ComposeProject
        // makes to ask for a state.
        if (!value.empty() && ParseIndex(key, kMaxTextStates, &index)) {
          char state[kTextStateSize];
          memset(state, 0, sizeof(state));
          memcpy(state, value.c_str(), std::min(value.size(), sizeof(state) - 1));
          effect->dispatcher(effect, effVendorSpecific, kVendorParamString, index, state, 0.0f);
        }
      } else if (key == "openx") {
        if (slot.tile) slot.tile->editorX = number;
      } else if (key == "openy") {
        if (slot.tile) slot.tile->editorY = number;
      } else if (key == "open") {
        if (flag && slot.tile) {
          // Editors without a usable position are cascaded: each one is placed 100 further right
          // and 60 lower than the one before.
          if (slot.tile->editorX < 0 || slot.tile->editorY < 0) {
            RECT frame = {0, 0, 0, 0};
            if (MainWindowHandle) GetWindowRect(MainWindowHandle, &frame);
            slot.tile->editorX = frame.left + FrameWidth + 139 + 100 * editorsPlaced;
            slot.tile->editorY = frame.top + MenuHeight + 54 + 60 * editorsPlaced;
            editorsPlaced += 1;
          }
          slot.tile->editorShown = true;
          ShowPluginEditorWindow(track);
        }
      }
      continue;
    }

    if (envelope < 2) continue;
    Lane& lane = Lanes[envelope];
    // The control counts only once this file has switched the lane on, so points from before the
    // load are not edited by stray lines.
    EnvCtl* control = laneOpened[envelope] ? static_cast<EnvCtl*>(lane.control) : nullptr;
    // "on" has two meanings: after a "point_id" it belongs to the point, before that to the lane.
    if (point >= 0 && control) {
      EnvelopePoint& target = control->points[point];
      double numberRead = 0.0;
      if (key == "on") {
        target.used = flag;
        continue;
      } else if (key == "x") {
        if (ParseFinite(value, &numberRead)) target.time = static_cast<float>(std::max(0.0, std::min(numberRead, 1.0)));
        continue;
      } else if (key == "y") {
        if (ParseFinite(value, &numberRead)) target.value = static_cast<float>(std::max(0.0, std::min(numberRead, 1.0)));
        continue;
      } else if (key == "orderpts") {
        control->RebuildPointOrder();
        continue;
      }
    }
    if (key == "track") {
      if (!control && envelope > 2) lane.track = number;
    } else if (key == "param") {
      if (!control && envelope > 2) lane.param = number;
    } else if (key == "snap") {
      if (control) control->snapOn = flag;
    } else if (key == "on") {
      if (control) continue;  // the lane is already on; its points follow
      if (!flag && envelope == 2) continue;  // the volume envelope always exists
      bool valid = flag;
      if (valid && envelope > 2) {
        // An envelope names a loaded track and one of its parameters, once.
        const int32_t t = lane.track;
        // The order of the tests matters: the track number is checked before it indexes Slots, and
        // the instance before its numParams is read.
        valid = t >= 0 && t < MaxTracks && Slots[t].used && Slots[t].effect && lane.param >= 0 &&
                lane.param < Slots[t].effect->numParams;
        for (int32_t k = 3; valid && k < LaneCount; ++k) {
          if (k != envelope && Lanes[k].used && Lanes[k].track == t && Lanes[k].param == lane.param) valid = false;
        }
      }
      if (!valid) {
        // Without a current lane the rest of this block, its points included, is skipped.
        envelope = -1;
        continue;
      }
      lane.lastValue = -1.0f;
      if (envelope == 2) {
        lane.track = lane.param = -1;
        if (!lane.control) lane.control = new EnvCtl(MaxTracks + 2, MakeRect(0, 0, WindowWidth, 0));
      } else {
        // The lane number is added to MaxTracks, which keeps it clear of the numbers 0 to
        // MaxTracks - 1 given to the track tiles.
        lane.control = new EnvCtl(MaxTracks + envelope, MakeRect(0, 0, WindowWidth, 0));
      }
      lane.used = true;
      laneOpened[envelope] = true;
      control = static_cast<EnvCtl*>(lane.control);
      // Lane 2 may reuse a control that still holds points, so the old ones are cleared before
      // those of the file arrive.
      memset(control->points, 0, sizeof(control->points));
      control->pointCount = 0;
      for (int32_t& entry : control->order) entry = -1;
    } else if (key == "point_id") {
      if (!control) continue;
      if (number < 0 || number >= EnvCtl::maxPoints) {
        ShowWarning("Cannot add all points!\nRich maximum numbers.");
        break;
      }
      point = number;
      if (point + 1 > control->pointCount) control->pointCount = point + 1;
    }
  }

  // The chain order follows the positions read; duplicates and gaps keep every track.
  int32_t chain[kMaxTracks];
  int32_t count = 0;
  for (int32_t s = 0; s < SlotCount && s < MaxTracks; ++s) {
    // Slots without an instance get no place in the chain.
    if (Slots[s].used && Slots[s].effect) chain[count++] = s;
  }
  // Tracks without a position sort behind all others, in slot order. Slots 0, 1 and 2 with
  // positions 2, none and 0 give the order 2, 0, 1. The stable sort keeps slot order among
  // duplicates.
  std::stable_sort(chain, chain + count, [&](int32_t a, int32_t b) {
    const int32_t pa = readPosition[a] >= 0 ? readPosition[a] : MaxTracks + a;
    const int32_t pb = readPosition[b] >= 0 ? readPosition[b] : MaxTracks + b;
    return pa < pb;
  });
  for (int32_t p = 0; p < MaxTracks; ++p) ChainOrder[p] = p < count ? chain[p] : -1;
  // chainPos is the inverse of ChainOrder; both are rewritten together so that they agree, with
  // the places numbered from 0 without gaps.
  for (int32_t p = 0; p < count; ++p) Slots[chain[p]].chainPos = p;
  while (SlotCount > 0 && !Slots[SlotCount - 1].used) SlotCount -= 1;

  // Done for each used lane, so the point order is also right when "orderpts" was missing or
  // reading stopped early.
  for (int32_t k = 2; k < LaneCount && k < MaxLanes; ++k) {
    if (Lanes[k].used && Lanes[k].control) static_cast<EnvCtl*>(Lanes[k].control)->RebuildPointOrder();
  }
  while (LaneCount > 3 && !Lanes[LaneCount - 1].used) LaneCount -= 1;
  return result;
}
