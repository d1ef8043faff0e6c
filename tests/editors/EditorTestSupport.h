// Shared pieces of the editor tests: a recording host callback, synthetic bitmaps and PNG output.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "IGraphics.h"
#include "Lice.h"
#include "Vst2.h"

// What the plug-ins told the host: opcode, index and value of each request.
struct EditorHostRecord {
  VstInt32 opcode;
  VstInt32 index;
  float opt;
};

inline std::vector<EditorHostRecord>& EditorHostLog() {
  static std::vector<EditorHostRecord> log;
  return log;
}

inline VstIntPtr VSTCALLBACK EditorTestHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
    EditorHostLog().push_back({opcode, index, opt});
  return 0;
}

inline int CountHostRequests(VstInt32 opcode, VstInt32 index) {
  int n = 0;
  for (const EditorHostRecord& r : EditorHostLog()) n += (r.opcode == opcode && r.index == index) ? 1 : 0;
  return n;
}

// Writes the editor's bitmap to build*/tests/screenshots/<name>.png; answers the path.
inline std::string WriteEditorScreenshot(IGraphics* graphics, const char* name) {
  mkdir("screenshots", 0755);
  std::string path = std::string("screenshots/") + name + ".png";
  LICE_WritePNG(path.c_str(), graphics->GetDrawBitmap());
  return path;
}

// A pixel of the editor's bitmap.
inline LICE_pixel EditorPixel(IGraphics* graphics, int x, int y) { return LICE_GetPixel(graphics->GetDrawBitmap(), x, y); }
