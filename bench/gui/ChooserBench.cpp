// The parameter chooser of an instance at the host's bound of parameters (65,536 rows) on the GTK
// window layer: the wall time from the click on the tile's envelope button until the closed box is
// laid out and shown ("open"), then from a click on the box until its list is shown on the screen
// ("drop"), and the process's peak memory over both, above what it held before the first click.
// One measurement per process, so every run pays GTK's first sizing of the box and its list as the
// user's first open does. Needs an X display; prints one line of figures.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "App.h"
#include "BenchClock.h"
#include "Controls.h"
#include "Drawing.h"
#include "MainWindow.h"
#include "WinGuiPump.h"

// Last: its macros clash with names above.
#include <X11/Xlib.h>

namespace {

const char kModule[] = "FixtureParamBankBound";
const int kRows = 65536;

// Kibibytes of the named field of /proc/self/status (VmRSS, VmHWM); -1 when absent.
long StatusKiB(const char* field) {
  FILE* file = fopen("/proc/self/status", "r");
  if (!file) return -1;
  char line[256];
  long value = -1;
  const size_t length = strlen(field);
  while (fgets(line, sizeof(line), file)) {
    if (strncmp(line, field, length) == 0 && line[length] == ':') {
      value = atol(line + length + 1);
      break;
    }
  }
  fclose(file);
  return value;
}

// The peak resident size starts again from the present one.
bool ResetPeakMemory() {
  FILE* file = fopen("/proc/self/clear_refs", "w");
  if (!file) return false;
  const bool written = fputs("5", file) >= 0;
  return fclose(file) == 0 && written;
}

// The first combo box under `widget`, through every container.
GtkWidget* FindCombo(GtkWidget* widget) {
  if (GTK_IS_COMBO_BOX(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next) found = FindCombo(GTK_WIDGET(child->data));
  g_list_free(children);
  return found;
}

// True once the box is mapped with its place and size given: GTK has laid it out, and the frame
// that laid it out has drawn it.
bool ComboShown() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* combo = nullptr;
  for (GList* w = toplevels; w && !combo; w = w->next) combo = FindCombo(GTK_WIDGET(w->data));
  g_list_free(toplevels);
  if (!combo || !gtk_widget_get_mapped(combo)) return false;
  GtkAllocation at;
  gtk_widget_get_allocation(combo, &at);
  return at.width > 1 && at.height > 1;
}

// The tallest shown override-redirect window (a dropped list is one); 0 when none.
int TallestPopup(Display* display) {
  int tallest = 0;
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || !a.override_redirect || a.map_state != IsViewable) continue;
    if (a.height > tallest) tallest = a.height;
  }
  if (children) XFree(children);
  return tallest;
}

bool Viewable(Display* display, HWND window) {
  XWindowAttributes attributes;
  const unsigned long x = WinGuiX11Window(window);
  return x && XGetWindowAttributes(display, x, &attributes) && attributes.map_state == IsViewable;
}

LRESULT BenchWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) return MainWindowProc(window, message, wparam, lparam);
  return DefWindowProcA(window, message, wparam, lparam);
}

int Fail(const char* what) {
  fprintf(stderr, "chooser bench: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  if (!getenv("DISPLAY")) return Fail("no X display");
  // A scratch program folder and desktop folders: nothing here touches the user's own files.
  char folder[] = "/tmp/sonorel-chooser-bench-XXXXXX";
  if (!mkdtemp(folder)) return Fail("no scratch folder");
  const std::string dir = std::string(folder) + "/";
  mkdir((dir + "x64").c_str(), 0755);
  mkdir((dir + "x64/History").c_str(), 0755);
  setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);

  if (!WinGuiInit(kWinGuiGtk, nullptr, nullptr)) return Fail(WinGuiLastError());
  InitBackBuffer();
  InitImageCache();
  InitApp();
  InitPluginLoader();
  snprintf(App->ProgramFolder, kPathSize, "%s", dir.c_str());
  snprintf(App->DataFolder, kPathSize, "%s", dir.c_str());
  WindowWidth = 1290;
  WindowHeight = 700;
  App->MaxLaneWidth = 1290;
  HistoryHold = 1024;

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = BenchWindowProc;
  windowClass.lpszClassName = "ChooserBenchWindow";
  RegisterClassA(&windowClass);
  MainWindowHandle = CreateWindowExA(0, "ChooserBenchWindow", "chooser bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                     1300, 760, nullptr, nullptr, nullptr, nullptr);
  if (!MainWindowHandle) return Fail("no main window");
  // The built-in lanes of a first paint: timeline, status bar, volume envelope.
  App->Lanes[0].control = new BaseCtl(MaxTracks + 0, MakeRect(0, 573, WindowWidth, 678));
  App->Lanes[0].used = true;
  App->Lanes[1].control = new BarCtl(MaxTracks + 1, MakeRect(0, 678, WindowWidth, 700));
  App->Lanes[1].used = true;
  App->LaneCount = 2;
  App->AddEnvelopeLane(-1, -1);
  App->BuiltInLanesCreated = true;

  const std::string path = std::string(BENCH_FIXTURE_DIR) + kModule;
  int slot = -1;
  if (Loader->LoadTrackModule(path.c_str(), false)) slot = App->AddTrackSlot();
  if (slot < 0 || !Loader->CreateTrackInstance(slot, path.c_str())) return Fail(("cannot load " + path).c_str());
  AEffect* effect = App->Slots[slot].effect;
  if (effect->numParams != kRows) return Fail("the fixture does not declare 65,536 parameters");
  Control* tile = App->Slots[slot].tile;
  tile->rect = MakeRect(2, 2, 2 + App->TileWidth, 2 + App->TileHeight);
  tile->rect.MakeValid();
  tile->LayoutButtons();

  Display* display = XOpenDisplay(nullptr);
  if (!display) return Fail("cannot open the display");
  if (!PumpUntil([&] { return Viewable(display, MainWindowHandle); }, 20000)) return Fail("the window is not shown");
  PumpFor(300);  // the first frames of the window end before measuring

  if (!ResetPeakMemory()) return Fail("cannot reset the peak memory (/proc/self/clear_refs)");
  const long before = StatusKiB("VmRSS");

  // Open: the envelope button's click creates the box and adds every row; GTK then sizes it.
  const double start = WallSeconds();
  tile->OnMouse(tile->envelopeButton.effLeft + 5, tile->envelopeButton.effTop + 5, 0);
  tile->OnMouse(tile->envelopeButton.effLeft + 5, tile->envelopeButton.effTop + 5, 1);
  const HWND combo = tile->chooser;
  if (!combo) return Fail("no chooser");
  if (!PumpUntil(ComboShown, 120000)) return Fail("the chooser was not shown");
  const double opened = WallSeconds();

  // Drop: a click on the box, in the main window's client area, as the user makes it.
  RECT box;
  GetWindowRect(combo, &box);
  POINT at = {box.left + 30, box.top + 8};
  ScreenToClient(MainWindowHandle, &at);
  const std::string command = "xdotool mousemove --window " + std::to_string(WinGuiX11Window(MainWindowHandle)) + " " +
                              std::to_string(at.x) + " " + std::to_string(at.y) + " click 1 >/dev/null 2>&1";
  std::thread click([command] {
    if (system(command.c_str()) != 0) fprintf(stderr, "chooser bench: failed: %s\n", command.c_str());
  });
  int listHeight = 0;
  const bool dropped = PumpUntil(
      [&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0 && (listHeight = TallestPopup(display)) > 0; },
      120000);
  const double shown = WallSeconds();
  click.join();
  const long peak = StatusKiB("VmHWM");
  XCloseDisplay(display);
  if (!dropped) return Fail("the list did not drop");
  if (SendMessageA(combo, CB_GETCOUNT, 0, 0) != kRows) return Fail("the list does not hold every row");

  printf("chooser rows=%d open_s=%.3f drop_s=%.3f total_s=%.3f peak_rise_mib=%.1f peak_mib=%.1f list_px=%d\n", kRows,
         opened - start, shown - opened, shown - start, (double)(peak - before) / 1024.0, (double)peak / 1024.0,
         listHeight);
  fflush(stdout);
  // The measurement is taken; the process ends without the program's tear-down.
  std::string remove = "rm -rf '" + dir + "'";
  if (system(remove.c_str()) != 0) fprintf(stderr, "chooser bench: cannot remove %s\n", dir.c_str());
  _exit(0);
}
