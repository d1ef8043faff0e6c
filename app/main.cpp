// The program's entry: the window system first, then the global objects in their fixed order, then WinMain.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "App.h"
#include "Drawing.h"
#include "Export.h"
#include "MainWindow.h"

namespace {

// Exit handlers run in the reverse order of registration; the trace shows it to the GUI tests.
void ExitDestroyApp() {
  TraceStep("exit DestroyApp");
  DestroyApp();
}
void ExitDestroyPluginLoader() {
  TraceStep("exit DestroyPluginLoader");
  DestroyPluginLoader();
}

// A file named on the command line that is neither a project nor a track module would be passed
// over without a word, and the last history state would open as if nothing was named: the user is
// told which file was not opened.
void WarnIfNotOpenable(const std::string& file) {
  auto endsWith = [&](const char* extension) {
    const size_t length = strlen(extension);
    return file.size() >= length && strcasecmp(file.c_str() + file.size() - length, extension) == 0;
  };
  // The same rule as the start-up's: any ".so" is loaded as a module by its path.
  const char* moduleExtension = MODULE_SUFFIX + 4;
  if (file.empty() || endsWith(".snrl") || endsWith(moduleExtension)) return;
  fprintf(stderr, "Sonorel: %s is neither a project nor a track module; it is not opened.\n", file.c_str());
  App->ShowWarningF("Not opened: Sonorel opens projects (.snrl) and track modules (.so).\n%s", file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  // GTK first (it keeps the "C" numeric locale): the application object already needs the
  // desktop size and fonts.
  if (!WinGuiInit(kWinGuiGtk, &argc, &argv)) {
    fprintf(stderr, "Sonorel: %s. Sonorel needs an X11 display; set DISPLAY to a running X server.\n",
            WinGuiLastError());
    return 1;
  }
  WinSysUseCNumericLocale();

  // Settings, Tracks, Templates and history all live beside the program: a folder that cannot be
  // held whole would send them to the current folder instead.
  std::string program;
  if (!ProgramFileFits(&program)) {
    char text[512];
    snprintf(text, sizeof(text),
             "Sonorel cannot start from this folder: the program's path is longer than %d characters.\n"
             "Move the Sonorel folder to a place with a shorter path.\n%.300s",
             MAX_PATH, program.c_str());
    fprintf(stderr, "Sonorel: %s\n", text);
    MessageBoxA(nullptr, text, "Warning", MB_ICONERROR | MB_OK);
    return 1;
  }

  InitBackBuffer();
  InitImageCache();  // registers DestroyImageCache
  InitApp();
  atexit(ExitDestroyApp);
  InitPluginLoader();
  atexit(ExitDestroyPluginLoader);
  InitMainWindow();  // registers DestroyMainWindow
  TraceStep("globals built");

  // The command line: one argument is the file; several are joined with blanks.
  std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  WarnIfNotOpenable(commandLine);
  int code = WinMain(nullptr, nullptr, &commandLine[0], SW_SHOWDEFAULT);
  TraceStep("message loop ended: %d", code);
  // Quit has closed every track; a loop that ended another way closes them here, still before
  // the exit handlers.
  if (App) App->CloseAllTracks();
  return code;
}
