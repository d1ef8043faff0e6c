// A window on the real GTK window layer whose edit box, typed into by xdotool, notifies its parent
// from the layer's own "changed" handler, which GObject's signal emission calls. The parent writes
// a plain int there that another thread reads, with nothing TSan sees ordering the two; with
// "mutex" it unlocks a mutex of ours that nobody holds instead. Built only under ThreadSanitizer:
// its tests pass when TSan reports the race, or the misused mutex, with the project's suppression
// file in force, which shows that file hides no fault in a handler the toolkit calls.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "WinGui.h"
#include "UnorderedCell.h"
#include "WinGuiPump.h"

namespace {

UnorderedCell Tempo;                // the race: written in the handler, read on the reader thread
bool Handled = false;               // the handler ran (on the GUI thread, as the pump)
pthread_mutex_t TempoLock = PTHREAD_MUTEX_INITIALIZER;
bool MisuseMutex = false;
const int kEditId = 7;

// The handler's write, with its whole stack down through GObject in the report.
__attribute__((noinline)) void RacyTempoChanged() { Tempo.Write(97); }

// The other fault: an unlock of a mutex that is not locked.
__attribute__((noinline)) void MisusedTempoLock() { pthread_mutex_unlock(&TempoLock); }

LRESULT RacyProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && LOWORD(wparam) == kEditId && HIWORD(wparam) == EN_CHANGE &&
      !Handled) {
    if (MisuseMutex)
      MisusedTempoLock();
    else
      RacyTempoChanged();
    Handled = true;
  }
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  MisuseMutex = argc > 1 && strcmp(argv[1], "mutex") == 0;
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "racy handler: needs an X display (scripts/test starts Xvfb)\n");
    return 2;
  }
  if (!WinGuiInit(kWinGuiGtk, nullptr, nullptr)) {
    fprintf(stderr, "racy handler: %s\n", WinGuiLastError());
    return 2;
  }
  // Started before the write: its start orders nothing after it.
  int seen = 0;
  std::thread reader([&seen] {
    if (!MisuseMutex) seen = Tempo.Read();
  });

  WNDCLASSA wc = {};
  wc.lpfnWndProc = RacyProc;
  wc.lpszClassName = "RacyHandler";
  RegisterClassA(&wc);
  // Named after the process, so that the keys go to this window and no other's.
  const std::string title = "Racy handler " + std::to_string(getpid());
  HWND window = CreateWindowExA(0, "RacyHandler", title.c_str(), WS_OVERLAPPEDWINDOW, 50, 50, 300, 120, nullptr,
                                nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "EDIT", "120", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 150, 24,
                              window, (HMENU)(intptr_t)kEditId, nullptr, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  SetFocus(edit);

  // The user types into the box; GTK delivers the key to the focused entry.
  std::thread user([&title] {
    const std::string command = "xdotool search --sync --onlyvisible --name '^" + title +
                                "$' windowfocus --sync type 7 >/dev/null 2>&1";
    if (system(command.c_str()) != 0) fprintf(stderr, "racy handler: xdotool failed\n");
  });
  const bool typed = PumpUntil([] { return Handled; }, 60000);
  user.join();
  reader.join();
  DestroyWindow(window);
  WinGuiShutdown();
  fprintf(stderr, "racy handler: %s, read %d\n", typed ? "the handler ran" : "no change notification", seen);
  return typed && (MisuseMutex || seen == 97) ? 0 : 2;
}
