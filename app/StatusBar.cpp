// The status lane: posted messages, their countdown, the modified title and the history write they start.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <thread>

#include "App.h"
#include "Controls.h"
#include "Lice.h"

namespace {

// Posts from other threads (export progress, plug-in reports from processing code) and plug-in
// reports made inside the host callback wait here for the GUI thread: a bounded queue of fixed
// records, without locks or allocation, so even the audio thread may post. A full queue drops
// the post's text, never its change: droppedChange makes the next tick write the state.
struct QueuedPost {
  std::atomic<uint32_t> sequence;
  bool changes;
  char text[100];
};
const uint32_t kQueueSize = 16;
QueuedPost postQueue[kQueueSize];
std::atomic<uint32_t> queueWrite(0);
uint32_t queueRead = 0;  // GUI thread only
std::atomic<bool> droppedChange(false);
const char kDroppedChangeText[] = "project changed";
std::thread::id guiThread;

void ResetQueue() {
  for (uint32_t i = 0; i < kQueueSize; ++i) postQueue[i].sequence.store(i);
  queueWrite.store(0);
  queueRead = 0;
  droppedChange.store(false);
}

bool Enqueue(const char* text, bool changes) {
  uint32_t position = queueWrite.load(std::memory_order_relaxed);
  for (;;) {
    QueuedPost& cell = postQueue[position % kQueueSize];
    const int32_t difference = static_cast<int32_t>(cell.sequence.load(std::memory_order_acquire) - position);
    if (difference == 0) {
      if (queueWrite.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (difference < 0) {
      return false;
    } else {
      position = queueWrite.load(std::memory_order_relaxed);
    }
  }
  QueuedPost& cell = postQueue[position % kQueueSize];
  snprintf(cell.text, sizeof(cell.text), "%s", text);
  cell.changes = changes;
  cell.sequence.store(position + 1, std::memory_order_release);
  return true;
}

bool Dequeue(char* text, size_t size, bool* changes) {
  QueuedPost& cell = postQueue[queueRead % kQueueSize];
  if (cell.sequence.load(std::memory_order_acquire) != queueRead + 1) return false;
  snprintf(text, size, "%s", cell.text);
  *changes = cell.changes;
  cell.sequence.store(queueRead + kQueueSize, std::memory_order_release);
  queueRead += 1;
  return true;
}

RECT ToRECT(const Rect& r) {
  RECT out = {r.effLeft, r.effTop, r.effRight, r.effBottom};
  return out;
}

}  // namespace

BarCtl::BarCtl(int32_t item, const Rect& area)
    : BaseCtl(item, area), laneIndex(item), ticksLeft(0), showTicks(216), burstState(0), barFont(nullptr) {
  guiThread = std::this_thread::get_id();
  ResetQueue();
  textRect = MakeRect(area.left + 4, area.top + 4, area.left + 450, area.bottom - 2);
  textRect.effLeft = textRect.left;
  textRect.effTop = textRect.top;
  textRect.effRight = textRect.right;
  textRect.effBottom = textRect.bottom;
  textRect.valid = true;
  text[0] = 0;
  barFont = CreateFontA(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  PostAction("standby", false);
}

BarCtl::~BarCtl() {
  if (barFont) DeleteObject(barFont);
}

void BarCtl::PostAction(const char* message, bool changes) {
  if (!message) return;
  if (std::this_thread::get_id() != guiThread || PostingFromHostCallback()) {
    if (!Enqueue(message, changes) && changes) droppedChange.store(true, std::memory_order_release);
    return;
  }
  if (App->Loading) return;
  // A plug-in that reports every edit would otherwise write a history state per report.
  if (ticksLeft > showTicks - 24 && strcmp(message, text) == 0 && strcmp(message, "param changed from plugin") == 0) {
    if (changes) burstState = App->HistoryPosition;
    return;
  }
  EndReportBurst();
  if (message != text) snprintf(text, sizeof(text), "%s", message);
  ticksLeft = showTicks;
  if (!changes) return;
  if (strcmp(text, "project saved") == 0) {
    App->Modified = false;
    App->UpdateTitle(true);
    return;
  }
  App->Modified = true;
  App->UpdateTitle(false);
  App->WriteNextHistoryState();
}

void BarCtl::EndReportBurst() {
  const int32_t state = burstState;
  burstState = 0;
  if (state > 0 && state == App->HistoryPosition && state == App->HistoryCount) App->RewriteHistoryState(state);
}

void BarCtl::OnTimer() {
  char queued[100];
  bool changes = false;
  App->ApplyFileWriteResults();
  while (Dequeue(queued, sizeof(queued), &changes)) PostAction(queued, changes);
  if (droppedChange.exchange(false, std::memory_order_acquire)) PostAction(kDroppedChangeText, true);

  if (ticksLeft == showTicks) {
    RECT area = ToRECT(textRect);
    InvalidateRect(MainWindowHandle, &area, FALSE);
    ticksLeft -= 1;
  } else if (ticksLeft > 0) {
    ticksLeft -= 1;
  } else if (ticksLeft < 0) {
    if (ticksLeft > -2) ticksLeft -= 1;  // stays negative without running down to an overflow
  } else if (!App->ExportRunning()) {
    text[0] = 0;
    RECT area = ToRECT(textRect);
    InvalidateRect(MainWindowHandle, &area, FALSE);
    ticksLeft = -1;
  }
  if (ticksLeft <= showTicks - 24) EndReportBurst();
}

void BarCtl::Draw() {
  // The bar's background is painted with the lane area; only the text is drawn here.
  HDC dc = BackBuffer ? BackBuffer->getDC() : nullptr;
  if (!dc || !text[0]) return;
  SetTextColor(dc, RGB(165, 165, 165));
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, barFont ? barFont : font);
  RECT area = ToRECT(textRect);
  DrawTextA(dc, text, -1, &area, 0);
}

void BarCtl::OnMouse(int32_t, int32_t, int32_t) {}

void BarCtl::Layout() {
  const int32_t top = rect.valid ? rect.effTop : rect.top;
  const int32_t bottom = rect.valid ? rect.effBottom : rect.bottom;
  textRect.top = textRect.effTop = top + 4;
  textRect.bottom = textRect.effBottom = bottom - 2;
}

void APP::PostStatus(const char* message, bool changes) {
  if (LaneCount > 1 && Lanes[1].used && Lanes[1].control) static_cast<BaseCtl*>(Lanes[1].control)->PostAction(message, changes);
}
