// Temporary bodies for operations other engineers own; each owner deletes a stub when implementing it.
#include "App.h"
#include "Controls.h"


// --- Main window, layout and commands (owner: "win") ---

// --- Settings and error log (owner: "found") ---

// --- Drawing (owner: "lice") ---
