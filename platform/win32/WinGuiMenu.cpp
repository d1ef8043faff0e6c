// Menus: the bar and its popups as records; the backend shows them and reports the chosen ids.
#include <string.h>

#include "WinGuiInternal.h"

using namespace wingui;

namespace {

// Finds an item by command id (searching popups) or by position; returns its menu and index.
bool Locate(HMENU handle, UINT item, UINT flags, Menu** out_menu, int* out_index) {
  Menu* m = FindMenuRecord(handle);
  if (!m) return false;
  // A position counts inside this menu alone, so popups are not entered on this path.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *out_menu = m;
    *out_index = (int)item;
    return true;
  }
  // Depth first, and the first match wins. With a bar holding a popup of ids 10 and 11 followed by
  // item 20, a search for 11 yields the popup's own menu and index 1, not the bar. Separators are
  // passed over, since one with an id of 0 would otherwise match a search for 0.
  for (size_t i = 0; i < m->items.size(); i++) {
    MenuItem& it = m->items[i];
    if (it.popup) {
      if (Locate(it.popup, item, flags, out_menu, out_index)) return true;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      *out_menu = m;
      *out_index = (int)i;
      return true;
    }
  }
  return false;
}

void Refresh(HMENU handle) {
  Menu* m = FindMenuRecord(handle);
  if (!m) return;
  Window* w = FindWindowRecord(m->attached);
  if (w) CurrentPlatform()->MenuBarNative(w);
}

}  // namespace

HMENU CreateMenu() {
  return CallOnGui<HMENU>([] { return NewMenuRecord(true); });
}

HMENU CreatePopupMenu() {
  return CallOnGui<HMENU>([] { return NewMenuRecord(false); });
}

BOOL DestroyMenu(HMENU handle) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Menu* m = FindMenuRecord(handle);
    if (!m) return FALSE;
    // The popup handles are copied out first because the record holding them is gone after
    // DeleteMenuRecord.
    std::vector<HMENU> popups;
    for (MenuItem& it : m->items)
      if (it.popup) popups.push_back(it.popup);
    Window* w = FindWindowRecord(m->attached);
    // attached keeps its value when SetMenu later gives the window another bar, so the window's
    // own handle decides. Without this test, destroying the old bar would take down the new one.
    if (w && w->menu == handle) {
      w->menu = nullptr;
      CurrentPlatform()->MenuBarNative(w);
    }
    DeleteMenuRecord(handle);
    // This already runs on the GUI thread, so the nested call is direct and takes each popup's own
    // popups with it.
    for (HMENU p : popups) DestroyMenu(p);
    return TRUE;
  });
}

BOOL AppendMenuA(HMENU handle, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Menu* m = FindMenuRecord(handle);
    if (!m) return FALSE;
    MenuItem item;
    item.flags = flags;
    // A null text becomes an empty string, as a std::string must not be built from null.
    item.text = text && !(flags & MF_SEPARATOR) ? text : "";
    if (flags & MF_POPUP) {
      // Checked before anything is appended, so a bad popup handle leaves the menu as it was.
      if (!FindMenuRecord((HMENU)id_or_popup)) return FALSE;
      item.popup = (HMENU)id_or_popup;
    } else {
      item.id = id_or_popup;
    }
    m->items.push_back(item);
    Refresh(handle);
    return TRUE;
  });
}

// Sets the `mask` bits of an item's flags from `flags` (which also says how the item is found)
// and gives back the bits it had; (UINT)-1 when there is no such item.
static UINT SwapItemFlags(HMENU handle, UINT item, UINT flags, UINT mask) {
  return CallOnGui<UINT>([&]() -> UINT {
    Menu* m;
    int index;
    if (!Locate(handle, item, flags, &m, &index)) return (UINT)-1;
    MenuItem& it = m->items[(size_t)index];
    UINT previous = it.flags & mask;
    // Bits outside mask survive, and MF_BYPOSITION in flags is not stored. A grayed item given
    // MF_CHECKED through CheckMenuItem ends up grayed and checked, and the call returns 0.
    it.flags = (it.flags & ~mask) | (flags & mask);
    CurrentPlatform()->MenuItemNative(m, index);
    return previous;
  });
}

DWORD CheckMenuItem(HMENU handle, UINT item, UINT check) {
  return SwapItemFlags(handle, item, check, MF_CHECKED);
}

BOOL EnableMenuItem(HMENU handle, UINT item, UINT enable) {
  // A missing item comes back as -1, distinct from 0, the answer for an item that was enabled.
  return (BOOL)SwapItemFlags(handle, item, enable, MF_GRAYED | MF_DISABLED);
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
  return CallOnGui<UINT>([&]() -> UINT {
    Menu* m;
    int index;
    if (!Locate(handle, item, flags, &m, &index)) return (UINT)-1;
    return m->items[(size_t)index].flags;
  });
}

int GetMenuItemCount(HMENU handle) {
  return CallOnGui<int>([&]() -> int {
    Menu* m = FindMenuRecord(handle);
    return m ? (int)m->items.size() : -1;
  });
}

int GetMenuStringA(HMENU handle, UINT item, LPSTR buffer, int size, UINT flags) {
  return CallOnGui<int>([&]() -> int {
    Menu* m;
    int index;
    // Emptied before the search, so the caller gets a valid string even when no item is found.
    if (buffer && size > 0) buffer[0] = 0;
    if (!Locate(handle, item, flags, &m, &index)) return 0;
    const std::string& text = m->items[(size_t)index].text;
    if (buffer && size > 0) snprintf(buffer, (size_t)size, "%s", text.c_str());
    return (int)text.size();
  });
}

HMENU GetSubMenu(HMENU handle, int position) {
  return CallOnGui<HMENU>([&]() -> HMENU {
    Menu* m = FindMenuRecord(handle);
    // The sign is tested before the cast, since -1 as size_t would be a huge position.
    if (!m || position < 0 || (size_t)position >= m->items.size()) return nullptr;
    return m->items[(size_t)position].popup;
  });
}

BOOL SetMenu(HWND window, HMENU handle) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = FindWindowRecord(window);
    if (!w || w->parent) return FALSE;
    Menu* m = FindMenuRecord(handle);
    if (handle && !m) return FALSE;
    if (m) m->attached = window;
    w->menu = handle;
    CurrentPlatform()->MenuBarNative(w);
    // The outer size stays; the menu bar takes its height from the client area.
    w = FindWindowRecord(window);
    if (w) {
      // A height of 300 and a bar of 25 give a client height of 275; a bar taller than the window
      // gives 0. An unchanged height skips NativeResized and so its WM_SIZE.
      int client_height = std::max(0, w->height - (handle ? CurrentPlatform()->MenuBarHeight(w) : 0));
      if (client_height != w->client_height) NativeResized(window, w->client_width, client_height);
    }
    return TRUE;
  });
}

HMENU GetMenu(HWND window) {
  return CallOnGui<HMENU>([&]() -> HMENU {
    Window* w = FindWindowRecord(window);
    return w ? w->menu : nullptr;
  });
}

BOOL DrawMenuBar(HWND window) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = FindWindowRecord(window);
    if (!w) return FALSE;
    CurrentPlatform()->MenuBarNative(w);
    return TRUE;
  });
}

BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND window, const RECT*) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Menu* m = FindMenuRecord(handle);
    if (!m) return FALSE;
    UINT_PTR chosen = CurrentPlatform()->RunPopupMenu(m, x, y, window);
    if (flags & TPM_RETURNCMD) return (BOOL)chosen;
    // Posted, not sent, so the command waits in the queue instead of running inside this call. An
    // id of 0 counts as nothing chosen, and the zero high word is what a menu command carries.
    if (chosen && !(flags & TPM_NONOTIFY)) PostMessageA(window, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
  });
}
