// Window layer core: classes, the handle table, the message queue, timers, the invalid region, the GUI-thread queue.
//
// Sections, in order:
//   Layer state            the calls other threads hand over (a fixed lock-free ring the audio
//                          thread can post into), the handle table, queues and timers
//   Helpers                invalidation, destroying a tree, and which message is taken next
//                          (posted, quit, paint, timer)
//   Internal interface     what the GTK and headless backends call back into
//   Start-up               the layer's init and the GUI thread's identity
//   Classes                window-class registration
//   Windows                create, show, move, size, destroy, text, owners, children
//   Messages and timers    the message loop calls, SendMessage, SetTimer/KillTimer
//   Painting               the invalid region, BeginPaint/EndPaint, UpdateWindow
//   Mouse capture          SetCapture/ReleaseCapture and where the mouse goes meanwhile
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <thread>

#include "WinGuiInternal.h"

namespace wingui {

namespace {

// Orders class names without regard to case, so "Edit" and "EDIT" are one key in the class map, as
// class names are on Windows.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// Carries the modifier and button state from the moment the message was queued. TakeMessage copies
// it to g.key_state when a key or mouse message comes out, so GetKeyState answers for that message
// and not for whatever is held down by then.
struct QueuedMessage {
  MSG msg;
  unsigned key_state;
};

// Calls from other threads. Fixed cells and atomics only, so the audio callback can post.
enum CrossKind { kCrossPost, kCrossInvalidate, kCrossUpdate, kCrossCall };
// Lives on the stack of the thread waiting in RunOnGui. The done flag is guarded by the mutex, so
// a spurious wake-up or a notify that comes before the wait does no harm.
struct SyncCall {
  std::function<void()> fn;
  std::mutex mutex;
  std::condition_variable signal;
  bool done = false;
};
// Which fields count depends on kind. An invalidation carries its erase flag in lparam, and a quit
// is a kCrossPost with no window, WM_QUIT as the message and the exit code in wparam.
struct CrossItem {
  int kind;
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  RECT rect;
  bool has_rect;
  SyncCall* sync;                   // kCrossCall waited on
  std::function<void()>* deferred;  // kCrossCall not waited on
};
// Must stay a power of two, because a position becomes a cell index by masking with kCrossCells -
// 1: position 4097 lands in cell 1.
constexpr size_t kCrossCells = 4096;
// The sequence says whose turn the cell is. It equals a position when the writer of that position
// may fill it, position + 1 once the item is readable, and position + 4096 after it has been read.
// Cell 0 goes 0, 1, 4096, 4097 and so on.
struct CrossCell {
  std::atomic<size_t> sequence;
  CrossItem item;
};

// The layer's whole state. The tables, queues and timers have no lock of their own: other threads
// reach them by way of the ring, and the GUI thread does the work.
struct State {
  Platform* platform = nullptr;
  std::thread::id gui_thread;
  std::atomic<bool> ready{false};
  std::string last_error;
  std::map<std::string, std::shared_ptr<WindowClass>, NoCaseLess> classes;
  std::map<uintptr_t, std::unique_ptr<Window>> windows;  // ordered by handle = creation order
  std::map<uintptr_t, std::unique_ptr<Menu>> menus;
  // Records of destroyed windows. They are kept because a window procedure further up the stack
  // may still be using its Window pointer; GetMessageA frees them once no procedure is running.
  std::vector<std::unique_ptr<Window>> graveyard;
  // Shared by windows and menus, so a value never names one of each. It only counts up, even
  // across a shutdown, so a stale handle is not found again as some newer window.
  uintptr_t next_handle = 0x10000;
  std::deque<QueuedMessage> posted;
  bool quit_pending = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  // Source of ids for timers that have no window; see SetTimer.
  UINT_PTR next_thread_timer = 0x7000;
  HWND capture = nullptr;
  HWND focus = nullptr;
  unsigned key_state = 0;
  int event_fd = -1;
  CrossCell* cells = nullptr;
  std::atomic<size_t> enqueue_pos{0};
  std::atomic<size_t> dequeue_pos{0};
  // Number of CallProc calls now on the stack. At zero no window procedure called that way can
  // still hold a record from the graveyard.
  int dispatch_depth = 0;
};

State g;
// A reserved value below the first real handle, 0x10000. It has no record, so the functions that
// accept it must test for it before they call Find.
const HWND kDesktopWindow = (HWND)(uintptr_t)1;

// Adds one to the event counter, which makes the descriptor readable. It is non-blocking, so a
// write that would overflow the counter fails at once; the descriptor is readable by then anyway,
// and the result can be ignored.
void WakeGui() {
  if (g.event_fd >= 0) {
    uint64_t one = 1;
    ssize_t written = write(g.event_fd, &one, sizeof(one));
    (void)written;
  }
}

// Puts an item in the ring from any thread, without locks or allocation. Returns false at once
// when the ring is full or not yet made; whether to retry or give up is the caller's choice.
bool PushCross(const CrossItem& item) {
  if (!g.cells) return false;
  size_t pos = g.enqueue_pos.load(std::memory_order_relaxed);
  CrossCell* cell;
  for (;;) {
    cell = &g.cells[pos & (kCrossCells - 1)];
    size_t seq = cell->sequence.load(std::memory_order_acquire);
    // Zero means the cell is free for this position, a negative value that it still holds an item
    // from one lap earlier, a positive one that another writer took the position first. The signed
    // difference keeps working if the counters wrap.
    intptr_t diff = (intptr_t)seq - (intptr_t)pos;
    if (diff == 0) {
      // Claims the position. When the exchange fails it loads the current value into pos, so the
      // loop simply tries again with that. Relaxed order is enough because the cell's sequence
      // publishes the data.
      if (g.enqueue_pos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      return false;  // full
    } else {
      pos = g.enqueue_pos.load(std::memory_order_relaxed);
    }
  }
  cell->item = item;
  // The release store must follow the copy of the item: a reader that sees pos + 1 with its
  // acquire load then also sees the whole item.
  cell->sequence.store(pos + 1, std::memory_order_release);
  WakeGui();
  return true;
}

// The reading half of the ring. It also returns false when the next cell has been claimed but not
// yet filled; the writer calls WakeGui after filling it, so the item is picked up on a later
// drain.
bool PopCross(CrossItem* item) {
  if (!g.cells) return false;
  size_t pos = g.dequeue_pos.load(std::memory_order_relaxed);
  CrossCell* cell;
  for (;;) {
    cell = &g.cells[pos & (kCrossCells - 1)];
    size_t seq = cell->sequence.load(std::memory_order_acquire);
    intptr_t diff = (intptr_t)seq - (intptr_t)(pos + 1);
    if (diff == 0) {
      if (g.dequeue_pos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      return false;  // empty
    } else {
      pos = g.dequeue_pos.load(std::memory_order_relaxed);
    }
  }
  *item = cell->item;
  // Hands the cell to the writer one lap ahead. After position 5 is read the sequence becomes
  // 4101, and position 4101 masks to cell 5 again.
  cell->sequence.store(pos + kCrossCells, std::memory_order_release);
  return true;
}

// Ends a waited-on call. With run false the function is skipped and only the waiter is released,
// as shutdown needs. The function runs before the lock is taken, so it never runs under the mutex.
void FinishSync(SyncCall* call, bool run) {
  if (run) call->fn();
  // Notifying with the lock held matters: the SyncCall is on the waiter's stack, and the waiter
  // cannot leave its wait and destroy it until this lock is released.
  std::lock_guard<std::mutex> lock(call->mutex);
  call->done = true;
  call->signal.notify_all();
}

void DrainCross();

uint64_t Now() { return g.platform ? g.platform->NowMs() : 0; }

// Null and stale handles give nullptr. Code that calls a window procedure must look its window up
// again afterwards, since the procedure may have destroyed it.
Window* Find(HWND handle) {
  if (!handle) return nullptr;
  auto it = g.windows.find((uintptr_t)handle);
  return it == g.windows.end() ? nullptr : it->second.get();
}

// A window shows only if it and every parent above it are visible and not being destroyed. Owners
// are not consulted.
bool IsVisibleChain(Window* w) {
  while (w) {
    if (!w->visible || w->destroying) return false;
    w = Find(w->parent);
  }
  return true;
}

// The one way the layer enters a window's procedure. A handle without a record yields 0. The
// record is not touched after the call, because the procedure may have destroyed the window.
LRESULT CallProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(handle);
  if (!w || !w->proc) return 0;
  WNDPROC proc = w->proc;
  g.dispatch_depth++;
  LRESULT result = proc(handle, message, wparam, lparam);
  g.dispatch_depth--;
  return result;
}

// Zero for a child even when its menu field is set, since only top-level windows have a bar.
int MenuBarHeightOf(Window* w) { return (w->menu && !w->parent) ? g.platform->MenuBarHeight(w) : 0; }

// A top-level window's place while it is neither maximised nor minimised is its restored rectangle.
void KeepNormalRect(Window* w) {
  if (w->parent || w->maximized || w->minimized) return;
  w->normal = {w->x, w->y, w->x + w->width, w->y + w->height};
}

// Windows the layer draws itself: the program's own classes and owner-drawn statics. The other
// controls are drawn by the platform and get no surface: a combo box's height is its dropped list's,
// which for a long list is far taller than any screen.
bool DrawsOwnSurface(const Window* w) {
  return w->control == kControlNone || (w->control == kControlStatic && (w->style & 0x1F) == SS_OWNERDRAW);
}

// Keeps one 32-bit pixel per client pixel. Clamping each side to zero first stops a negative size
// from turning into a huge size_t.
void ResizeSurface(Window* w) {
  size_t count = 0;
  if (DrawsOwnSurface(w)) count = (size_t)std::max(w->client_width, 0) * (size_t)std::max(w->client_height, 0);
  // Only a different pixel count gives a new buffer. Going from 200x100 to 100x200 keeps the old
  // pixels, and ApplySize then invalidates the whole client area so that they are redrawn.
  if (w->surface.size() != count) w->surface.assign(count, 0xFF000000u);
}

// Replaces the region with the full client area. Controls drawn by the platform are skipped, as
// they have no surface to paint.
void InvalidateWhole(Window* w, bool erase) {
  if (!DrawsOwnSurface(w)) return;
  if (w->client_width <= 0 || w->client_height <= 0) return;
  w->invalid = true;
  w->invalid_rect = {0, 0, w->client_width, w->client_height};
  w->invalid_rects.assign(1, w->invalid_rect);
  // An erase request sticks: a later invalidation without erase does not cancel it. BeginPaint and
  // ValidateRect clear it.
  w->erase = w->erase || erase;
}

// Edges that only touch do not meet, because right and bottom are exclusive: {0,0,10,10} and
// {10,0,20,10} stay separate.
bool RectsMeet(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT RectUnion(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Adds a rectangle to the region. A paint then redraws only these rectangles, so several small
// areas far apart (a playhead, a clock, a meter) do not cost the whole span between them.
void AddInvalidRect(Window* w, RECT r) {
  // Without a pending region, whatever is left in the list is out of date. This reads w->invalid,
  // so callers must set that flag after this call and not before.
  if (!w->invalid) w->invalid_rects.clear();
  // Merges every listed rectangle that overlaps r, so the list stays free of overlaps. With
  // {0,22,8,30} and {5,32,25,40} listed, r = {20,20,30,35} misses the first and meets the second,
  // growing to {5,20,30,40}. The restart then finds that it meets the first, and one rectangle
  // {0,20,30,40} remains.
  for (size_t i = 0; i < w->invalid_rects.size();) {
    if (RectsMeet(w->invalid_rects[i], r)) {
      r = RectUnion(r, w->invalid_rects[i]);
      w->invalid_rects.erase(w->invalid_rects.begin() + (long)i);
      i = 0;  // the grown rectangle may now meet one already passed
    } else {
      i++;
    }
  }
  w->invalid_rects.push_back(r);
  RECT bounds = w->invalid_rects[0];
  for (const RECT& each : w->invalid_rects) bounds = RectUnion(bounds, each);
  // Past the limit the list collapses into its bounding box: some extra area is redrawn, but the
  // list and the cost of merging stay small.
  if (w->invalid_rects.size() > kMaxInvalidRects) w->invalid_rects.assign(1, bounds);
  w->invalid_rect = bounds;
}

// A null rectangle means the whole client area. Others are cut to it: in a 100x50 client,
// {-10,20,40,80} becomes {0,20,40,50}. If nothing is left the region does not change.
void InvalidateCore(HWND handle, const RECT* rect, bool erase) {
  Window* w = Find(handle);
  if (!w) return;
  RECT r = rect ? *rect : RECT{0, 0, w->client_width, w->client_height};
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, w->client_width);
  r.bottom = std::min<LONG>(r.bottom, w->client_height);
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Must come before w->invalid is set, because AddInvalidRect takes a clear flag to mean that the
  // old list can be dropped.
  AddInvalidRect(w, r);
  w->invalid = true;
  w->erase = w->erase || erase;
}

// Sends WM_PAINT directly, ahead of everything queued. A hidden window keeps its region and is
// painted once it is visible.
void UpdateCore(HWND handle) {
  Window* w = Find(handle);
  if (w && w->invalid && IsVisibleChain(w)) CallProc(handle, WM_PAINT, 0, 0);
}

// Carries out, on the GUI thread and in ring order, what other threads handed over. Posts only
// join the message queue, while invalidations, updates and calls take effect right here.
void DrainCross() {
  CrossItem item;
  while (PopCross(&item)) {
    switch (item.kind) {
      case kCrossPost:
        // A quit becomes the flag and not a queued message, so it is delivered after the messages
        // already posted, just as PostQuitMessage does on the GUI thread.
        if (!item.window && item.message == WM_QUIT) {
          g.quit_pending = true;
          g.quit_code = (int)item.wparam;
        } else if (!item.window || Find(item.window)) {
          g.posted.push_back({{item.window, item.message, item.wparam, item.lparam, (DWORD)Now(), {0, 0}}, g.key_state});
        }
        break;
      case kCrossInvalidate:
        InvalidateCore(item.window, item.has_rect ? &item.rect : nullptr, item.lparam != 0);
        break;
      case kCrossUpdate:
        UpdateCore(item.window);
        break;
      case kCrossCall:
        if (item.sync) FinishSync(item.sync, true);
        // The item owns the heap copy made by PostToGui, so it is freed once it has run.
        if (item.deferred) {
          (*item.deferred)();
          delete item.deferred;
        }
        break;
    }
  }
}

// Takes the next message in the order posted, quit, paint, timer. False when there is none.
bool TakeMessage(MSG* out, bool remove) {
  // Comes first so that posts, paints and quits from other threads take part in the choice below.
  DrainCross();
  if (!g.posted.empty()) {
    QueuedMessage q = g.posted.front();
    // A peek leaves the message at the front, so the next call returns the same one.
    if (remove) g.posted.pop_front();
    *out = q.msg;
    if (q.msg.message >= WM_KEYDOWN && q.msg.message <= WM_SYSKEYUP) g.key_state = q.key_state;
    if (q.msg.message >= WM_MOUSEMOVE && q.msg.message <= WM_MOUSEWHEEL) g.key_state = q.key_state;
    return true;
  }
  // Looked at only when no posted message is left, so everything posted before the quit is still
  // handled.
  if (g.quit_pending) {
    *out = MSG{nullptr, WM_QUIT, (WPARAM)(intptr_t)g.quit_code, 0, (DWORD)Now(), {0, 0}};
    if (remove) g.quit_pending = false;
    return true;
  }
  // Goes through the windows in creation order. Taking the message does not clear the region; only
  // BeginPaint or ValidateRect does, so a procedure that calls neither is sent WM_PAINT again and
  // again.
  for (auto& entry : g.windows) {
    Window* w = entry.second.get();
    if (w->invalid && IsVisibleChain(w)) {
      *out = MSG{w->handle, WM_PAINT, 0, 0, (DWORD)Now(), {0, 0}};
      return true;
    }
  }
  uint64_t now = Now();
  for (Timer& t : g.timers) {
    if (t.due <= now) {
      *out = MSG{t.window, WM_TIMER, t.id, (LPARAM)(uintptr_t)t.proc, (DWORD)now, {0, 0}};
      // The next tick counts from now and not from the missed due time, so ticks do not pile up.
      // With period 10 and due 100, a timer taken at 135 gives one message and is next due at 145.
      if (remove) t.due = now + t.period;
      return true;
    }
  }
  return false;
}

// Milliseconds until the earliest timer, 0 if one is overdue, -1 if there are none. With now at
// 1480 and a timer due at 1500 it is 20. The cap keeps the value inside an int; GetMessageA just
// goes round its loop again after a capped wait.
int NextTimerWait() {
  if (g.timers.empty()) return -1;
  uint64_t now = Now();
  uint64_t next = UINT64_MAX;
  for (const Timer& t : g.timers) next = std::min(next, t.due);
  return next <= now ? 0 : (int)std::min<uint64_t>(next - now, 1000000);
}

// Takes the window size with the menu bar included: a height of 480 with a 25-pixel bar leaves a
// client height of 455. The fields, restored rectangle, surface and region are all updated before
// WM_SIZE goes out, so the handler sees the new state.
void ApplySize(Window* w, int width, int height, bool send) {
  int old_client_w = w->client_width, old_client_h = w->client_height;
  int old_w = w->width, old_h = w->height;
  w->width = width;
  w->height = height;
  w->client_width = std::max(0, width);
  w->client_height = std::max(0, height - MenuBarHeightOf(w));
  KeepNormalRect(w);
  ResizeSurface(w);
  bool changed = old_client_w != w->client_width || old_client_h != w->client_height;
  if (changed) InvalidateWhole(w, true);
  // Must stay last, since the WM_SIZE handler may destroy the window and leave w unusable.
  if (send && (changed || old_w != width || old_h != height)) {
    CallProc(w->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client_width, w->client_height));
  }
}

void DestroyCore(HWND handle);

// The second half of destroying: children go before their parent, each gets WM_NCDESTROY, and then
// its native window and record are removed.
void DestroyTree(HWND handle) {
  Window* w = Find(handle);
  if (!w) return;
  // The handles are gathered first, because the recursion erases entries from the very map being
  // walked.
  std::vector<HWND> children;
  for (auto& entry : g.windows)
    if (entry.second->parent == handle) children.push_back(entry.second->handle);
  for (HWND child : children) DestroyTree(child);
  w = Find(handle);
  if (!w) return;
  // Timers and queued messages go with the window, so the loop does not hand out messages for a
  // handle that no longer exists.
  g.timers.erase(std::remove_if(g.timers.begin(), g.timers.end(), [&](const Timer& t) { return t.window == handle; }),
                 g.timers.end());
  if (g.capture == handle) g.capture = nullptr;
  if (g.focus == handle) g.focus = nullptr;
  g.posted.erase(std::remove_if(g.posted.begin(), g.posted.end(),
                                [&](const QueuedMessage& q) { return q.msg.hwnd == handle; }),
                 g.posted.end());
  // The record is still in the table at this point, so the procedure can look up its window data
  // one last time.
  CallProc(handle, WM_NCDESTROY, 0, 0);
  w = Find(handle);
  if (!w) return;
  if (w->menu && !w->parent) {
    HMENU menu = w->menu;
    w->menu = nullptr;
    DestroyMenu(menu);
  }
  g.platform->DestroyNative(w);
  auto it = g.windows.find((uintptr_t)handle);
  // Moved and not freed, because callers up the stack may still hold the pointer.
  g.graveyard.push_back(std::move(it->second));
  g.windows.erase(it);
}

// The first half of destroying: WM_DESTROY goes to the parent before its children, while all
// records still exist. Marking a child first makes a DestroyWindow on it from a handler return
// FALSE and not start a second destruction.
void SendDestroy(HWND handle) {
  CallProc(handle, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  for (auto& entry : g.windows)
    if (entry.second->parent == handle) children.push_back(entry.second->handle);
  for (HWND child : children) {
    Window* c = Find(child);
    if (c) c->destroying = true;
    SendDestroy(child);
  }
}

// Destroys a window with everything it owns and contains. The destroying flag is the guard against
// re-entry: a handler that calls DestroyWindow again from WM_DESTROY gets nowhere.
void DestroyCore(HWND handle) {
  Window* w = Find(handle);
  if (!w || w->destroying) return;
  // Owned windows go first, as they do with their owner on Windows.
  std::vector<HWND> owned;
  for (auto& entry : g.windows)
    if (entry.second->owner == handle) owned.push_back(entry.second->handle);
  for (HWND o : owned) DestroyCore(o);
  // Destroying the owned windows ran their procedures, which may have destroyed this window too.
  w = Find(handle);
  if (!w || w->destroying) return;
  // Set before any message is sent. From here on IsWindow says FALSE, and searches and size
  // changes skip the window, though it still receives its last messages.
  w->destroying = true;
  if (w->visible) {
    w->visible = false;
    g.platform->ShowNative(w);
  }
  SendDestroy(handle);
  DestroyTree(handle);
}

// An entry of the same name is replaced, so callers that must not replace one check beforehand.
// Windows hold the class by shared_ptr, so the old record lives as long as its windows.
std::shared_ptr<WindowClass> AddClass(const char* name, UINT style, WNDPROC proc, HBRUSH background) {
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->style = style;
  c->proc = proc;
  c->background = background;
  g.classes[c->name] = c;
  return c;
}

// Decides which native control stands behind a window; kControlNone means that the program paints
// it. For buttons the low four bits of the style choose the type, and what is neither a group box
// nor a check box becomes a plain button.
ControlKind KindOf(const std::string& class_name, DWORD style) {
  if (!strcasecmp(class_name.c_str(), "EDIT")) return kControlEdit;
  if (!strcasecmp(class_name.c_str(), "COMBOBOX")) return kControlCombo;
  if (!strcasecmp(class_name.c_str(), "static")) return kControlStatic;
  if (!strcasecmp(class_name.c_str(), "BUTTON")) {
    DWORD kind = style & 0xF;
    if (kind == BS_GROUPBOX) return kControlGroupBox;
    if (kind == BS_AUTOCHECKBOX || kind == 2) return kControlCheckBox;
    return kControlButton;
  }
  return kControlNone;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Internal interface
// ---------------------------------------------------------------------------------------------

Window* FindWindowRecord(HWND handle) { return Find(handle); }
Platform* CurrentPlatform() { return g.platform; }
// The acquire load pairs with the release store at the end of WinGuiInit: a thread that sees true
// also sees the ring, the event descriptor and the GUI thread's id.
bool IsReady() { return g.ready.load(std::memory_order_acquire); }
bool OnGuiThread() { return IsReady() && std::this_thread::get_id() == g.gui_thread; }

Menu* FindMenuRecord(HMENU handle) {
  auto it = g.menus.find((uintptr_t)handle);
  return it == g.menus.end() ? nullptr : it->second.get();
}

// The map owns the menu; the caller gets only the handle and must end it through DeleteMenuRecord.
HMENU NewMenuRecord(bool bar) {
  auto m = std::make_unique<Menu>();
  m->handle = (HMENU)(g.next_handle++);
  m->bar = bar;
  HMENU handle = m->handle;
  g.menus[(uintptr_t)handle] = std::move(m);
  return handle;
}

void DeleteMenuRecord(HMENU handle) { g.menus.erase((uintptr_t)handle); }

int EventFd() { return g.event_fd; }

// Records a focus change that the native side reports. Unlike SetFocus it does not call the
// platform back, which avoids an echo.
void NoteFocus(HWND window) {
  if (Find(window)) g.focus = window;
}

// A snapshot in creation order, including windows that are being destroyed. The pointers are
// borrowed and do not outlast the next time the graveyard is emptied.
std::vector<Window*> AllWindows() {
  std::vector<Window*> all;
  for (auto& entry : g.windows) all.push_back(entry.second.get());
  return all;
}

// Queues a call without waiting for it to run, even from the GUI thread itself. It allocates, and
// it sleeps while the ring is full, so it does not suit a thread that must not block; PostMessageA
// and InvalidateRect do.
void PostToGui(std::function<void()> fn) {
  if (!IsReady()) return;
  CrossItem item{};
  item.kind = kCrossCall;
  item.deferred = new std::function<void()>(std::move(fn));
  while (!PushCross(item)) usleep(1000);
}

// Runs fn on the GUI thread and returns when it has finished. On the GUI thread it runs at once,
// since waiting for itself would never end. When the layer is not ready fn is not called, so
// results the caller keeps must have sensible starting values.
void RunOnGui(const std::function<void()>& fn) {
  if (!IsReady() || OnGuiThread()) {
    if (IsReady()) fn();
    return;
  }
  SyncCall call;
  call.fn = fn;
  CrossItem item{};
  item.kind = kCrossCall;
  item.sync = &call;
  while (!PushCross(item)) {
    if (!IsReady()) return;
    usleep(1000);
  }
  std::unique_lock<std::mutex> lock(call.mutex);
  // Also returns when shutdown releases the call without having run fn.
  call.signal.wait(lock, [&] { return call.done; });
}

// Entry for the backend's input. The event is queued and not sent, together with the key state of
// that moment.
void PostInput(HWND window, UINT message, WPARAM wparam, LPARAM lparam, unsigned key_state) {
  if (!Find(window)) return;
  // While a window has the capture, moves and button messages go to it, with the position
  // converted by way of the screen. If the window's client origin is (100,100) and the capturing
  // one's (300,150), the point (250,80) is (350,180) on screen and arrives as (50,30). The wheel
  // lies above this range and stays with its window.
  if (g.capture && g.capture != window && message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP) {
    POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ClientToScreen(window, &p);
    ScreenToClient(g.capture, &p);
    window = g.capture;
    lparam = MAKELPARAM(p.x, p.y);
  }
  g.posted.push_back({{window, message, wparam, lparam, (DWORD)Now(), {0, 0}}, key_state});
}

void NativeResized(HWND window, int client_width, int client_height) {
  Window* w = Find(window);
  if (!w || w->destroying) return;
  // Stops the echo when the native side reports a size that the layer itself has just asked for.
  if (client_width == w->client_width && client_height == w->client_height) return;
  // The backend reports the client size, while ApplySize expects the menu bar included and takes
  // it off again, so it is added here.
  ApplySize(w, client_width, client_height + MenuBarHeightOf(w), true);
}

// Stores the new place without sending a message. For a top-level window, x and y are the frame's
// corner, and the frame's left and top widths lead from there to the client area.
void NativeMoved(HWND window, int x, int y, int frame_left, int frame_top) {
  Window* w = Find(window);
  if (!w) return;
  w->x = x;
  w->y = y;
  if (!w->parent) {
    w->frame_left = frame_left;
    w->frame_top = frame_top;
  }
  KeepNormalRect(w);
}

void NativeStateChanged(HWND window, bool maximized, bool minimized) {
  Window* w = Find(window);
  if (!w || w->parent) return;
  w->maximized = maximized;
  w->minimized = minimized;
  // Must follow the two flags: on maximising or minimising the restored rectangle is then left
  // alone, and once both are clear it follows the window again.
  KeepNormalRect(w);
}

// Posted and not sent, so the command runs from the message loop and not inside the backend's menu
// callback. A zero high word and a zero lparam mark it as coming from a menu.
void MenuChosen(HWND window, UINT_PTR id) { PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// Tells the parent at once, with the control's id in the low word, the notification code in the
// high word and the control's handle in lparam.
void ControlNotify(HWND control, WORD code) {
  Window* w = Find(control);
  if (!w || !w->parent) return;
  CallProc(w->parent, WM_COMMAND, MAKEWPARAM(w->control_id, code), (LPARAM)control);
}

// A message without a window does nothing when dispatched, but it makes GetMessageA return, so a
// modal loop gets to test its end condition.
void WakeModalLoop() {
  if (OnGuiThread()) g.posted.push_back({{nullptr, WM_NULL, 0, 0, (DWORD)Now(), {0, 0}}, g.key_state});
}

bool PumpOneModal() {
  MSG msg;
  if (!GetMessageA(&msg, nullptr, 0, 0)) {
    // The quit was taken from the queue here, but it is meant for the outer loop too, so it is
    // raised again with the same code. False tells the modal loop to stop.
    PostQuitMessage((int)msg.wParam);
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

}  // namespace wingui

using namespace wingui;

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

static PlatformMaker headless_maker = nullptr;

// The headless backend is reached only through this pointer, so the core does not depend on it
// being linked. It has to be set before WinGuiInit.
void wingui::SetHeadlessPlatformMaker(PlatformMaker maker) { headless_maker = maker; }

// The calling thread becomes the GUI thread. A second call while the layer is running returns true
// and changes nothing; on failure nothing is set but the error text.
bool WinGuiInit(WinGuiBackend backend, int* argc, char*** argv) {
  if (IsReady()) return true;
  std::string error;
  Platform* platform = nullptr;
  if (backend == kWinGuiGtk) {
    platform = NewGtkPlatform(argc, argv, &error);
  } else if (headless_maker) {
    platform = headless_maker();
  } else {
    error = "no headless backend is linked";
  }
  if (!platform) {
    g.last_error = error.empty() ? "cannot start the window system" : error;
    return false;
  }
  g.platform = platform;
  g.gui_thread = std::this_thread::get_id();
  g.event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  g.cells = new CrossCell[kCrossCells];
  // Each cell starts out free for the position equal to its index, which PushCross takes as a
  // difference of zero.
  for (size_t i = 0; i < kCrossCells; i++) g.cells[i].sequence.store(i, std::memory_order_relaxed);
  g.enqueue_pos = 0;
  g.dequeue_pos = 0;
  // The standard controls and the dialog class are ordinary entries, so CreateWindowExA needs no
  // special case for them, and RegisterClassA refuses their names while they are registered.
  AddClass("EDIT", 0, ControlProc, nullptr);
  AddClass("BUTTON", 0, ControlProc, nullptr);
  AddClass("COMBOBOX", 0, ControlProc, nullptr);
  AddClass("static", 0, ControlProc, nullptr);
  // Windows writes a system colour brush as the colour index plus one, so that index 0 is not
  // mistaken for no brush.
  AddClass("#32770", 0, DialogProcDefault, (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1));
  // Has to be the last step: as soon as other threads see it, they use the ring and compare their
  // id with gui_thread.
  g.ready.store(true, std::memory_order_release);
  return true;
}

bool WinGuiIsGuiThread() { return OnGuiThread(); }
// Only the pointer is kept, so arg must stay valid until fn has run. A call still in the ring at
// shutdown is dropped without running.
void WinGuiPostCall(void (*fn)(void*), void* arg) { PostToGui([fn, arg] { fn(arg); }); }
const char* WinGuiLastError() { return g.last_error.c_str(); }

// Works only on the GUI thread and is ignored elsewhere. The order matters: windows go while the
// platform still exists, then new calls are turned away, then waiting threads are released, and
// the ring and platform go last.
void WinGuiShutdown() {
  if (!IsReady() || !OnGuiThread()) return;
  std::vector<HWND> tops;
  for (auto& entry : g.windows)
    if (!entry.second->parent) tops.push_back(entry.second->handle);
  // Owned windows are in this list as well and may have gone with their owner by now; DestroyCore
  // ignores handles it cannot find.
  for (HWND h : tops) DestroyCore(h);
  ShutdownDialogs();
  // Cleared before the ring is drained, so threads that ask from now on are refused and do not
  // queue more work.
  g.ready.store(false, std::memory_order_release);
  // Release whoever still waits on the GUI thread.
  CrossItem item;
  while (PopCross(&item)) {
    if (item.sync) FinishSync(item.sync, false);
    delete item.deferred;
  }
  ShutdownGdi();
  g.windows.clear();
  g.graveyard.clear();
  g.menus.clear();
  g.classes.clear();
  g.posted.clear();
  g.timers.clear();
  g.quit_pending = false;
  g.capture = g.focus = nullptr;
  g.key_state = 0;
  delete[] g.cells;
  g.cells = nullptr;
  delete g.platform;  // its watch on the descriptor goes first
  g.platform = nullptr;
  close(g.event_fd);
  g.event_fd = -1;
}

// ---------------------------------------------------------------------------------------------
// Classes
// ---------------------------------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  return CallOnGui<ATOM>([&]() -> ATOM {
    if (g.classes.count(wc->lpszClassName)) return 0;
    AddClass(wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hbrBackground);
    // Counts up with the number of classes: the first one a program adds to the five built in
    // gives 0xC006. It is never 0, which means failure. Windows are created by class name, not by
    // this value.
    return (ATOM)(0xC000 + (g.classes.size() & 0x3FFF));
  });
}

// Passes on all but the structure size and the small icon, which the older structure has no place
// for. The initialiser goes by position, so its order must match WNDCLASSA.
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc) return 0;
  WNDCLASSA plain = {wc->style,         wc->lpfnWndProc, wc->cbClsExtra,   wc->cbWndExtra,   wc->hInstance,
                     wc->hIcon,         wc->hCursor,     wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName};
  return RegisterClassA(&plain);
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  if (!name) return FALSE;
  return CallOnGui<BOOL>([&]() -> BOOL {
    auto it = g.classes.find(name);
    if (it == g.classes.end()) return FALSE;
    for (auto& entry : g.windows)
      if (entry.second->window_class == it->second) return FALSE;  // still in use
    g.classes.erase(it);
    return TRUE;
  });
}

// With out null this only tests whether the class exists. The name handed back points into the
// class record, so it must not be used after the class is gone.
BOOL GetClassInfoA(HINSTANCE, LPCSTR name, WNDCLASSA* out) {
  if (!name) return FALSE;
  return CallOnGui<BOOL>([&]() -> BOOL {
    auto it = g.classes.find(name);
    if (it == g.classes.end()) return FALSE;
    if (out) {
      memset(out, 0, sizeof(*out));
      out->style = it->second->style;
      out->lpfnWndProc = it->second->proc;
      out->hbrBackground = it->second->background;
      out->lpszClassName = it->second->name.c_str();
    }
    return TRUE;
  });
}

int GetClassNameA(HWND window, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  return CallOnGui<int>([&]() -> int {
    Window* w = Find(window);
    buffer[0] = 0;
    if (!w) return 0;
    // A long name is cut to fit, and the length returned is that of the cut text: "EDIT" in a
    // buffer of 4 gives "EDI" and 3.
    snprintf(buffer, (size_t)size, "%s", w->window_class->name.c_str());
    return (int)strlen(buffer);
  });
}

// ---------------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param) {
  // Creation runs in a fixed order: check, fill the record, enter it in the table, make the native
  // window, attach the menu, WM_CREATE, WM_SIZE, show. The procedure may destroy the window in any
  // of these messages, hence the repeated lookups.
  if (!IsReady() || !class_name) return nullptr;
  return CallOnGui<HWND>([&]() -> HWND {
    auto it = g.classes.find(class_name);
    if (it == g.classes.end()) return nullptr;
    if (parent && !Find(parent)) return nullptr;
    if ((style & WS_CHILD) && !parent) return nullptr;
    auto record = std::make_unique<Window>();
    Window* w = record.get();
    w->handle = (HWND)(g.next_handle++);
    w->window_class = it->second;
    w->proc = it->second->proc;
    w->style = style;
    w->ex_style = ex_style;
    w->title = title ? title : "";
    w->control = KindOf(it->second->name, style);
    // The same argument is a control id for a child and a menu handle for a top-level window. Only
    // a child gets a parent; for others the given window leads to the owner.
    if (style & WS_CHILD) {
      w->parent = parent;
      w->control_id = (int)(intptr_t)menu_or_id;
    } else if (parent) {
      // The owner of a top-level window is the top-level window of the given one.
      Window* o = Find(parent);
      while (o && o->parent) o = Find(o->parent);
      w->owner = o ? o->handle : nullptr;
    }
    // As on Windows, a default x makes y count as default too, and below a default width does the
    // same for the height.
    w->x = x == CW_USEDEFAULT ? 64 : x;
    w->y = x == CW_USEDEFAULT ? 64 : y;
    if (width == CW_USEDEFAULT) {
      width = 640;
      height = 480;
    }
    w->width = std::max(0, width);
    w->height = std::max(0, height);
    // No menu is attached yet, so the client area is the whole window.
    w->client_width = w->width;
    w->client_height = w->height;
    KeepNormalRect(w);
    ResizeSurface(w);
    InvalidateWhole(w, true);
    w->accept_files = (ex_style & WS_EX_ACCEPTFILES) != 0;
    HWND handle = w->handle;
    // The record must be in the table before the native window is made and WM_CREATE is sent, as
    // both callbacks and CallProc find windows by handle.
    g.windows[(uintptr_t)handle] = std::move(record);
    g.platform->CreateNative(w);
    if (!(style & WS_CHILD) && menu_or_id) SetMenu(handle, menu_or_id);

    // CREATESTRUCTA puts height before width and y before x. The size here has its defaults
    // already filled in, while x and y are passed as given.
    CREATESTRUCTA cs = {param, instance, menu_or_id, parent, height, width, y, x, (LONG)style,
                        title,  class_name, ex_style};
    // A result of -1 from WM_CREATE refuses the window, and the caller gets null.
    if (CallProc(handle, WM_CREATE, 0, (LPARAM)&cs) == -1) {
      DestroyCore(handle);
      return nullptr;
    }
    w = Find(handle);
    if (!w || w->destroying) return nullptr;
    // Sent for every new window, even if its size never changed, so that a program can do its
    // layout in WM_SIZE alone.
    CallProc(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client_width, w->client_height));
    w = Find(handle);
    // The procedure may have shown the window itself by now; then it is not shown twice.
    if (w && (style & WS_VISIBLE) && !w->visible) ShowWindow(handle, SW_SHOW);
    return Find(handle) ? handle : nullptr;
  });
}

HWND CreateWindowA(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
                   HMENU menu_or_id, HINSTANCE instance, void* param) {
  return CreateWindowExA(0, class_name, title, style, x, y, width, height, parent, menu_or_id, instance, param);
}

BOOL DestroyWindow(HWND window) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w || w->destroying) return FALSE;
    DestroyCore(window);
    return TRUE;
  });
}

// FALSE as soon as destruction begins, although the record exists and receives messages for a
// little longer.
BOOL IsWindow(HWND window) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    return w && !w->destroying;
  });
}

BOOL IsWindowVisible(HWND window) {
  return CallOnGui<BOOL>([&]() -> BOOL { return IsVisibleChain(Find(window)); });
}

// Returns whether the window was visible before. WM_SHOWWINDOW goes out only on a real change, but
// the platform is told each time, so a command such as maximise also reaches a window already on
// screen.
BOOL ShowWindow(HWND window, int show) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w || w->destroying) return FALSE;
    BOOL was_visible = w->visible;
    bool visible = show != SW_HIDE;
    w->show_command = show;
    if (visible != (bool)w->visible) {
      w->visible = visible;
      CallProc(window, WM_SHOWWINDOW, visible, 0);
    }
    w = Find(window);
    if (w) g.platform->ShowNative(w);
    return was_visible;
  });
}

BOOL UpdateWindow(HWND window) {
  if (!IsReady()) return FALSE;
  if (!OnGuiThread()) {
    // Asynchronous from other threads: the audio callback may ask for a repaint and must not wait.
    CrossItem item{};
    item.kind = kCrossUpdate;
    item.window = window;
    return PushCross(item);
  }
  if (!Find(window)) return FALSE;
  UpdateCore(window);
  return TRUE;
}

// Moves, sizes, shows or hides as the flags say; the stacking order argument is ignored.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w || w->destroying) return FALSE;
    if (!(flags & SWP_NOMOVE)) {
      w->x = x;
      w->y = y;
      KeepNormalRect(w);
    }
    // False only when both the move and the size are switched off. The platform is then left
    // alone, unless SWP_FRAMECHANGED asks for LimitsNative.
    const bool placed = (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
    if (placed) g.platform->PlaceNative(w);
    if (!(flags & SWP_NOSIZE)) ApplySize(w, width, height, true);
    w = Find(window);
    // The first placement still had the old size; this one passes on the size that ApplySize has
    // just stored. WM_SIZE may have destroyed the window, hence the new lookup.
    if (w && (flags & SWP_NOSIZE) == 0) g.platform->PlaceNative(w);
    if (w && !placed && (flags & SWP_FRAMECHANGED)) g.platform->LimitsNative(w);
    if (w && (flags & SWP_SHOWWINDOW)) ShowWindow(window, SW_SHOW);
    if (w && (flags & SWP_HIDEWINDOW)) ShowWindow(window, SW_HIDE);
    return TRUE;
  });
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Goes through WM_SETTEXT, so a window procedure can act on the new text or refuse it. Null counts
// as an empty text.
BOOL SetWindowTextA(HWND window, LPCSTR text) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w) return FALSE;
    return (BOOL)CallProc(window, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
  });
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  return CallOnGui<int>([&]() -> int {
    // A procedure that does not fill the buffer then leaves an empty string and not the caller's
    // old bytes.
    buffer[0] = 0;
    if (!Find(window)) return 0;
    return (int)CallProc(window, WM_GETTEXT, (WPARAM)size, (LPARAM)buffer);
  });
}

int GetWindowTextLengthA(HWND window) {
  return CallOnGui<int>([&]() -> int { return Find(window) ? (int)CallProc(window, WM_GETTEXTLENGTH, 0, 0) : 0; });
}

// Before start-up there is no platform to ask, so a plain 1920x1080 screen stands in and callers
// still get a usable size.
static void DesktopRects(RECT* screen, RECT* work) {
  if (IsReady()) {
    g.platform->Desktop(screen, work);
  } else {
    *screen = {0, 0, 1920, 1080};
    *work = *screen;
  }
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  if (window == kDesktopWindow) {
    RECT screen, work;
    DesktopRects(&screen, &work);
    *rect = {0, 0, screen.right - screen.left, screen.bottom - screen.top};
    return TRUE;
  }
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w) return FALSE;
    *rect = {0, 0, w->client_width, w->client_height};
    return TRUE;
  });
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  if (window == kDesktopWindow) {
    RECT work;
    DesktopRects(rect, &work);
    return TRUE;
  }
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w) return FALSE;
    POINT origin = {0, 0};
    // A child's x and y count from its parent's client area and need converting. With the parent's
    // client origin at (105,130) on screen, a child at (10,20) starts at (115,150).
    if (w->parent) {
      origin = {w->x, w->y};
      ClientToScreen(w->parent, &origin);
    } else {
      origin = {w->x, w->y};
    }
    *rect = {origin.x, origin.y, origin.x + w->width, origin.y + w->height};
    return TRUE;
  });
}

// Only the top edge moves: with a 25-pixel bar {0,0,640,480} becomes {0,-25,640,480}. A window
// made 505 high then has a client height of 480 once its menu is attached.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL menu, DWORD) {
  if (!rect) return FALSE;
  // The window manager's frame is not ours: only the menu bar lies outside the client area.
  if (menu && IsReady()) rect->top -= CallOnGui<int>([] { return g.platform->MenuBarHeight(nullptr); });
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!point) return FALSE;
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w) return FALSE;
    // A top-level window's x, y is its frame's corner, as SetWindowPos takes it; the client area
    // lies inside the frame and below the menu bar.
    while (w) {
      // Adds one level per pass. For a child at (10,20) in a window at (100,100) with a frame of 5
      // and 30 and a 25-pixel menu bar, the child's point (0,0) becomes (10,20) and then
      // (115,175).
      point->x += w->x + (w->parent ? 0 : w->frame_left);
      point->y += w->y + (w->parent ? 0 : w->frame_top) + MenuBarHeightOf(w);
      w = Find(w->parent);
    }
    return TRUE;
  });
}

// The conversion is a pure shift, so it finds where the client origin lies on screen and subtracts
// that. With the origin at (115,175), (120,180) becomes (5,5).
BOOL ScreenToClient(HWND window, POINT* point) {
  if (!point) return FALSE;
  POINT origin = {0, 0};
  if (!ClientToScreen(window, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// For a top-level window this gives the owner, as on Windows, so a result does not prove that the
// window is a child.
HWND GetParent(HWND window) {
  return CallOnGui<HWND>([&]() -> HWND {
    Window* w = Find(window);
    return w ? (w->parent ? w->parent : w->owner) : nullptr;
  });
}

HWND GetWindow(HWND window, UINT relation) {
  return CallOnGui<HWND>([&]() -> HWND {
    Window* w = Find(window);
    return (w && relation == GW_OWNER) ? w->owner : nullptr;
  });
}

HWND GetDesktopWindow() { return kDesktopWindow; }

// A null name or title matches anything. Class names ignore case, titles must be equal to the
// letter, and windows being destroyed do not match.
static bool Matches(Window* w, LPCSTR class_name, LPCSTR title) {
  if (w->destroying) return false;
  if (class_name && strcasecmp(w->window_class->name.c_str(), class_name)) return false;
  if (title && w->title != title) return false;
  return true;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR title) { return FindWindowExA(nullptr, nullptr, class_name, title); }

HWND FindWindowExA(HWND parent, HWND after, LPCSTR class_name, LPCSTR title) {
  return CallOnGui<HWND>([&]() -> HWND {
    if (parent == kDesktopWindow) parent = nullptr;
    if (parent && !Find(parent)) return nullptr;
    // The search begins after the given sibling, in creation order. If that handle is not among
    // the parent's windows, passed stays false and nothing is found.
    bool passed = after == nullptr;
    for (auto& entry : g.windows) {
      Window* w = entry.second.get();
      if (w->parent != parent) continue;
      if (!passed) {
        passed = w->handle == after;
        continue;
      }
      if (Matches(w, class_name, title)) return w->handle;
    }
    return nullptr;
  });
}

// Looks at direct children only. If several share an id, the one created first wins.
HWND GetDlgItem(HWND dialog, int id) {
  return CallOnGui<HWND>([&]() -> HWND {
    if (!Find(dialog)) return nullptr;
    for (auto& entry : g.windows)
      if (entry.second->parent == dialog && entry.second->control_id == id && !entry.second->destroying)
        return entry.second->handle;
    return nullptr;
  });
}

int GetDlgCtrlID(HWND window) {
  return CallOnGui<int>([&]() -> int {
    Window* w = Find(window);
    return w ? w->control_id : 0;
  });
}

// Returns whether the window was disabled before, not whether the call worked. No message is sent
// to the window.
BOOL EnableWindow(HWND window, BOOL enable) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w) return FALSE;
    BOOL was_disabled = !w->enabled;
    w->enabled = enable != 0;
    g.platform->EnableNative(w);
    return was_disabled;
  });
}

// Null takes the focus away from every window. An unknown handle returns null and leaves the focus
// as it was.
HWND SetFocus(HWND window) {
  return CallOnGui<HWND>([&]() -> HWND {
    HWND previous = g.focus;
    Window* w = Find(window);
    if (window && !w) return nullptr;
    g.focus = window;
    if (w) g.platform->FocusNative(w);
    return previous;
  });
}

HWND GetFocus() {
  return CallOnGui<HWND>([]() -> HWND { return Find(g.focus) ? g.focus : nullptr; });
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  return CallOnGui<LONG_PTR>([&]() -> LONG_PTR {
    Window* w = Find(window);
    if (!w) return 0;
    switch (index) {
      case GWLP_USERDATA: return w->user_data;
      case GWLP_WNDPROC: return (LONG_PTR)w->proc;
      case GWLP_ID: return w->control_id;
      case GWL_STYLE: return (LONG_PTR)w->style;
      case GWL_EXSTYLE: return (LONG_PTR)w->ex_style;
      case DWLP_USER: return w->is_dialog ? w->dialog_user : 0;
      default: return 0;
    }
  });
}

// Returns the old value. For GWLP_WNDPROC that is what a subclassing procedure keeps and later
// passes to CallWindowProcA. Storing a style changes only the record and does not touch the native
// window.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return CallOnGui<LONG_PTR>([&]() -> LONG_PTR {
    Window* w = Find(window);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
      case GWLP_USERDATA: old = w->user_data; w->user_data = value; break;
      case GWLP_WNDPROC: old = (LONG_PTR)w->proc; w->proc = (WNDPROC)value; break;
      case GWLP_ID: old = w->control_id; w->control_id = (int)value; break;
      case GWL_STYLE: old = (LONG_PTR)w->style; w->style = (DWORD)value; break;
      case GWL_EXSTYLE: old = (LONG_PTR)w->ex_style; w->ex_style = (DWORD)value; break;
      case DWLP_USER: old = w->dialog_user; w->dialog_user = value; break;
      default: break;
    }
    return old;
  });
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!OnGuiThread()) return CallOnGui<LRESULT>([&] { return DefWindowProcA(window, message, wparam, lparam); });
  Window* w = Find(window);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyCore(window);
      return 0;
    // The empty paint is needed to clear the region; otherwise TakeMessage would return WM_PAINT
    // for this window without end.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    // A control shows the text inside itself, any other window in its title bar, so a different
    // platform call is needed.
    case WM_SETTEXT: {
      w->title = lparam ? (const char*)lparam : "";
      if (w->control != kControlNone) {
        g.platform->ControlNative(w);
      } else {
        g.platform->TitleNative(w);
      }
      return TRUE;
    }
    // wparam is the size of the buffer with its final zero. The result is the length really
    // copied, which can be less than WM_GETTEXTLENGTH reports.
    case WM_GETTEXT: {
      if (!lparam || wparam == 0) return 0;
      snprintf((char*)lparam, (size_t)wparam, "%s", w->title.c_str());
      return (LRESULT)strlen((char*)lparam);
    }
    case WM_GETTEXTLENGTH:
      return (LRESULT)w->title.size();
    case WM_SETFONT:
      w->font = (HFONT)wparam;
      if (w->control != kControlNone) g.platform->FontNative(w);
      return 0;
    case WM_GETFONT:
      return (LRESULT)w->font;
    case WM_GETMINMAXINFO:
      return 0;
    default:
      return 0;
  }
}

// Calls the given procedure and not the window's present one, which is how a subclass procedure
// hands a message to the one it replaced.
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return proc ? proc(window, message, wparam, lparam) : 0;
}

BOOL ChangeWindowMessageFilterEx(HWND, UINT, DWORD, void*) { return TRUE; }

int GetSystemMetrics(int index) {
  RECT screen, work;
  if (IsReady() && !OnGuiThread()) {
    return CallOnGui<int>([&] { return GetSystemMetrics(index); });
  }
  DesktopRects(&screen, &work);
  switch (index) {
    case SM_CXSCREEN: return screen.right - screen.left;
    case SM_CYSCREEN: return screen.bottom - screen.top;
    case SM_CXFULLSCREEN: return work.right - work.left;
    case SM_CYFULLSCREEN: return work.bottom - work.top;
    default: return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* value, UINT) {
  if (action != SPI_GETWORKAREA || !value) return FALSE;
  RECT screen, work;
  if (IsReady() && !OnGuiThread()) {
    return CallOnGui<BOOL>([&] { return SystemParametersInfoA(action, 0, value, 0); });
  }
  DesktopRects(&screen, &work);
  *(RECT*)value = work;
  return TRUE;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (!placement) return FALSE;
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w || w->parent) return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    // Minimised is tested first, so a maximised window that has been minimised reports as
    // minimised. The rectangle is the one KeepNormalRect last stored, whatever the state now.
    placement->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    placement->rcNormalPosition = w->normal;
    return TRUE;
  });
}

// The two lists run in parallel: entry i of both describes the same monitor, and entry 0 counts as
// the primary one.
static void MonitorRects(std::vector<RECT>* screens, std::vector<RECT>* works) {
  if (IsReady()) {
    g.platform->Monitors(screens, works);
  } else {
    screens->assign(1, RECT{0, 0, 1920, 1080});
    *works = *screens;
  }
}

// A monitor handle is its index plus one, which leaves null free for none. The monitor with the
// largest overlap wins, and flags matter only when there is no overlap at all.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!rect) return nullptr;
  std::vector<RECT> screens, works;
  if (IsReady() && !OnGuiThread()) {
    RunOnGui([&] { MonitorRects(&screens, &works); });
  } else {
    MonitorRects(&screens, &works);
  }
  int64_t best_area = 0, best_distance = INT64_MAX;
  size_t most = screens.size(), nearest = 0;
  for (size_t i = 0; i < screens.size(); i++) {
    const RECT& m = screens[i];
    const int64_t width = std::min(rect->right, m.right) - std::max(rect->left, m.left);
    const int64_t height = std::min(rect->bottom, m.bottom) - std::max(rect->top, m.top);
    // With monitors {0,0,1920,1080} and {1920,0,3840,1080}, the rectangle {1800,100,2200,300}
    // covers 120x200 = 24000 pixels of the first and 280x200 = 56000 of the second, so handle 2 is
    // returned.
    if (width > 0 && height > 0 && width * height > best_area) {
      best_area = width * height;
      most = i;
    }
    // The gap along an axis is zero when the spans overlap. For {4000,500,4100,600} on those same
    // monitors the gaps are 2080 and 160 across and 0 down, so the second is nearest. Squared
    // distances are enough for comparing, and 64 bits hold them.
    const int64_t dx = std::max<int64_t>({0, (int64_t)m.left - rect->right, (int64_t)rect->left - m.right});
    const int64_t dy = std::max<int64_t>({0, (int64_t)m.top - rect->bottom, (int64_t)rect->top - m.bottom});
    if (dx * dx + dy * dy < best_distance) {
      best_distance = dx * dx + dy * dy;
      nearest = i;
    }
  }
  if (most < screens.size()) return (HMONITOR)(uintptr_t)(most + 1);
  if (flags == MONITOR_DEFAULTTOPRIMARY) return (HMONITOR)(uintptr_t)1;
  if (flags == MONITOR_DEFAULTTONEAREST && !screens.empty()) return (HMONITOR)(uintptr_t)(nearest + 1);
  return nullptr;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  if (!monitor || !info) return FALSE;
  std::vector<RECT> screens, works;
  if (IsReady() && !OnGuiThread()) {
    RunOnGui([&] { MonitorRects(&screens, &works); });
  } else {
    MonitorRects(&screens, &works);
  }
  const size_t index = (size_t)(uintptr_t)monitor - 1;
  // The handle is only a number, so it may be out of range, for instance when a monitor has gone
  // since it was obtained.
  if (index >= screens.size()) return FALSE;
  info->rcMonitor = screens[index];
  info->rcWork = works[index];
  info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  if (!IsReady()) {
    *point = {0, 0};
    return TRUE;
  }
  *point = CallOnGui<POINT>([] { return g.platform->CursorPos(); });
  return TRUE;
}

// Reports the state stored with the last key or mouse message taken, and only for the modifiers
// and the two buttons listed; other keys read as up. Only the high bit is used, so a toggle state
// is not reported.
short GetKeyState(int key) {
  unsigned state = IsReady() ? CallOnGui<unsigned>([] { return g.key_state; }) : 0;
  unsigned bit = 0;
  switch (key) {
    case VK_CONTROL: bit = kKeyCtrl; break;
    case VK_SHIFT: bit = kKeyShift; break;
    case VK_MENU: bit = kKeyAlt; break;
    case VK_LBUTTON: bit = kKeyLeft; break;
    case VK_RBUTTON: bit = kKeyRight; break;
    default: break;
  }
  return (state & bit) ? (short)0x8000 : 0;
}

// Gives the same message-time state as GetKeyState, not the state of the hardware at this instant.
short GetAsyncKeyState(int key) { return GetKeyState(key); }

unsigned long WinGuiX11Window(HWND window) {
  return CallOnGui<unsigned long>([&]() -> unsigned long {
    Window* w = Find(window);
    return w ? g.platform->X11Id(w) : 0;
  });
}

BOOL WinGuiFrameMargins(HWND window, RECT* margins) {
  if (!margins) return FALSE;
  *margins = {0, 0, 0, 0};
  if (!IsReady()) return FALSE;
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w || w->parent) return FALSE;
    *margins = g.platform->FrameMargins(w);
    return TRUE;
  });
}

// ---------------------------------------------------------------------------------------------
// Messages and timers
// ---------------------------------------------------------------------------------------------

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
  // Message loops run on the GUI thread only. The window and range filters are ignored, so a
  // caller gets messages for all windows.
  if (!msg || !OnGuiThread()) return FALSE;
  // In a nested loop, such as a dialog's, outer procedures are still running and may hold
  // destroyed records, so these are freed only from the outermost loop.
  if (g.dispatch_depth == 0) g.graveyard.clear();
  for (;;) {
    g.platform->Wait(0);  // turn waiting input into messages
    if (TakeMessage(msg, true)) return msg->message != WM_QUIT;
    g.platform->Wait(NextTimerWait());
  }
}

// Does not wait. A quit comes back as TRUE like other messages, so the caller has to test for
// WM_QUIT itself.
BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT remove) {
  if (!msg || !OnGuiThread()) return FALSE;
  g.platform->Wait(0);
  return TakeMessage(msg, (remove & PM_REMOVE) != 0);
}

// Only tells whether this is a key message; it does not put a WM_CHAR in the queue.
BOOL TranslateMessage(const MSG* msg) { return msg && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !OnGuiThread()) return 0;
  // TakeMessage put the timer's callback in lParam. Such a timer bypasses the window procedure,
  // and this is also the only way a timer without a window can do something.
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = (TIMERPROC)(uintptr_t)msg->lParam;
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// From another thread it neither waits nor allocates; FALSE then means that the ring is full. TRUE
// means only that the message was queued, as DrainCross drops it if the window has gone.
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!IsReady()) return FALSE;
  if (!OnGuiThread()) {
    CrossItem item{};
    item.kind = kCrossPost;
    item.window = window;
    item.message = message;
    item.wparam = wparam;
    item.lparam = lparam;
    return PushCross(item);
  }
  if (window && !Find(window)) return FALSE;
  g.posted.push_back({{window, message, wparam, lparam, (DWORD)Now(), {0, 0}}, g.key_state});
  return TRUE;
}

// Calls the procedure directly and so overtakes everything posted. From another thread the caller
// waits for the result.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallOnGui<LRESULT>([&]() -> LRESULT { return CallProc(window, message, wparam, lparam); });
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageA(GetDlgItem(dialog, id), message, wparam, lparam);
}

void PostQuitMessage(int exit_code) {
  if (!IsReady()) return;
  if (!OnGuiThread()) {
    CrossItem item{};
    item.kind = kCrossPost;
    item.message = WM_QUIT;
    item.wparam = (WPARAM)(intptr_t)exit_code;
    PushCross(item);
    return;
  }
  g.quit_pending = true;
  g.quit_code = exit_code;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  return CallOnGui<UINT_PTR>([&]() -> UINT_PTR {
    if (window && !Find(window)) return 0;
    // Sets a floor of 10 ms, so a tiny or zero period cannot keep the loop busy with timer
    // messages alone.
    if (elapse_ms < 10) elapse_ms = 10;
    // Without a window, the given id counts only if it names an existing timer of this kind.
    // Otherwise a new id is made, and the caller needs the returned value for KillTimer.
    if (!window) {
      bool found = false;
      for (Timer& t : g.timers) found = found || (!t.window && t.id == id);
      if (!found) id = g.next_thread_timer++;
    }
    uint64_t due = Now() + elapse_ms;
    for (Timer& t : g.timers) {
      if (t.window == window && t.id == id) {  // setting an existing timer replaces it
        t.period = elapse_ms;
        t.due = due;
        t.proc = proc;
        return window ? (id ? id : 1) : id;
      }
    }
    g.timers.push_back({window, id, elapse_ms, due, proc});
    // Zero means failure, so a window's timer with id 0 returns 1. The timer itself keeps id 0,
    // and that is the id KillTimer has to be given.
    return window ? (id ? id : 1) : id;
  });
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    for (size_t i = 0; i < g.timers.size(); i++) {
      if (g.timers[i].window == window && g.timers[i].id == id) {
        g.timers.erase(g.timers.begin() + (long)i);
        // A WM_TIMER already taken stays; none is made any more.
        return TRUE;
      }
    }
    return FALSE;
  });
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!IsReady()) return FALSE;
  // The rectangle is copied into the item, because the caller's pointer may no longer be valid
  // when the GUI thread gets to it. The window is checked there too.
  if (!OnGuiThread()) {
    CrossItem item{};
    item.kind = kCrossInvalidate;
    item.window = window;
    item.has_rect = rect != nullptr;
    if (rect) item.rect = *rect;
    item.lparam = erase;
    return PushCross(item);
  }
  if (!Find(window)) return FALSE;
  InvalidateCore(window, rect, erase != 0);
  return TRUE;
}

// The rectangle is ignored: the whole region is cleared, along with any pending erase.
BOOL ValidateRect(HWND window, const RECT*) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w) return FALSE;
    w->invalid = false;
    w->erase = false;
    w->invalid_rects.clear();
    return TRUE;
  });
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (!w || !w->invalid) {
      if (rect) *rect = {0, 0, 0, 0};
      return FALSE;
    }
    // Gives the bounding box of the region, which can cover areas that none of its rectangles
    // contains.
    if (rect) *rect = w->invalid_rect;
    return TRUE;
  });
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  return CallOnGui<HDC>([&]() -> HDC {
    memset(paint, 0, sizeof(*paint));
    Window* w = Find(window);
    if (!w) return nullptr;
    paint->rcPaint = w->invalid ? w->invalid_rect : RECT{0, 0, 0, 0};
    // Always FALSE, because the background is filled right here from the class brush and
    // WM_ERASEBKGND is not sent. A class without a brush gets no fill.
    paint->fErase = FALSE;
    // The paint DC draws only inside the region; without one (nothing invalid) it is not cut.
    w->paint_rects.clear();
    if (w->invalid) w->paint_rects = w->invalid_rects;
    if (w->invalid && w->erase && w->window_class->background && !w->surface.empty()) {
      for (const RECT& r : w->paint_rects)
        FillPixels(w->surface.data(), w->client_width, w->client_height, w->client_width, r,
                   BrushPixel(w->window_class->background));
    }
    // The region is cleared before the program draws, so an invalidation made during painting is
    // kept for the next WM_PAINT.
    w->invalid = false;
    w->erase = false;
    w->invalid_rects.clear();
    // The DC is given the address of the window's own list, so paint_rects must stay unchanged
    // until EndPaint.
    paint->hdc = NewWindowDC(window, &w->paint_rects);
    return paint->hdc;
  });
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = Find(window);
    if (w && w->paint_rects.empty()) g.platform->PresentNative(w, paint->rcPaint);
    // Each rectangle is presented by itself, so the untouched span between distant ones is not
    // sent to the screen.
    if (w)
      for (const RECT& r : w->paint_rects) g.platform->PresentNative(w, r);
    if (w) w->paint_rects.clear();
    ReleaseDC(window, paint->hdc);
    return TRUE;
  });
}

// ---------------------------------------------------------------------------------------------
// Mouse capture
// ---------------------------------------------------------------------------------------------

HWND SetCapture(HWND window) {
  return CallOnGui<HWND>([&]() -> HWND {
    HWND previous = g.capture;
    // A null or unknown handle leaves the capture where it is; only ReleaseCapture, the window's
    // destruction or shutdown ends it.
    if (Find(window)) g.capture = window;
    return previous;
  });
}

BOOL ReleaseCapture() {
  return CallOnGui<BOOL>([]() -> BOOL {
    HWND previous = g.capture;
    // Cleared before the message goes out, so the handler already sees no capture, and a
    // ReleaseCapture inside it does not send the message again.
    g.capture = nullptr;
    if (previous) CallProc(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
  });
}

HWND GetCapture() {
  return CallOnGui<HWND>([]() -> HWND { return g.capture; });
}

// Switches the same flag that WS_EX_ACCEPTFILES sets at creation, and tells the platform about it.
void DragAcceptFiles(HWND window, BOOL accept) {
  RunOnGui([&] {
    Window* w = Find(window);
    if (!w) return;
    w->accept_files = accept != 0;
    g.platform->AcceptFilesNative(w);
  });
}
