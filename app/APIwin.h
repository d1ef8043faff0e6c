// Child dialogs: the dialog procedure shared by the Export, Settings and About pages, and the control builders.
#pragma once

#include <stdint.h>

#include "WinGui.h"

// Page ids: the command ids of the menu items that open them.
enum { kPageExport = 5, kPageSettings = 14, kPageAbout = 17 };

extern HWND ChildDialogWindow;  // the child dialog opened last; kept after it ends
extern int32_t ChildDialogPage;  // its page id

// The maker's web site as the About page shows it, and the address its link opens.
extern const char kAboutLinkText[];
extern const char kAboutLinkAddress[];

// The dialog procedure of every child dialog; 0 (the layer does the rest), but a brush for the
// colour question of a label that has colours of its own.
INT_PTR WindowChild(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Control builders of the pages: children of the dialog at client pixels, with the main window's
// default font. Each returns the control (null when it could not be made).
HWND AddGroupBox(HWND dialog, int y, int height, const char* text);  // x 5, width 390
HWND AddLabel(HWND dialog, int id, int x, int y, int width, int height, const char* text, DWORD extraStyle = 0);
HWND AddEditBox(HWND dialog, int id, int x, int y, int width, int height, const char* text, bool readOnly = false);
HWND AddPushButton(HWND dialog, int id, int x, int y, int width, int height, const char* text);
HWND AddCheckBox(HWND dialog, int id, int x, int y, int width, int height, const char* text, bool checked);

// The page builders and command handlers (ExportPage.cpp, SettingsPage.cpp).
void BuildExportPage(HWND dialog);
void OnExportCommand(int32_t id, const char* text, int32_t index);
void BuildSettingsPage(HWND dialog);
void OnSettingsCommand(int32_t id, const char* text, int32_t index);
void BuildAboutPage(HWND dialog);
void OpenMakerWebSite();
// The About page's version label lies over the logo: it takes the logo card's colours. The brush
// for WM_CTLCOLORSTATIC of that label (text colour set on dc), null for any other control.
HBRUSH AboutLabelColors(HDC dc, HWND control);

// True while the Export page has an export in hand: from the "Save File" press until the render
// has ended (the button stays disabled that long), or while Exporting is set.
bool ExportInProgress(HWND dialog);
