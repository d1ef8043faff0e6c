// Temporary bodies for operations other engineers own; each owner deletes a stub when implementing it.
#include "App.h"
#include "Controls.h"

// --- Child dialogs (owner: the dialog work, later); the export updates the Export page through it ---
HWND ChildDialogWindow = nullptr;

// --- Main window, layout and commands (owner: "win") ---

// --- Settings and error log (owner: "found") ---

// --- Drawing (owner: "lice") ---
