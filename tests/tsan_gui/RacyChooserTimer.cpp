// A timer of ours ticks while the real GTK file chooser waits for its answer (the window layer's
// modal loop dispatches it), and writes a plain int there that another thread reads, with nothing
// TSan sees ordering the two. Built only under ThreadSanitizer: its test passes when TSan reports
// the race with the project's suppression file in force, which shows that the file's entry for the
// chooser's own GTK calls does not reach the loop around them.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

#include <thread>

#include "UnorderedCell.h"
#include "WinGui.h"

namespace {

UnorderedCell Tempo;  // the race: written in the tick, read on the reader thread
bool ChooserCancelled = false;
const UINT_PTR kTimerId = 3;

// The tick's write, with its whole stack down through the chooser's loop in the report.
__attribute__((noinline)) void RacyTimerTick() { Tempo.Write(97); }

// The user's Cancel: the chooser answers and its loop ends.
void CancelChooser() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
      ChooserCancelled = true;
    }
  }
  g_list_free(windows);
}

LRESULT TimerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kTimerId) {
    if (!Tempo.Written()) RacyTimerTick();
    CancelChooser();
    if (ChooserCancelled) KillTimer(window, kTimerId);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main() {
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "racy chooser timer: needs an X display (scripts/test starts Xvfb)\n");
    return 2;
  }
  if (!WinGuiInit(kWinGuiGtk, nullptr, nullptr)) {
    fprintf(stderr, "racy chooser timer: %s\n", WinGuiLastError());
    return 2;
  }
  // Started before the write: its start orders nothing after it.
  int seen = 0;
  std::thread reader([&seen] { seen = Tempo.Read(); });

  WNDCLASSA wc = {};
  wc.lpfnWndProc = TimerProc;
  wc.lpszClassName = "RacyChooserTimer";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "RacyChooserTimer", "Racy chooser timer", WS_OVERLAPPEDWINDOW, 50, 50, 300, 120,
                                nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  // No message is dispatched before the chooser's loop runs: every tick comes from within it.
  SetTimer(window, kTimerId, 100, nullptr);
  char path[1024] = "";
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = window;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof(path);
  ofn.lpstrTitle = "Racy chooser";
  const BOOL chosen = GetOpenFileNameA(&ofn);
  reader.join();
  DestroyWindow(window);
  WinGuiShutdown();
  fprintf(stderr, "racy chooser timer: %s, %s, read %d\n", Tempo.Written() ? "ticked in the chooser" : "no tick",
          ChooserCancelled ? "cancelled" : "not cancelled", seen);
  return !chosen && ChooserCancelled && seen == 97 ? 0 : 2;
}
