// Child dialogs: opening from an in-memory template, the shared dialog procedure, command routing, drop-down lists.
#include "APIwin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "App.h"
#include "Drawing.h"
#include "ErrorLog.h"
#include "MainWindow.h"
#include "WindowPlacement.h"
#include "WinShell.h"

// Runs the Export, Settings and About pages as modal dialogs that start from a template without
// controls. OpenChildDialog leaves the title in ChildDialogTitle and passes the page id as the
// init parameter; WindowChild then records window and page in these two globals and has the page
// add its controls. Later messages rely on ChildDialogPage: RouteCommand boils each control
// notification down to an id, a text and an index, which APP::OnDialogCommand hands to that page's
// handler. Closing goes through CloseChildDialog, which can refuse while an export runs.
HWND ChildDialogWindow = nullptr;
int32_t ChildDialogPage = 0;

// Source name and lines of the audio log entries written when a dialog closes.
static const char kDialogLogFile[] = "app/APIwin";
static const int kDialogLogLineAbort = 366;
static const int kDialogLogLineClose = 368;
static const int kAboutLogoImage = 1033;

// ---------------------------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------------------------

static HWND AddControl(HWND dialog, DWORD exStyle, const char* windowClass, const char* text, DWORD style, int id,
                       int x, int y, int width, int height) {
  // For a child window the menu argument carries the control id; the cast through intptr_t widens
  // it to pointer size and keeps the sign of an id such as -1.
  HWND control = CreateWindowExA(exStyle, windowClass, text, style, x, y, width, height, dialog,
                                 (HMENU)(intptr_t)id, InstanceHandle, nullptr);
  if (control) SendMessageA(control, WM_SETFONT, (WPARAM)MainWnd.font, FALSE);
  return control;
}

HWND AddGroupBox(HWND dialog, int y, int height, const char* text) {
  // Group boxes share the id -1, so GetDlgItem cannot tell one from another.
  return AddControl(dialog, 0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_GROUPBOX, -1, 5, y, 390, height);
}

HWND AddLabel(HWND dialog, int id, int x, int y, int width, int height, const char* text, DWORD extraStyle) {
  return AddControl(dialog, 0, "static", text, WS_CHILD | WS_VISIBLE | extraStyle, id, x, y, width, height);
}

HWND AddEditBox(HWND dialog, int id, int x, int y, int width, int height, const char* text, bool readOnly) {
  const DWORD style = readOnly ? WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL
                               : WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL;
  return AddControl(dialog, 0, "EDIT", text, style, id, x, y, width, height);
}

HWND AddPushButton(HWND dialog, int id, int x, int y, int width, int height, const char* text) {
  return AddControl(dialog, 0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, id, x, y, width,
                    height);
}

HWND AddCheckBox(HWND dialog, int id, int x, int y, int width, int height, const char* text, bool checked) {
  // BS_AUTOCHECKBOX flips the mark by itself on a click, so RouteCommand reads the new state when
  // the command arrives.
  HWND box = AddControl(dialog, 0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_MULTILINE | BS_AUTOCHECKBOX, id, x, y,
                        width, height);
  if (box) SendMessageA(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  return box;
}

HWND MainWindow::CreateComboBox(HWND parent, int id, int x, int y, int width, int itemHeight, const char* const* texts,
                                int count, int selected, int match) {
  // The height of a drop-down list includes its opened part: 5 rows of 20 pixels ask for 120, one
  // row more than the texts need.
  HWND list = CreateWindowExA(WS_EX_STATICEDGE, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, x, y, width,
                              itemHeight * (count + 1), parent, (HMENU)(intptr_t)id, InstanceHandle, nullptr);
  if (!list) return nullptr;
  for (int row = 0; row < count; ++row) SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)texts[row]);
  // A negative selected means search by value: the first row whose leading number equals match
  // wins. With rows "44100" and "48000" and match 48000, row 1 is chosen. Rows that do not start
  // with a number are skipped.
  if (selected < 0) {
    for (int row = 0; row < count; ++row) {
      int number;
      if (sscanf(texts[row], "%d", &number) == 1 && number == match) {
        selected = row;
        break;
      }
    }
  }
  // If the search found nothing, selected is still negative, and -1 leaves the list with no row
  // chosen.
  SendMessageA(list, CB_SETCURSEL, (WPARAM)(intptr_t)selected, 0);
  SendMessageA(list, WM_SETFONT, (WPARAM)font, FALSE);
  return list;
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

void MainWindow::OpenChildDialog(int page, const char* title, int width, int height) {
  // The title travels through this global because the init parameter already carries the page. The
  // buffer holds 19 characters and the end zero; a longer title is cut.
  snprintf(ChildDialogTitle, sizeof(ChildDialogTitle), "%s", title ? title : "");
  const LONG units = GetDialogBaseUnits();
  DLGTEMPLATE dialogTemplate = {};
  dialogTemplate.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // Template sizes are in dialog units: a quarter of the base character width and an eighth of its
  // height. With base units of 8 by 16, a width of 400 pixels becomes 200 units and a height of
  // 320 becomes 160.
  dialogTemplate.cx = (short)(width * 4 / LOWORD(units));
  dialogTemplate.cy = (short)(height * 8 / HIWORD(units));
  // Modal: the call returns only after the dialog has ended.
  DialogBoxIndirectParamA(InstanceHandle, &dialogTemplate, MainWindowHandle, WindowChild, (LPARAM)page);
}

void APP::BuildDialogPage(HWND dialog, int32_t page) {
  switch (page) {
    case kPageExport: BuildExportPage(dialog); break;
    case kPageSettings: BuildSettingsPage(dialog); break;
    case kPageAbout: BuildAboutPage(dialog); break;
    default: break;
  }
}

void APP::OnDialogCommand(int32_t page, int32_t id, const char* text, int32_t index) {
  switch (page) {
    case kPageExport: OnExportCommand(id, text ? text : "", index); break;
    case kPageSettings: OnSettingsCommand(id, text ? text : "", index); break;
    case kPageAbout:
      if (id == 0) OpenMakerWebSite();
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// The dialog procedure
// ---------------------------------------------------------------------------------------------

static void RouteCommand(HWND dialog, WPARAM wparam) {
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  HWND item = GetDlgItem(dialog, id);
  char className[50];
  // An id without a control, or a failed class query, gives an empty name and so takes the last
  // branch below.
  if (!item || GetClassNameA(item, className, sizeof(className)) <= 0) className[0] = 0;
  if (strcasecmp(className, "combobox") == 0) {
    // A choice counts when the list closes; moving through rows with the keys applies nothing.
    if (code != CBN_CLOSEUP) return;
    App->OnDialogCommand(ChildDialogPage, id, "", (int32_t)SendMessageA(item, CB_GETCURSEL, 0, 0));
  } else if (strcasecmp(className, "edit") == 0) {
    char text[260];
    // No notification code is checked here, so the page handler runs for every notification an
    // edit box sends, not just for changed text. Text beyond 259 characters is cut.
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    App->OnDialogCommand(ChildDialogPage, id, text, 0);
  } else {
    char text[260];
    text[0] = 0;
    if (item) GetWindowTextA(item, text, sizeof(text));
    App->OnDialogCommand(ChildDialogPage, id, text, IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0);
  }
}

static void DrawAboutLogo(const DRAWITEMSTRUCT* item) {
  if (!item || !BackBuffer) return;
  const COLORREF menu = GetSysColor(COLOR_MENU);
  const LICE_pixel background = LICE_RGBA(GetRValue(menu), GetGValue(menu), GetBValue(menu), 255);
  // This is the bitmap the main window paints into as well; its size and contents are replaced
  // here.
  BackBuffer->resize(item->rcItem.right, item->rcItem.bottom);
  // Opaque menu colour goes down first, so the logo's transparent parts blend into it; without a
  // logo image the plain colour is what gets copied.
  LICE_Clear(BackBuffer, background);
  LICE_IBitmap* logo = Images ? Images->Get(kAboutLogoImage) : nullptr;
  if (logo) LICE_Blit(BackBuffer, logo, 0, 0, 1.0f, LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA);
  BitBlt(item->hDC, 0, 0, item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top,
         BackBuffer->getDC(), 0, 0, SRCCOPY);
}

// A press on the About page's link label (edges included) opens the maker's site.
static void AboutPress(HWND dialog, WPARAM keys) {
  if (ChildDialogPage != kPageAbout || keys == 0) return;
  POINT cursor;
  RECT link;
  HWND item = GetDlgItem(dialog, 0);
  // Cursor and label rectangle are both in screen coordinates, so they compare without conversion.
  if (!item || !GetCursorPos(&cursor) || !GetWindowRect(item, &link)) return;
  if (cursor.x >= link.left && cursor.x <= link.right && cursor.y >= link.top && cursor.y <= link.bottom) {
    OpenMakerWebSite();
  }
}

static void CloseChildDialog(HWND dialog) {
  APP* app = App;
  if (app->AudioRestart) {
    // The Settings page changed the device or rate: the new stream opens now.
    const APP::AudioLogPlace place = {kDialogLogFile, kDialogLogLineAbort, kDialogLogLineClose, "WindowChild"};
    app->CloseAudio(&place);
    app->OpenAudio();
  }
  // The Export page asks ExportInProgress, which also covers the time from the "Save File" press
  // on; the other pages only need to know whether the render is running. Returning before
  // EndDialog keeps the dialog open.
  if (ChildDialogPage == kPageExport ? ExportInProgress(dialog) : app->ExportRunning()) {
    app->ShowWarning("Cannot close window during export!");
    return;
  }
  if (ChildDialogPage == kPageExport) {
    // The position is reset before the stream opens, so the new stream starts from the beginning.
    app->PlayPosition = 0;
    if (!app->AudioRestart) app->OpenAudio();  // reopens the stream an export closed
  }
  EndDialog(dialog, 1);
}

INT_PTR WindowChild(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      ChildDialogWindow = dialog;
      // Set before the controls are built, since creating them can already send messages that are
      // routed by this page id.
      ChildDialogPage = LOWORD(lparam);
      POINT place = {0, 0};
      GetCursorPos(&place);
      // The dialog opens 16 pixels right of and below the cursor, then is passed through
      // KeepInsideWorkArea with its outer size.
      place.x += 16;
      place.y += 16;
      RECT size;
      if (GetWindowRect(dialog, &size)) KeepInsideWorkArea(size.right - size.left, size.bottom - size.top, &place);
      SetWindowPos(dialog, HWND_TOP, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
      SetWindowTextA(dialog, ChildDialogTitle);
      ChildDialogTitle[0] = 0;
      App->BuildDialogPage(dialog, ChildDialogPage);
      break;
    }
    case WM_COMMAND:
      RouteCommand(dialog, wparam);
      break;
    case WM_DRAWITEM:
      // Neither page nor control id is checked: an owner-drawn control on any page would be
      // painted with the logo.
      DrawAboutLogo((const DRAWITEMSTRUCT*)lparam);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      AboutPress(dialog, LOWORD(wparam));
      break;
    case WM_CLOSE:
      CloseChildDialog(dialog);
      break;
    case WM_CTLCOLORSTATIC:
      // The brush is returned directly as the answer to this message; null leaves the default
      // colours. Read-only edit boxes send this message too, not only labels.
      return (INT_PTR)AboutLabelColors((HDC)wparam, (HWND)lparam);
    default:
      break;
  }
  return 0;
}
