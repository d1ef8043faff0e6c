// The host's APP on the real GTK window layer under Xvfb, with a scratch folder for the user's data
// and an X connection of the test's own: what the editor-window tests start before each case and
// end after it.
#pragma once

#include <string>

typedef struct _XDisplay Display;  // as Xlib declares it; its macros stay out of the tests' way

struct GtkAppSession {
  std::string scratch;
  Display* display = nullptr;

  // Records a fatal test failure when something does not start (check with ASSERT_NO_FATAL_FAILURE).
  // scratch_home also points HOME there, for plug-ins that keep files in the user's folders.
  void Start(const char* folder_prefix, bool scratch_home);
  // Closes every track's instance before its editor window and its module go, then APP and the layer.
  void Stop();
};
