// Shared pieces of the editor tests: a recording host callback, an effect's editor fixture, layout
// checks, and PNG output.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "IGraphics.h"
#include "IPlugBase.h"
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

// An effect built by the plug-in itself on the recording host, with its editor in `graphics`.
template <typename Plug>
class PlugEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EditorHostLog().clear();
    graphics = dynamic_cast<IGraphics*>(plug.GetEditor());
    ASSERT_NE(nullptr, graphics);
  }
  Plug plug{IPlugInstanceInfo{EditorTestHost}};
  IGraphics* graphics = nullptr;
};

// Where the layout puts a control: its index, the parameter it shows (-1: none) and its rectangle.
struct ControlPlace {
  int index, param;
  IRECT rect;
};

// Each listed control checked for its parameter and rectangle.
template <size_t N>
void ExpectControlPlaces(IGraphics* graphics, const ControlPlace (&places)[N]) {
  for (const ControlPlace& l : places) {
    IControl* c = graphics->GetControl(l.index);
    EXPECT_EQ(l.param, c->ParamIdx()) << l.index;
    const IRECT* r = c->GetRECT();
    EXPECT_EQ(l.rect, *r) << l.index << ": " << r->L << "," << r->T << "," << r->R << "," << r->B;
  }
}
