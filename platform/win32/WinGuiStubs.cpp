// Placeholder bodies of the window layer until the backends land.
#include "WinGui.h"

// Gives the window layer's API bodies that do nothing, so that code calling it links without a
// backend. Each function with a result returns its type's zero value: false, 0 or a null pointer
// or handle; the void ones are empty. No argument is read and no out parameter is written, so a
// caller must set its own buffers and structures beforehand. Nothing is kept between calls, so
// their order does not matter. The menu functions have the same signatures as those in
// WinGuiMenu.cpp, and one program can link only one of the two sets.
bool WinGuiInit(WinGuiBackend backend, int* argc, char*** argv) { return {}; }
// False on every thread, so code that asks takes its path for other threads.
bool WinGuiIsGuiThread() { return {}; }
// Null, not an empty string: test it before printing it or building a std::string from it.
const char* WinGuiLastError() { return {}; }
void WinGuiShutdown() {}
// An atom of 0 is how Win32 reports a failed registration.
ATOM RegisterClassA(const WNDCLASSA* window_class) { return {}; }
ATOM RegisterClassExA(const WNDCLASSEXA* window_class) { return {}; }
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance) { return {}; }
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR class_name, WNDCLASSA* out) { return {}; }
// The buffer gets no terminator, so after a return of 0 it must not be read as a name.
int GetClassNameA(HWND window, LPSTR buffer, int size) { return {}; }
// Null means that creation failed. No window procedure runs, so WM_CREATE does not arrive and
// param reaches nobody.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param) { return {}; }
HWND CreateWindowA(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param) { return {}; }
BOOL DestroyWindow(HWND window) { return {}; }
BOOL IsWindow(HWND window) { return {}; }
BOOL IsWindowVisible(HWND window) { return {}; }
BOOL ShowWindow(HWND window, int show) { return {}; }
BOOL UpdateWindow(HWND window) { return {}; }
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) { return {}; }
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) { return {}; }
BOOL SetWindowTextA(HWND window, LPCSTR text) { return {}; }
int GetWindowTextA(HWND window, LPSTR buffer, int size) { return {}; }
int GetWindowTextLengthA(HWND window) { return {}; }
// rect keeps what the caller had in it: zeros set beforehand read as an empty area, while an
// uninitialised one holds garbage.
BOOL GetClientRect(HWND window, RECT* rect) { return {}; }
BOOL GetWindowRect(HWND window, RECT* rect) { return {}; }
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return {}; }
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style) { return {}; }
BOOL ClientToScreen(HWND window, POINT* point) { return {}; }
BOOL ScreenToClient(HWND window, POINT* point) { return {}; }
HWND GetParent(HWND window) { return {}; }
HWND GetWindow(HWND window, UINT relation) { return {}; }
HWND GetDesktopWindow() { return {}; }
HWND FindWindowA(LPCSTR class_name, LPCSTR title) { return {}; }
HWND FindWindowExA(HWND parent, HWND child_after, LPCSTR class_name, LPCSTR title) { return {}; }
HWND GetDlgItem(HWND dialog, int id) { return {}; }
int GetDlgCtrlID(HWND window) { return {}; }
BOOL EnableWindow(HWND window, BOOL enable) { return {}; }
HWND SetFocus(HWND window) { return {}; }
HWND GetFocus() { return {}; }
LONG_PTR GetWindowLongPtrA(HWND window, int index) { return {}; }
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) { return {}; }
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) { return {}; }
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) { return {}; }
BOOL ChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action, void* status) { return {}; }
int GetSystemMetrics(int index) { return {}; }
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT win_ini) { return {}; }
BOOL GetCursorPos(POINT* point) { return {}; }
short GetKeyState(int virtual_key) { return {}; }
short GetAsyncKeyState(int virtual_key) { return {}; }
unsigned long WinGuiX11Window(HWND window) { return {}; }
// 0 is the answer for WM_QUIT, so the usual message loop ends on its first pass. msg is not filled
// in, so its wParam holds no exit code.
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last) { return {}; }
// FALSE means an empty queue and comes back at once, so a loop that polls needs a wait of its own.
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove) { return {}; }
BOOL TranslateMessage(const MSG* msg) { return {}; }
LRESULT DispatchMessageA(const MSG* msg) { return {}; }
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) { return {}; }
// The window procedure is not called, so the 0 is not its answer.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) { return {}; }
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) { return {}; }
void PostQuitMessage(int exit_code) {}
// 0 means that no timer was made: proc is not called, and there is no id to give to KillTimer.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) { return {}; }
BOOL KillTimer(HWND window, UINT_PTR id) { return {}; }
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) { return {}; }
BOOL ValidateRect(HWND window, const RECT* rect) { return {}; }
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase) { return {}; }
// The device context is null and paint is not filled in, so rcPaint has no meaning after this
// call.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) { return {}; }
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) { return {}; }
HDC GetDC(HWND window) { return {}; }
int ReleaseDC(HWND window, HDC dc) { return {}; }
HDC WinGuiCreatePixelDC(uint32_t* pixels, int width, int height, int row_span) { return {}; }
void WinGuiSetPixelDCBits(HDC dc, uint32_t* pixels, int width, int height, int row_span) {}
void WinGuiDeletePixelDC(HDC dc) {}
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop) { return {}; }
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCSTR face) { return {}; }
HBRUSH CreateSolidBrush(COLORREF color) { return {}; }
BOOL DeleteObject(HGDIOBJ object) { return {}; }
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return {}; }
COLORREF SetTextColor(HDC dc, COLORREF color) { return {}; }
COLORREF SetBkColor(HDC dc, COLORREF color) { return {}; }
int SetBkMode(HDC dc, int mode) { return {}; }
int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format) { return {}; }
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) { return {}; }
// Code that lays out text must preset size, as the measured extent is not written.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) { return {}; }
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) { return {}; }
// 0 is also the colour black, so the result does not show that no colour was looked up.
DWORD GetSysColor(int index) { return {}; }
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return {}; }
HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return {}; }
HMENU CreateMenu() { return {}; }
HMENU CreatePopupMenu() { return {}; }
BOOL DestroyMenu(HMENU menu) { return {}; }
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR text) { return {}; }
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) { return {}; }
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) { return {}; }
// 0 reads as an enabled, unchecked item, whereas WinGuiMenu.cpp answers (UINT)-1 for an item it
// cannot find.
UINT GetMenuState(HMENU menu, UINT item, UINT flags) { return {}; }
// 0 reads as an empty menu, not as the -1 that WinGuiMenu.cpp gives for an unknown handle.
int GetMenuItemCount(HMENU menu) { return {}; }
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) { return {}; }
HMENU GetSubMenu(HMENU menu, int position) { return {}; }
BOOL SetMenu(HWND window, HMENU menu) { return {}; }
HMENU GetMenu(HWND window) { return {}; }
BOOL DrawMenuBar(HWND window) { return {}; }
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window, const RECT* unused) { return {}; }
// 0 matches no button id such as IDOK or IDCANCEL, so a caller that tests for one button takes its
// other branch.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) { return {}; }
// Returns at once without calling dialog_proc, so WM_INITDIALOG does not come and init_param goes
// unused.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialog_template, HWND owner, DLGPROC dialog_proc, LPARAM init_param) { return {}; }
BOOL EndDialog(HWND dialog, INT_PTR result) { return {}; }
LONG GetDialogBaseUnits() { return {}; }
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) { return {}; }
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) { return {}; }
UINT IsDlgButtonChecked(HWND dialog, int id) { return {}; }
BOOL CheckDlgButton(HWND dialog, int id, UINT check) { return {}; }
// FALSE reads as a cancelled dialog, and the file buffer in ofn keeps its earlier content.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return {}; }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return {}; }
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info) { return {}; }
BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE list, LPSTR path) { return {}; }
// SHBrowseForFolderA above returns null, so there is no list from it to free.
void CoTaskMemFree(void* memory) {}
HWND SetCapture(HWND window) { return {}; }
BOOL ReleaseCapture() { return {}; }
HWND GetCapture() { return {}; }
void DragAcceptFiles(HWND window, BOOL accept) {}
// 0 also answers the query for the number of files (index 0xFFFFFFFF), so a loop over dropped
// files runs zero times.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) { return {}; }
void DragFinish(HDROP drop) {}
