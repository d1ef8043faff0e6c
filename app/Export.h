// The offline render: the project's chain run block by block into an export target.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <new>

#include "Chain.h"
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

// The render's own chain buffers, sized for its block, with room for every channel a module may
// have. Zeroed pages from the system, not filled: the chain clears what it uses block by block,
// and the pages of channels no module uses are never touched.
struct ExportChain {
  struct Free {
    void operator()(void* memory) const { free(memory); }
  };
  std::unique_ptr<double[], Free> storageA, storageB;
  std::unique_ptr<float[], Free> floatIn, floatOut;
  ChainBuffers buffers;

  template <typename T>
  static std::unique_ptr<T[], Free> Zeroed(size_t count) {
    T* memory = static_cast<T*>(calloc(count, sizeof(T)));
    if (!memory) throw std::bad_alloc();
    return std::unique_ptr<T[], Free>(memory);
  }

  explicit ExportChain(int32_t blockFrames) {
    const size_t size = (size_t)kMaxModuleChannels * blockFrames;
    storageA = Zeroed<double>(size);
    storageB = Zeroed<double>(size);
    floatIn = Zeroed<float>(size);
    floatOut = Zeroed<float>(size);
    for (int32_t c = 0; c < kMaxModuleChannels; ++c) {
      buffers.setA[c] = &storageA[(size_t)c * blockFrames];
      buffers.setB[c] = &storageB[(size_t)c * blockFrames];
      buffers.floatIn[c] = &floatIn[(size_t)c * blockFrames];
      buffers.floatOut[c] = &floatOut[(size_t)c * blockFrames];
    }
    buffers.capacity = blockFrames;
  }
};

// The render's state on the Export page, shown on the GUI thread (ExportPage.cpp) when the page is
// open: the buttons of a running or an ended render (a start also empties the status line), and
// the status line's text.
void ShowExportRunning(bool running);
void ShowExportStatus(const char* text);
