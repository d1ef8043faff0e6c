// Shell half of the Win32-shaped layer: opening an address or document with the desktop's default program.
#pragma once

#include <sys/types.h>

#include "WinGui.h"

// Opens `file` with the default program (xdg-open, started with an argument vector, never a
// shell). Only the "open" verb (or none) is known; parameters and directory are not used.
// Like the Win32 call, a result above 32 means success; 2 when the program could not start,
// 31 for an unknown verb or an argument that would read as an option.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);

// Tests capture the call instead of starting a program: the hook gets the verb, file and show
// state and returns the result ShellExecuteA hands back. Null restores the real call.
typedef HINSTANCE (*WinShellExecuteHook)(LPCSTR verb, LPCSTR file, int show);
void WinShellSetExecuteHook(WinShellExecuteHook hook);

// Starts `program` (searched on PATH) with an argument vector, as posix_spawnp does, but with
// SIGXFSZ at its default: the host ignores it (an export past the file size limit fails instead of
// ending the program), and an ignored signal would stay ignored across exec. Returns 0 or an error.
int SpawnWithDefaultSignals(pid_t* pid, const char* program, char* const argv[]);
