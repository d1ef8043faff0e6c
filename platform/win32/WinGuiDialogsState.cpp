// Window state queries the child dialogs need beyond the main layer header.
#include "WinGuiDialogsState.h"

#include "WinGuiInternal.h"

using namespace wingui;

BOOL IsWindowEnabled(HWND window) {
  return CallOnGui<BOOL>([&]() -> BOOL {
    Window* w = FindWindowRecord(window);
    return w && w->enabled ? TRUE : FALSE;
  });
}
