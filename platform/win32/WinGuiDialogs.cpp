// Message boxes, modal dialogs, the standard controls' messages, file and folder dialogs, dropped files.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>

#include "WinGuiInternal.h"

namespace wingui {

namespace {

// Implements the calls that ask the user something and wait, plus control messages and drop
// handles. A message box is a shared request: the platform shows it, FinishBox records the answer,
// and the caller wakes from its nested message pump (GUI thread) or the request's condition
// variable (worker). Dialogs pump the same way until EndDialog marks the window record. File and
// folder choices are made on the GUI thread, then checked against the caller's buffer size.
// Dropped paths stay on the heap from NewDrop until DragFinish.
std::mutex boxes_mutex;
// These pointers own nothing: MessageBoxA keeps each request alive through a shared pointer, and
// FinishBox takes the entry out.
std::set<BoxRequest*> open_boxes;  // shown and not answered yet

// An HDROP is the address of one of these, so a handle is looked up in live_drops before it is
// read.
struct Drop {
  std::vector<std::string> paths;
};
std::mutex drops_mutex;
std::set<Drop*> live_drops;

// The mask removes icon and button flags first, so MB_YESNO | MB_ICONWARNING still yields IDYES.
int DefaultAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

}  // namespace

// Takes the two locks one after the other, never nested. Whoever waits is then woken in both
// possible ways: the condition variable for a worker, WakeModalLoop for a GUI thread pumping in
// MessageBoxA.
void FinishBox(BoxRequest* box, int answer) {
  {
    std::lock_guard<std::mutex> lock(boxes_mutex);
    open_boxes.erase(box);
  }
  {
    std::lock_guard<std::mutex> lock(box->mutex);
    if (box->done) return;  // answered once; a box closing with its owner adds nothing
    box->answer = answer;
    box->done = true;
    box->done_signal.notify_all();
  }
  WakeModalLoop();
}

void ShutdownDialogs() {
  std::vector<BoxRequest*> pending;
  {
    std::lock_guard<std::mutex> lock(boxes_mutex);
    // Copied first, because FinishBox locks boxes_mutex itself and erases from the set; calling it
    // inside this block would deadlock.
    pending.assign(open_boxes.begin(), open_boxes.end());
  }
  for (BoxRequest* box : pending) FinishBox(box, (box->type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL);
}

// The caller gets a handle that stays valid until DragFinish, which frees the paths.
HDROP NewDrop(const std::vector<std::string>& paths) {
  Drop* drop = new Drop{paths};
  std::lock_guard<std::mutex> lock(drops_mutex);
  live_drops.insert(drop);
  return (HDROP)drop;
}

// Keeps a control's state (items, selection, check mark) in its window record and calls
// ControlNative after a change so that the native side follows. Messages not listed go to
// DefWindowProcA.
LRESULT ControlProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = FindWindowRecord(window);
  if (!w) return 0;
  Platform* platform = CurrentPlatform();
  switch (message) {
    case CB_ADDSTRING:
      w->items.push_back(lparam ? (const char*)lparam : "");
      platform->ControlNative(w);
      // The new item's zero-based index: adding a third item returns 2.
      return (LRESULT)w->items.size() - 1;
    case CB_RESETCONTENT:
      w->items.clear();
      w->selection = -1;
      platform->ControlNative(w);
      return 0;
    case CB_GETCOUNT:
      return (LRESULT)w->items.size();
    case CB_GETCURSEL:
      return w->selection;
    case CB_SETCURSEL:
      // The signed test catches -1, the usual way to clear a selection. Any index out of range
      // clears it too and returns CB_ERR.
      if ((intptr_t)wparam < 0 || (size_t)wparam >= w->items.size()) {
        w->selection = -1;
        platform->ControlNative(w);
        return CB_ERR;
      }
      w->selection = (int)wparam;
      platform->ControlNative(w);
      return w->selection;
    case CB_GETLBTEXTLEN:
      // wparam is unsigned, so an index of -1 becomes a huge number and fails the same range test.
      return wparam < w->items.size() ? (LRESULT)w->items[wparam].size() : CB_ERR;
    case CB_GETLBTEXT:
      if (wparam >= w->items.size() || !lparam) return CB_ERR;
      // Copies the terminator as well: the caller's buffer needs one byte more than
      // CB_GETLBTEXTLEN reports.
      strcpy((char*)lparam, w->items[wparam].c_str());
      return (LRESULT)w->items[wparam].size();
    case CB_SHOWDROPDOWN:
      w->dropped = wparam != 0;
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return w->dropped;
    case EM_SETSEL:
      if (w->control == kControlEdit) platform->SelectNative(w, (int)(intptr_t)wparam, (int)lparam);
      return 0;
    case BM_GETCHECK:
      return w->checked;
    case BM_SETCHECK:
      w->checked = (int)wparam;
      platform->ControlNative(w);
      return 0;
    case WM_SETTEXT: {
      // A copy, since the default handling replaces the title. EN_CHANGE goes out only for an edit
      // whose text really differs, so setting the same text again notifies nobody.
      std::string before = w->title;
      LRESULT result = DefWindowProcA(window, message, wparam, lparam);
      // Looked up again because the record may be gone after the call.
      w = FindWindowRecord(window);
      if (w && w->control == kControlEdit && w->title != before) ControlNotify(window, EN_CHANGE);
      return result;
    }
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

// Gives the dialog's own procedure the first say. A nonzero result means handled and ends the
// matter with TRUE; zero lets the default handling run.
LRESULT DialogProcDefault(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = FindWindowRecord(window);
  if (!w) return 0;
  DLGPROC proc = w->dialog_proc;
  // The colour question is answered with the procedure's own result (a brush), as Windows does.
  if (message == WM_CTLCOLORSTATIC) return proc ? (LRESULT)proc(window, message, wparam, lparam) : 0;
  if (proc && proc(window, message, wparam, lparam)) return TRUE;
  // The pages end their dialogs themselves; closing is theirs to decide.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace wingui

using namespace wingui;

// ---------------------------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------------------------

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (!IsReady()) {
    // No window system (a unit test of another piece): say it on stderr and take the first button.
    fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    return DefaultAnswer(type);
  }
  auto box = std::make_shared<BoxRequest>();
  box->owner = owner;
  box->text = text ? text : "";
  box->caption = caption ? caption : "";
  box->type = type;
  {
    // Registered before it is shown, so ShutdownDialogs can also answer a box that is still queued
    // for the GUI thread.
    std::lock_guard<std::mutex> lock(boxes_mutex);
    open_boxes.insert(box.get());
  }
  if (OnGuiThread()) {
    CurrentPlatform()->ShowBox(box);
    // Messages keep flowing while the box is open; PumpOneModal returning false ends the wait
    // without an answer, and the fallback below supplies one.
    while (!box->done) {
      if (!PumpOneModal()) break;
    }
    if (!box->done) FinishBox(box.get(), (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL);
    return box->answer;
  }
  // A worker: the GUI thread shows the box and goes on; only this thread waits.
  box->from_worker = true;
  // The captured shared pointer keeps the request alive until this task has run, even if the
  // worker got its answer earlier and returned.
  PostToGui([box] {
    if (box->done) return;
    if (IsReady()) {
      CurrentPlatform()->ShowBox(box);
    } else {
      FinishBox(box.get(), DefaultAnswer(box->type));
    }
  });
  std::unique_lock<std::mutex> lock(box->mutex);
  // The condition is tested under the lock, so an answer given before the wait starts is not
  // missed and a spurious wakeup does not end it.
  box->done_signal.wait(lock, [&] { return box->done; });
  return box->answer;
}

// ---------------------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------------------

LONG GetDialogBaseUnits() { return MAKELONG(8, 16); }

// Runs a dialog from creation to destruction and returns the value given to EndDialog, or -1 when
// it cannot be made or its record vanishes. The procedure may end or destroy the dialog at any
// message, so the record is looked up afresh after each step that runs it.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialog_template, HWND owner, DLGPROC dialog_proc,
                                LPARAM init_param) {
  if (!dialog_template || !OnGuiThread()) return -1;
  LONG units = GetDialogBaseUnits();
  // Template sizes are in dialog units, a quarter of the base width and an eighth of the base
  // height: cx 100 gives 100 * 8 / 4 = 200 pixels, cy 50 gives 50 * 16 / 8 = 100.
  int width = dialog_template->cx * LOWORD(units) / 4;
  int height = dialog_template->cy * HIWORD(units) / 8;
  // Created hidden, so that WM_INITDIALOG can fill the controls before anything is seen.
  DWORD style = dialog_template->style & ~(DWORD)WS_VISIBLE;
  HWND dialog = CreateWindowExA(dialog_template->dwExtendedStyle, "#32770", "", style, dialog_template->x,
                                dialog_template->y, width, height, owner, nullptr, instance, nullptr);
  Window* w = FindWindowRecord(dialog);
  if (!w) return -1;
  w->is_dialog = true;
  w->dialog_proc = dialog_proc;
  dialog_proc(dialog, WM_INITDIALOG, 0, init_param);
  w = FindWindowRecord(dialog);
  // A dialog ended during WM_INITDIALOG is not shown, and the loop below stops at once.
  if (w && !w->dialog_ended) ShowWindow(dialog, SW_SHOW);
  HWND top_owner = GetWindow(dialog, GW_OWNER);
  if (top_owner) EnableWindow(top_owner, FALSE);
  for (;;) {
    w = FindWindowRecord(dialog);
    if (!w || w->dialog_ended) break;
    if (!PumpOneModal()) break;
  }
  // Enabled before the dialog is destroyed, so the owner can take input again as soon as the
  // dialog is gone.
  if (top_owner) EnableWindow(top_owner, TRUE);
  w = FindWindowRecord(dialog);
  INT_PTR result = w ? w->dialog_result : -1;
  DestroyWindow(dialog);
  return result;
}

// Only marks the record and wakes the loop; DialogBoxIndirectParamA does the destroying once its
// pump returns. Windows it did not create as dialogs are refused.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = FindWindowRecord(dialog);
    if (!w || !w->is_dialog) return FALSE;
    w->dialog_ended = true;
    w->dialog_result = result;
    WakeModalLoop();
    return TRUE;
  });
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // Emptied so that the caller does not read old contents as the item's text.
    buffer[0] = 0;
    return 0;
  }
  return (UINT)GetWindowTextA(item, buffer, size);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? (UINT)SendMessageA(item, BM_GETCHECK, 0, 0) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageA(item, BM_SETCHECK, check, 0);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// File and folder dialogs
// ---------------------------------------------------------------------------------------------

// A chosen path that does not fit the caller's buffer is refused with a message, never cut into
// another path.
static void RefuseLongPath(HWND owner, const std::string& path, size_t limit) {
  // The path is capped at 1000 characters in the format, which leaves room for the closing
  // sentence.
  char text[1200];
  snprintf(text, sizeof(text), "The chosen path is longer than %u characters:\n%.1000s\nChoose a shorter one.",
           (unsigned)limit, path.c_str());
  MessageBoxA(owner, text, "Warning", MB_OK | MB_ICONWARNING);
}

static BOOL RunFileDialog(OPENFILENAMEA* ofn, FileDialogKind kind) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0 || !IsReady()) return FALSE;
  FileRequest request;
  request.kind = kind;
  request.owner = ofn->hwndOwner;
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  request.flags = ofn->Flags;
  if (ofn->lpstrFilter) {
    // Pairs of zero-terminated texts, ending with an empty one.
    const char* p = ofn->lpstrFilter;
    // For example "Text\0*.txt\0\0" gives one filter, {"Text", "*.txt"}. A name with no patterns
    // after it ends the list and is dropped.
    while (*p) {
      std::string name = p;
      p += name.size() + 1;
      if (!*p) break;
      std::string patterns = p;
      p += patterns.size() + 1;
      request.filters.push_back({name, patterns});
    }
  }
  // Bounded by nMaxFile, in case the caller's buffer has no terminator.
  std::string initial(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  if (initial.empty() && ofn->lpstrInitialDir) initial = std::string(ofn->lpstrInitialDir) + "/";
  request.initial = initial;
  bool chosen = CallOnGui<bool>([&] { return CurrentPlatform()->RunFileDialog(&request); });
  if (!chosen || request.result.empty()) return FALSE;
  std::string path = request.result;
  size_t slash = path.rfind('/');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // The dot is sought in the name alone: with "txt" as default, "/a.b/report" becomes
  // "/a.b/report.txt".
  if (kind == kFileSave && ofn->lpstrDefExt && *ofn->lpstrDefExt && path.find('.', name_start) == std::string::npos)
    path += std::string(".") + ofn->lpstrDefExt;
  if (path.size() + 1 > ofn->nMaxFile) {
    RefuseLongPath(ofn->hwndOwner, path, ofn->nMaxFile - 1);
    return FALSE;
  }
  memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  size_t dot = path.rfind('.');
  ofn->nFileOffset = (WORD)name_start;
  // For "/home/report.txt" the name starts at 6, the dot is at 12 and the extension at 13. A name
  // whose only dot comes first, such as ".profile", has no extension and gets 0.
  ofn->nFileExtension = (WORD)(dot != std::string::npos && dot > name_start ? dot + 1 : 0);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
    snprintf(ofn->lpstrFileTitle, ofn->nMaxFileTitle, "%s", path.c_str() + name_start);
  return TRUE;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return RunFileDialog(ofn, kFileOpen); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return RunFileDialog(ofn, kFileSave); }

// The returned "item list" is really the path as a heap string, readable through
// SHGetPathFromIDListA. The caller owns it and releases it with CoTaskMemFree.
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info) {
  if (!info || !IsReady()) return nullptr;
  FileRequest request;
  request.kind = kFolder;
  request.owner = info->hwndOwner;
  request.title = info->lpszTitle ? info->lpszTitle : "";
  request.flags = info->ulFlags;
  bool chosen = CallOnGui<bool>([&] { return CurrentPlatform()->RunFileDialog(&request); });
  if (!chosen || request.result.empty()) return nullptr;
  if (request.result.size() + 1 > MAX_PATH) {
    RefuseLongPath(info->hwndOwner, request.result, MAX_PATH - 1);
    return nullptr;
  }
  if (info->pszDisplayName) {
    // The search starts before the last character, so a closing slash is not taken for the
    // separator: "/home/docs" shows "docs".
    size_t slash = request.result.find_last_of('/', request.result.size() > 1 ? request.result.size() - 2 : 0);
    snprintf(info->pszDisplayName, MAX_PATH, "%s",
             slash == std::string::npos ? request.result.c_str() : request.result.c_str() + slash + 1);
  }
  return (PIDLIST_ABSOLUTE)strdup(request.result.c_str());
}

BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE list, LPSTR path) {
  if (!list || !path) return FALSE;
  const char* text = (const char*)list;
  size_t length = strlen(text);
  if (length + 1 > MAX_PATH) {
    path[0] = 0;
    return FALSE;
  }
  memcpy(path, text, length + 1);
  return TRUE;
}

// Must stay paired with the strdup in SHBrowseForFolderA.
void CoTaskMemFree(void* memory) { free(memory); }

// ---------------------------------------------------------------------------------------------
// Dropped files
// ---------------------------------------------------------------------------------------------

UINT DragQueryFileA(HDROP handle, UINT index, LPSTR buffer, UINT size) {
  std::lock_guard<std::mutex> lock(drops_mutex);
  Drop* drop = (Drop*)handle;
  // Membership is tested by address alone, so an unknown or finished handle is never dereferenced.
  if (!live_drops.count(drop)) return 0;
  if (index == 0xFFFFFFFF) return (UINT)drop->paths.size();
  if (index >= drop->paths.size()) return 0;
  const std::string& path = drop->paths[index];
  // Without a buffer the length comes back without the terminator; the caller allocates one byte
  // more.
  if (!buffer) return (UINT)path.size();
  // A path that does not fit yields nothing rather than a shortened, different path.
  if (path.size() + 1 > size) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  memcpy(buffer, path.c_str(), path.size() + 1);
  return (UINT)path.size();
}

void DragFinish(HDROP handle) {
  std::lock_guard<std::mutex> lock(drops_mutex);
  Drop* drop = (Drop*)handle;
  // Erasing first makes a second DragFinish on the same handle do nothing.
  if (live_drops.erase(drop)) delete drop;
}

// Finds which window gets a drop at a point in the top window's client area: down to the deepest
// child, then up to the nearest one that accepts files. If that one is disabled the drop is
// refused, not passed further up.
Window* wingui::DropTargetAt(HWND window, POINT point) {
  Window* top = FindWindowRecord(window);
  if (!top || top->parent || top->destroying || !top->enabled) return nullptr;
  // The deepest shown child under the point; of overlapping siblings the one made last lies on top.
  Window* under = top;
  for (;;) {
    Window* found = nullptr;
    for (Window* child : AllWindows()) {
      if (child->parent != under->handle || !child->visible || child->destroying) continue;
      if (point.x >= child->x && point.x < child->x + child->width && point.y >= child->y &&
          point.y < child->y + child->height)
        found = child;
    }
    if (!found) break;
    // The point becomes relative to the child: (50, 40) inside a child at (30, 10) turns into (20,
    // 30).
    point.x -= found->x;
    point.y -= found->y;
    under = found;
  }
  for (Window* w = under; w; w = FindWindowRecord(w->parent))
    if (w->accept_files) return w->enabled ? w : nullptr;
  return nullptr;
}

bool wingui::NativeDropped(HWND window, POINT point, const std::vector<std::string>& paths) {
  Window* target = paths.empty() ? nullptr : DropTargetAt(window, point);
  if (!target) return false;
  // The receiver of WM_DROPFILES takes over the handle and ends it with DragFinish.
  PostInput(target->handle, WM_DROPFILES, (WPARAM)NewDrop(paths), 0, 0);
  return true;
}
