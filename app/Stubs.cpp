// Temporary bodies for operations other engineers own; each owner deletes a stub when implementing it.
#include "App.h"
#include "Controls.h"

// --- Control family skeleton (owner: "project"; tile parts per the track-tile work) ---
BaseCtl::BaseCtl(int32_t index, const Rect& rect) : Control(index, rect), playLit(false), loopOn(false), envTool(0) {}
BaseCtl::~BaseCtl() {}
void BaseCtl::Draw() {}
void BaseCtl::OnTimer() {}
void BaseCtl::PostAction(const char*, bool) {}
void BaseCtl::CommitEdit(int32_t, const char*) {}
void BaseCtl::AbortEdit(bool) {}
void BaseCtl::OnMouse(int32_t, int32_t, int32_t) {}
void BaseCtl::Layout() {}

// --- Child dialogs (owner: the dialog work, later); the export updates the Export page through it ---
HWND ChildDialogWindow = nullptr;

// --- Main window, layout and commands (owner: "win") ---
void APP::LayoutLanes() {}
void APP::LayoutTiles(int32_t) {}
void APP::RelayoutTiles() {}
void APP::RedrawRect(const RECT*) {}
void APP::DispatchMouse(int32_t, int32_t, int32_t) {}
void BaseCtl::DrawMeters() {}
void BaseCtl::ResetMeterHistory() {}

// --- Settings and error log (owner: "found") ---

// --- Drawing (owner: "lice") ---
