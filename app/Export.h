// The offline render: the project's chain run block by block into an export target.
#pragma once

#include <stdint.h>

#include "ExportOutput.h"
#include "WinGui.h"

// The child dialog opened last (the Export page while an export runs); null when none is open.
extern HWND ChildDialogWindow;

// Called at the start of main: a write past the process's file-size limit (ulimit -f) then fails
// with EFBIG as on a full disk, so an export reports it and removes its temporary file, where the
// signal's default would end the whole program and leave that file behind.
void IgnoreFileSizeSignal();

// Frames the render takes per block: SampleRate / 24, rounded (2000 at 48000 Hz).
int32_t ExportBlockFrames(int32_t sampleRate);

// The render's state on the Export page, shown on the GUI thread (ExportPage.cpp) when the page is
// open: the buttons of a running or an ended render (a start also empties the status line), and
// the status line's text.
void ShowExportRunning(bool running);
void ShowExportStatus(const char* text);
