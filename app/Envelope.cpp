// Envelope points, their time order, the value at a time, envelope lanes and the automation tick.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "App.h"
#include "Controls.h"

// Rounded half away from zero, the host's rounding for geometry and values.
static double RoundHalfAway(double value) { return value >= 0.0 ? floor(value + 0.5) : ceil(value - 0.5); }

// Lanes are built before a window exists in tests; a desktop width stands in for the buckets then.
static int32_t BucketCount() { return App->MaxLaneWidth > 0 ? App->MaxLaneWidth : 1920; }

// The lane's track and param must already be in App->Lanes when this runs, because SetTitle reads
// them here.
EnvCtl::EnvCtl(int32_t item, const Rect& area)
    : BaseCtl(item, area),
      lane(this->index),
      draggedPoint(-1),
      editPoint(-1),
      steps(0),
      editActive(false),
      snapOn(true),
      colour(0xFF9B9B9B),
      pointCount(0) {
  title[0] = 0;
  memset(points, 0, sizeof(points));
  // -1 marks the end of the order list, so ValueAt finds no point until the first rebuild.
  for (int32_t& entry : order) entry = -1;
  // The end points go in first because slots 0 and 1 are the ones the mouse code neither moves in
  // time nor removes. By time the slots run 0, 2, 3, 1: a rise over the first 5%, a hold at 1, and
  // a fall over the last 5%.
  if (lane == 2) {
    AddPoint(0.0f, 0.0f);
    AddPoint(1.0f, 0.0f);
    AddPoint(0.05f, 1.0f);
    AddPoint(0.95f, 1.0f);
  }
  SetTitle();
}

EnvCtl::~EnvCtl() { ReleaseDrawing(); }

// Besides the title, this fetches the parameter's step count and adds the lane's two end points.
// Each call that finds an effect adds another pair, so it belongs to construction. Without an
// effect the lane gets no points.
void EnvCtl::SetTitle() {
  if (lane == 2) {
    snprintf(title, sizeof(title), "%s", "Volume Out");
    return;
  }
  const Lane& record = App->Lanes[lane];
  const int32_t track = record.track;
  colour = TrackColor(track);
  AEffect* effect = (track >= 0 && track < MaxTracks) ? App->Slots[track].effect.load() : nullptr;
  if (!effect) {
    snprintf(title, sizeof(title), "Track %d", track + 1);
    return;
  }
  int32_t answerSteps = 0;
  // Unless the plug-in handles the request with a positive count, steps stays 0 and Quantize
  // leaves values as they are.
  if (effect->dispatcher(effect, effVendorSpecific, kVendorParamSteps, record.param, &answerSteps, 0.0f) ==
          kVendorHandled &&
      answerSteps > 0) {
    steps = answerSteps;
  }
  char name[96] = {0};
  effect->dispatcher(effect, effGetParamName, record.param, 0, name, 0.0f);
  name[sizeof(name) - 1] = 0;
  float value = effect->getParameter ? effect->getParameter(effect, record.param) : 0.0f;
  if (!(value >= 0.0f)) value = 0.0f;  // NaN too
  if (value > 1.0f) value = 1.0f;
  // A flat line at the parameter's present value, so a new lane does not move the parameter until
  // it is edited.
  AddPoint(0.0f, value);
  AddPoint(1.0f, value);
  snprintf(title, sizeof(title), "T %d: %.80s", track + 1, name);
}

// Takes the first free slot, or appends one. The result is the new pointCount, not the slot: with
// slots 0, 1 and 3 used, the point goes to slot 2 and 4 is returned. -1 means the store is full.
// RebuildPointOrder enters the same lock again, which a critical section allows its owner.
int32_t EnvCtl::AddPoint(float time, float value) {
  EnterCriticalSection(&App->Lock);
  int32_t slot = pointCount;
  for (int32_t i = 0; i < pointCount; ++i) {
    if (!points[i].used) {
      slot = i;
      break;
    }
  }
  if (slot < maxPoints) {
    points[slot].used = true;
    points[slot].time = time;
    points[slot].value = value;
    if (slot + 1 > pointCount) pointCount = slot + 1;
    RebuildPointOrder();
    LeaveCriticalSection(&App->Lock);
    return pointCount;
  }
  App->HotItem = -1;
  App->ShowWarning("Cannot add points!\nRich maximum numbers.");
  LeaveCriticalSection(&App->Lock);
  return -1;
}

// The other points keep their slots, so indices held in draggedPoint or editPoint still fit. Only
// free slots at the tail are trimmed from pointCount.
void EnvCtl::RemovePoint(int32_t slot) {
  EnterCriticalSection(&App->Lock);
  if (slot >= 0 && slot < maxPoints) points[slot].used = false;
  while (pointCount > 0 && !points[pointCount - 1].used) pointCount -= 1;
  RebuildPointOrder();
  LeaveCriticalSection(&App->Lock);
}

void EnvCtl::RebuildPointOrder() {
  EnterCriticalSection(&App->Lock);
  const int32_t buckets = BucketCount();
  struct Bucket {
    int32_t first, second;
  };
  // Time 1.0 rounds to index `buckets` itself, so the table must reach past it; bucketOf clamps to
  // the last entry.
  std::vector<Bucket> table(static_cast<size_t>(buckets) + 5, Bucket{-1, -1});
  float keys[kEnvelopePoints];
  int32_t keyCount = 0;
  auto bucketOf = [buckets](float time) {
    double b = RoundHalfAway(static_cast<double>(buckets) * time);
    if (!(b >= 0.0)) b = 0.0;  // times are kept in 0..1; anything else lands at an edge
    if (b > buckets + 4) b = buckets + 4;
    return static_cast<int32_t>(b);
  };
  for (int32_t i = 0; i < pointCount && i < maxPoints; ++i) {
    if (!points[i].used) continue;
    Bucket& bucket = table[bucketOf(points[i].time)];
    if (bucket.first < 0) {
      bucket.first = i;
      // One key per occupied bucket is enough, since sorting these times also sorts their buckets.
      keys[keyCount++] = points[i].time;
    } else {
      bucket.second = i;
    }
  }
  std::sort(keys, keys + keyCount);
  int32_t rebuilt[kEnvelopePoints];
  int32_t n = 0;
  int32_t lastBucket = -1;
  for (int32_t k = 0; k < keyCount; ++k) {
    const int32_t b = bucketOf(keys[k]);
    if (b == lastBucket) continue;
    lastBucket = b;
    if (n < maxPoints) rebuilt[n++] = table[b].first;
    if (table[b].second >= 0 && n < maxPoints) rebuilt[n++] = table[b].second;
  }
  // Entry by entry, so a reader on another thread only ever sees a valid slot or -1.
  for (int32_t i = 0; i < maxPoints; ++i) order[i] = i < n ? rebuilt[i] : -1;
  LeaveCriticalSection(&App->Lock);
}

bool EnvCtl::ValueAt(float d, float* value) const {
  const EnvelopePoint* previous = nullptr;
  for (int32_t i = 0; i < maxPoints; ++i) {
    const int32_t slot = order[i];
    if (slot < 0 || slot >= maxPoints) break;
    const EnvelopePoint* point = &points[slot];
    if (!point->used) continue;
    // The strict time test keeps the division below from dividing by zero. Two points at one time
    // form a step, and the earlier segment answers at that exact time.
    if (previous && previous->time <= d && d <= point->time && point->time > previous->time) {
      *value = previous->value + (point->value - previous->value) * (d - previous->time) / (point->time - previous->time);
      return true;
    }
    previous = point;
  }
  return false;
}

// With 5 steps the grid is 4, so 0.6 becomes 2.4, rounds to 2 and returns 0.5. Fewer than 2 steps
// would leave no grid to divide by.
float EnvCtl::Quantize(float value) const {
  if (steps < 2) return value;
  const double grid = steps - 1;
  return static_cast<float>(RoundHalfAway(value * grid) / grid);
}

// position counts sample frames: 88200 at a rate of 44100 is 2 seconds.
void APP::ApplyExportAutomation(ExportAutomation& state, double position) {
  state.positionSeconds = static_cast<float>(position / SampleRate);
  ApplyAutomation(true, &state);
}

// The timer tick and the export share this code but not their results: the tick works on the
// members, an export on the state passed in. Both send a value only when it differs from the last
// one sent.
void APP::ApplyAutomation(bool fromExport, ExportAutomation* exportState) {
  if (Loading) return;
  if (fromExport && !exportState) {
    // One tick as an export's first block would make it, into values of its own.
    ExportAutomation state(TargetGain.load());
    ApplyExportAutomation(state, PlayPosition);
    return;
  }
  if (!fromExport) {
    if (RepaintPending) {
      RECT all = {0, 0, WindowWidth, WindowHeight};
      InvalidateRect(MainWindowHandle, &all, FALSE);
      RepaintPending = false;
    }
    if (LaneCount != 0) {
      if (Lanes[0].used && Lanes[0].control) static_cast<BaseCtl*>(Lanes[0].control)->OnTimer();
      if (LaneCount > 1 && Lanes[1].used && Lanes[1].control) static_cast<BaseCtl*>(Lanes[1].control)->OnTimer();
    }
  }
  // While an export runs it applies the envelopes itself, once per block at its own position and
  // into its own values; the tick then only shows the position and the meters.
  if (!fromExport && ExportRunning()) return;
  // Also guards the division that turns the position into a 0..1 fraction.
  if (Duration <= 0) return;
  float timerGain = TargetGain;
  float* volumeEnvelopeValue = fromExport ? &exportState->volumeEnvelopeValue : &VolumeEnvelopeValue;
  float* targetGain = fromExport ? &exportState->targetGain : &timerGain;
  float* lastVolumeEnvelopeValue = fromExport ? &exportState->lastVolumeEnvelopeValue : &LastVolumeEnvelopeValue;
  const float position = fromExport ? exportState->positionSeconds : PositionSeconds;
  const float d = position / static_cast<float>(Duration);
  // Lanes 0 and 1 hold other controls, so the cast to EnvCtl is valid only from lane 2 on.
  for (int32_t k = 2; k < LaneCount; ++k) {
    Lane& lane = Lanes[k];
    if (!lane.used || !lane.control) continue;
    float v = 0.0f;
    if (!static_cast<const EnvCtl*>(lane.control)->ValueAt(d, &v)) continue;
    if (k == 2) {
      *volumeEnvelopeValue = v;
      // The gain is squared: envelope 0.5 at master volume 0.8 gives 0.4, then 0.16. While the
      // envelope value stands still, the target gain is left as it is.
      if (v != *lastVolumeEnvelopeValue) {
        const float gain = v * MasterVolume;
        *targetGain = gain * gain;
        *lastVolumeEnvelopeValue = v;
      }
      continue;
    }
    float& lastValue = fromExport ? exportState->lastValue[k] : lane.lastValue;
    // lastValue is updated only after the plug-in call, so a value skipped for want of an effect
    // is still sent once there is one.
    if (v == lastValue || lane.track < 0 || lane.track >= MaxTracks) continue;
    AEffect* effect = Slots[lane.track].effect;
    if (!effect || !effect->setParameter) continue;
    HostSetsParameters envelopeSets;
    effect->setParameter(effect, lane.param, v);
    lastValue = v;
  }
  // Written back only on a change, so a tick without one does not store over TargetGain.
  if (!fromExport && timerGain != TargetGain) TargetGain = timerGain;
}

// Allows one envelope per track and parameter; a second request only posts a status. Lanes freed
// in the middle are reused before the list grows.
void APP::AddEnvelopeLane(int32_t track, int32_t param) {
  EnterCriticalSection(&Lock);
  for (int32_t k = 2; k < LaneCount; ++k) {
    if (!Lanes[k].used || Lanes[k].track != track || Lanes[k].param != param) continue;
    char name[96] = {0};
    AEffect* effect = (track >= 0 && track < MaxTracks) ? Slots[track].effect.load() : nullptr;
    if (effect) effect->dispatcher(effect, effGetParamName, param, 0, name, 0.0f);
    name[sizeof(name) - 1] = 0;
    char text[160];
    snprintf(text, sizeof(text), "envelope for %s already created", name);
    PostStatus(text, true);
    LeaveCriticalSection(&Lock);
    return;
  }
  if (LaneCount >= MaxLanes) {
    ShowWarning("Cannot add envelope!\nRich maximum numbers.");
    LeaveCriticalSection(&Lock);
    return;
  }
  // Indices 0 and 1 stay reserved even when the list is empty, so envelopes start at 2.
  if (LaneCount < 2) LaneCount = 2;
  int32_t index = LaneCount;
  for (int32_t k = 2; k < LaneCount; ++k) {
    if (!Lanes[k].used) {
      index = k;
      break;
    }
  }
  if (index == LaneCount) LaneCount += 1;
  // Track and param are set before the EnvCtl is built, since its constructor reads them, and used
  // comes last because ApplyAutomation skips lanes without it.
  Lane& lane = Lanes[index];
  lane.track = track;
  lane.param = param;
  // Outside the 0..1 range of envelope values, so the first value always counts as changed.
  lane.lastValue = -1.0f;
  Rect rect = MakeRect(0, 0, WindowWidth, 0);
  lane.control = new EnvCtl(MaxTracks + index, rect);
  lane.used = true;
  LayoutLanes();
  LeaveCriticalSection(&Lock);
}

// An envelope's own close button calls this, so the control may be deleted while its OnMouse is
// still running; that caller must not touch its members afterwards.
void APP::RemoveLane(int32_t lane) {
  EnterCriticalSection(&Lock);
  if (lane < 0 || lane >= LaneCount) {
    LeaveCriticalSection(&Lock);
    return;
  }
  Lanes[lane].used = false;
  LayoutLanes();
  // Lanes 0 and 1 are only marked unused and keep their controls; an envelope's control is deleted
  // after its lane is marked unused.
  if (lane > 1) {
    delete Lanes[lane].control;
    Lanes[lane].control = nullptr;
  }
  while (LaneCount > 0 && !Lanes[LaneCount - 1].used) LaneCount -= 1;
  LeaveCriticalSection(&Lock);
}
